// The log writer, the trace and the message-or-trace routine: prefixes, CR LF, the 511-character
// cut, the debug option and whole lines from several threads.
#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/log_test_support.h"
#include "base/messages.h"

namespace {

constexpr const char* kLog = kLogFile;
// The prefix of a line under the verbose or debug option.
const std::string kVer = vorlan::flavour::kVerboseLogPrefixClosesTime ? "Ver42. 09:05:03.007)>  "
                                                                      : "Ver42. 09:05:03.007>  ";

class ProcLog : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    dl_InitLogFileName();
  }
};

TEST_F(ProcLog, TimePrefixWithAndWithoutOptions) {
  TracePrintf("plain\n");
  VerboseFlag = 1;
  TracePrintf("verbose\n");
  VerboseFlag = 0;
  DebugFlag = 1;
  dl_Log2Disk("debug %d\n", 1);
  EXPECT_EQ(ReadFile(kLog),
            "09:05:03.007>  plain\r\n" + kVer + "verbose\r\n" + kVer + "debug 1\r\n");
}

TEST_F(ProcLog, LineFeedsBecomeCrLfAndTextsAreCutAt511) {
  LogAppend("a\nb\n");
  EXPECT_EQ(ReadFile(kLog), "a\r\nb\r\n");

  dl_InitLogFileName();
  LogAppend(std::string(600, '\n').c_str());
  EXPECT_EQ(ReadFile(kLog).size(), 1022u);

  dl_InitLogFileName();
  TracePrintf("%s", std::string(600, 'y').c_str());
  EXPECT_EQ(ReadFile(kLog), "09:05:03.007>  " + std::string(511, 'y'));
}

TEST_F(ProcLog, TextIsNeverReadAsAFormat) {
  TracePrintf("%s\n", "100% %s %n");
  LogAppend("%d%%\n");
  EXPECT_EQ(ReadFile(kLog), "09:05:03.007>  100% %s %n\r\n%d%%\r\n");
}

TEST_F(ProcLog, WritesWithoutALogNameAreLost) {
  vorlan::InitLogFile("");
  TracePrintf("lost\n");
  dl_Log2Disk("lost\n");
  LogAppend("lost\n");
  EXPECT_EQ(LogOpen(), -1);
  EXPECT_FALSE(std::filesystem::exists(home_ / kLog));
}

TEST_F(ProcLog, MessageOrTraceByLevel) {
  vorlan::platform::DefaultUi().QueueAnswer(vorlan::platform::kIdNo);
  EXPECT_EQ(ShowMessageOrTrace(0, nullptr, "zero", "qvwint1", 0x2000), 0);
  EXPECT_EQ(ShowMessageOrTrace(2, nullptr, "dl_Quiet", "qvwint1", 0x2000), 0);
  EXPECT_EQ(ShowMessageOrTrace(1, nullptr, "Sure ?", "Vorlan", 0x2004), vorlan::platform::kIdNo);
  EXPECT_EQ(ReadFile(kLog), "");  // traces only under the debug option

  DebugFlag = 1;
  EXPECT_EQ(ShowMessageOrTrace(0, nullptr, "zero", "qvwint1", 0x2000), 0);
  EXPECT_EQ(ShowMessageOrTrace(2, nullptr, "dl_Traced", "qvwint1", 0x2000), 0);
  EXPECT_EQ(ShowMessageOrTrace(1, nullptr, "Shown", "Vorlan", 0x1030), vorlan::platform::kIdOk);
  EXPECT_EQ(ShowMessageOrTrace(3, nullptr, "three", "qvwint1", 0x2000), 0);
  EXPECT_EQ(ReadFile(kLog), kVer + "dl_Traced\r\n" + kVer + "Shown\r\n");

  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Sure ?");
  EXPECT_EQ(boxes[0].style, 0x2004u);
  EXPECT_EQ(boxes[1].caption, "Vorlan");
}

// A UI that notes whether the library marked a box as showing.
class FlagWatchingUi : public vorlan::platform::UiService {
 public:
  int MessageBox(const std::string&, const std::string&, std::uint32_t) override {
    seen = MessageBoxShown;
    return vorlan::platform::kIdOk;
  }
  std::int16_t seen = -1;
};

TEST_F(ProcLog, MessageBoxShownWhileTheBoxWaits) {
  FlagWatchingUi ui;
  auto* previous = vorlan::platform::SetUi(&ui);
  ShowMessageOrTrace(1, nullptr, "x", "Vorlan", 0);
  vorlan::platform::SetUi(previous);
  EXPECT_EQ(ui.seen, 1);
  EXPECT_EQ(MessageBoxShown, 0);
}

// Trace lines from several threads stay whole, with and without the log
// mutex (before start-up the line is written anyway). With the mutex a line
// that waited past the trace wait on a loaded machine is dropped, and says so.
TEST_F(ProcLog, TraceLinesFromSeveralThreadsStayWhole) {
  for (bool with_mutex : {false, true}) {
    dl_InitLogFileName();
    if (with_mutex) CreateLogMutex();
    std::atomic<unsigned> dropped{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t, &dropped] {
        for (int i = 0; i < 100; ++i)
          if (TracePrintf("thread %d line %03d\n", t, i) != 0) ++dropped;
      });
    for (auto& th : threads) th.join();
    CloseLogMutex();

    const std::string log = ReadFile(kLog);
    const auto lines = LinesWith(log, "");
    if (!with_mutex) {
      EXPECT_EQ(dropped.load(), 0u);
    }
    ASSERT_EQ(lines.size(), 400u - dropped.load());
    const std::regex whole(R"(09:05:03\.007>  thread [0-3] line \d{3})");
    for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
  }
}

}  // namespace
