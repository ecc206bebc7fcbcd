// The vector and pulse lithography files through their exports: written
// files read back into the host's element list, the rows of older vector
// versions at half resolution joined by moves, every refusal with its
// message, and the lists of files with one row or none.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board_test_support.h"
#include "platform/safe_file.h"
#include "scan/hardware/feedback.h"
#include "vorlan/scanlib_lithography.h"

namespace {

namespace pf = vorlan::platform;

// A host list of elements: the job's current element followed by the end
// element, or any elements given; every element of it is freed at the end.
template <typename Element>
class ElementList {
 public:
  // Makes a chain of zeroed elements. Most tests ask for two, the current element and the end
  // element.
  explicit ElementList(int count) {
    for (int i = 0; i < count; ++i) Append(Element{});
  }
  // Follows the next links, so elements that a read inserted are freed too. This needs a chain
  // that ends in null; next is read before its element is deleted.
  ~ElementList() {
    for (Element* e = head_; e;) {
      Element* next = e->next;
      delete e;
      e = next;
    }
  }
  // Copies the values and then sets the links itself, so links in the argument do not matter. The
  // list keeps ownership of the element it returns.
  Element* Append(const Element& values) {
    auto* e = new Element(values);
    e->previous = tail_;
    e->next = nullptr;
    if (tail_)
      tail_->next = e;
    else
      head_ = e;
    tail_ = e;
    return e;
  }
  Element* Head() const { return head_; }
  // Walks the links as they stand now, including elements a read has inserted, and checks on the
  // way that each back link matches.
  std::vector<Element*> Elements() const {
    std::vector<Element*> out;
    for (Element* e = head_; e; e = e->next) {
      if (e->next) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_EQ(e->next->previous, e);
      }
      out.push_back(e);
    }
    return out;
  }

 private:
  Element* head_ = nullptr;
  Element* tail_ = nullptr;
};

// One row of a vector job, with clock, enable, applicable time and addX fixed. The gain is in
// hundredths of the file's value: 10 is written as 0.10.
wint_VectorDataType Vector(int xs, int ys, int xe, int ye, double bias, double setpoint, int gain,
                           int hold, int z) {
  wint_VectorDataType v{};
  v.Xs = xs, v.Ys = ys, v.Xe = xe, v.Ye = ye;
  v.clock = 64;
  v.enable = 1;
  v.bias = bias;
  v.setpoint = setpoint;
  v.gain = static_cast<std::int16_t>(gain);
  v.applicableTime = 2000;
  v.feedbackHold = static_cast<std::uint32_t>(hold);
  v.addZ = static_cast<std::int16_t>(z);
  v.addX = 1;
  return v;
}

// One row of a pulse job, with clock 128, set-point 0.5 and the pulse switched on. Feedback hold
// stays 0.
wint_PulseDataType Pulse(int xs, int ys, int xe, int ye, double volts, double width, int wait) {
  wint_PulseDataType p{};
  p.Xs = xs, p.Ys = ys, p.Xe = xe, p.Ye = ye;
  p.clock = 128;
  p.setpoint = 0.5;
  p.pulseOn = 1;
  p.voltage = volts;
  p.width = width;
  p.waitTime = static_cast<std::uint32_t>(wait);
  return p;
}

class LithographyFilesTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // The expected set-points in these tests come from stm_clampFeedbackSetting, so the stage is
    // fixed to STM.
    StageMode = kStageSTM;
  }
  // A file in the product folder, written as given; its Windows path.
  std::string Plant(const char* name, const std::string& text) {
    // Binary mode keeps the line ends exactly as the test gives them. The temporary stream closes
    // at the end of the statement, so the file is complete before its path is returned.
    std::ofstream(home_ / name, std::ios::binary) << text;
    return std::string("C:\\Vorlan\\") + name;
  }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : Boxes()) texts.push_back(box.text);
    return texts;
  }
  // Passes on the export's result, where true means the file was refused. Apart from the current
  // element, the job is all zero.
  static bool ReadVector(const std::string& path, ElementList<wint_VectorDataType>& list) {
    wint_VectorLithographDataType job{};
    job.current = list.Head();
    return dl_ReadVecLithographFile(path.c_str(), &job);
  }
  static bool ReadPulse(const std::string& path, ElementList<wint_PulseDataType>& list) {
    wint_PulseLithographDataType job{};
    job.current = list.Head();
    return dl_ReadPulseLithographFile(path.c_str(), &job);
  }
};

// Ends in a bare line feed, while other files here use carriage return and line feed; the reader
// takes both.
const std::string kVectorHead = "Vorlan Version 7.00\n";

TEST_F(LithographyFilesTest, VectorFileIsWrittenInItsLayoutAndReadBackIntoTheList) {
  ElementList<wint_VectorDataType> written(0);
  // Each row starts where the one before ended, so the three rows come back as three elements with
  // no moves between them.
  written.Append(Vector(0, 0, 100, 0, 1.5, 0.4, 1, 0, 0));
  written.Append(Vector(100, 0, 100, 200, -2.25, 0.3, 10, 1, 1));
  written.Append(Vector(100, 200, 1024, 1024, 0.0, 0.2, 100, 0, 0));
  ASSERT_FALSE(dl_WriteVecLithographFile("C:\\Vorlan\\job.vec", written.Head()));

  const std::string text = ReadFile("job.vec");
  // The first row begins with its Xs of 0 padded to five characters, so cutting there leaves the
  // header alone.
  EXPECT_EQ(
      text.substr(0, text.find("    0\t")),
      "Vorlan Version 7.00\r\n"
      "Vector saved on  2/1/2026 at 09:05:03\r\n"
      "Vector created on 2/1/2026 at 09:05:03\r\n"
      "*\r\n"
      "* Start comment lines with a '*' \r\n"
      "*\r\n"
      "* Xs\tYs\tXe\tYe\tClock\tEnable\tBias\tRef\tPGain\tATime\tFBH\tAddZ\tAddX\tAddY\tAddB\r\n");
  // The second row shows the number formats: three decimals for the bias, four for the set-point,
  // and gain 10 as 0.10.
  EXPECT_NE(
      text.find("  100\t    0\t  100\t  200\t   64\t    1\t-2.250\t0.3000\t0.10\t    2000\t    "
                "1\t    1\t    1\t    0\t    0\r\n"),
      std::string::npos)
      << text;

  // Two elements for three rows: the first row fills the current element, the middle one gets a
  // new element, and the last goes into the end element.
  ElementList<wint_VectorDataType> read(2);
  wint_VectorDataType* end = read.Head()->next;
  ASSERT_FALSE(ReadVector("C:\\Vorlan\\job.vec", read));
  const auto got = read.Elements();
  const auto want = written.Elements();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], read.Head());
  EXPECT_EQ(got[2], end);  // the end element holds the last row
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i]->Xs, want[i]->Xs);
    EXPECT_EQ(got[i]->Ys, want[i]->Ys);
    EXPECT_EQ(got[i]->Xe, want[i]->Xe);
    EXPECT_EQ(got[i]->Ye, want[i]->Ye);
    EXPECT_EQ(got[i]->clock, 64);
    EXPECT_EQ(got[i]->enable, 1);
    EXPECT_DOUBLE_EQ(got[i]->bias, want[i]->bias);
    // A set-point is clamped for its row's gain on reading, so the expected value goes through the
    // same function.
    EXPECT_NEAR(got[i]->setpoint, stm_clampFeedbackSetting(want[i]->setpoint, want[i]->gain), 1e-9);
    EXPECT_EQ(got[i]->gain, want[i]->gain);
    EXPECT_EQ(got[i]->applicableTime, 2000u);
    EXPECT_EQ(got[i]->feedbackHold, want[i]->feedbackHold);
    EXPECT_EQ(got[i]->addZ, want[i]->addZ);
    EXPECT_EQ(got[i]->addX, 1);
  }
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(LithographyFilesTest, OldVectorRowsAreDoubledAndJoinedByMoves) {
  ElementList<wint_VectorDataType> list(2);
  // The first move starts at the current element's start point. Rows this old have no clock or
  // applicable time, so those two also come from the current element.
  list.Head()->Xs = 5, list.Head()->Ys = 7;
  list.Head()->clock = 256;
  list.Head()->applicableTime = 900;
  const std::string path = Plant("old.vec",
                                 "Vorlan Version 4.05\r\n* a comment\r\n"
                                 "10 20 30 40 1.5 0.2 0.01 0 0 0 0 0\r\n"
                                 "50 60 70 80 -1 0.3 1.0 1 1 1 1 1\r\n");
  ASSERT_FALSE(ReadVector(path, list));
  ASSERT_EQ(BoxTexts().size(), 1u);
  // The mask 0xF0 picks the icon out of the message box style.
  EXPECT_EQ(Boxes()[0].style & 0xF0, pf::kMbIconAsterisk);
  EXPECT_NE(Boxes()[0].text.find("must be converted"), std::string::npos);

  const auto e = list.Elements();
  ASSERT_EQ(e.size(), 5u);  // move, segment, move, segment, end
  struct Want {
    int xs, ys, xe, ye, enable;
  };
  // Row 10,20 to 30,40 doubles to 20,40 to 60,80 and is reached by a move from 5,7. Row 50,60 to
  // 70,80 doubles to 100,120 to 140,160, after a move from 60,80. Moves have enable 0.
  const Want want[] = {
      {5, 7, 20, 40, 0}, {20, 40, 60, 80, 1}, {60, 80, 100, 120, 0}, {100, 120, 140, 160, 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i]->Xs, want[i].xs);
    EXPECT_EQ(e[i]->Ys, want[i].ys);
    EXPECT_EQ(e[i]->Xe, want[i].xe);
    EXPECT_EQ(e[i]->Ye, want[i].ye);
    EXPECT_EQ(e[i]->enable, want[i].enable);
    EXPECT_EQ(e[i]->clock, 256);
    EXPECT_EQ(e[i]->applicableTime, 900u);
  }
  EXPECT_DOUBLE_EQ(e[1]->bias, 1.5);
  EXPECT_NEAR(e[1]->setpoint, stm_clampFeedbackSetting(0.2, 1), 1e-12);
  // Gains come back in hundredths: 0.01 is 1, and 1.0 in the second row is 100.
  EXPECT_EQ(e[1]->gain, 1);
  EXPECT_EQ(e[1]->addX + e[1]->addY + e[1]->addZ + e[1]->addB + e[1]->feedbackHold, 0);
  EXPECT_EQ(e[3]->gain, 100);
  EXPECT_EQ(e[3]->addB, 1);
  EXPECT_EQ(e[4]->Xs, 140);  // the end element starts at the last end
  EXPECT_EQ(e[4]->Ys, 160);
}

TEST_F(LithographyFilesTest, VersionJustBelowFiveTwentyReadsAsFiveTwenty) {
  ElementList<wint_VectorDataType> list(2);
  const std::string row =
      "   10\t   20\t   30\t   40\t    1\t    1\t0.5\t0.2\t0.01\t     500\t    "
      "0\t    0\t    0\t    0\t    0\n";
  // The version is compared with some tolerance: 5.19999 counts as 5.20, so no conversion box
  // appears and Ye stays 40 instead of doubling to 80.
  ASSERT_FALSE(ReadVector(Plant("v.vec", "Vorlan Version 5.19999\n" + row + row), list));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(list.Head()->Xs, 10);
  EXPECT_EQ(list.Head()->Ys, 20);
  EXPECT_EQ(list.Head()->next->Ye, 40);
}

TEST_F(LithographyFilesTest, RefusedFilesShowTheirMessage) {
  const std::string good =
      "   10\t   20\t   30\t   40\t    1\t    1\t0.5\t0.2\t0.01\t     500\t    "
      "0\t    0\t    0\t    0\t    0\n";
  // Replaces the first match in a valid row, so the pattern has to include enough of its
  // surroundings to hit the intended column.
  auto with = [&](const char* from, const char* to) {
    std::string row = good;
    row.replace(row.find(from), std::strlen(from), to);
    return row;
  };
  // Versions 4.02 and 7.01 and a missing version line share one message. Several values lie just
  // outside a limit: 1025 where 1024 is accepted, 499 where 500 is. A short row is reported by its
  // first missing column, so three numbers give the Ye message. The spellings must match the texts
  // shown.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"Vorlan Version 4.02\n" + good, "before version 4.03"},
      {"Vorlan Version 7.01\n" + good, "before version 4.03"},
      {good, "before version 4.03"},  // no version line
      {kVectorHead + with("0.01", "0.50"), "Incorrect pre-amp gain"},
      {kVectorHead + with("   10\t", " 1025\t"), "Incorrect Xs coordinate"},
      {kVectorHead + with("    1\t    1\t", "    3\t    1\t"), "Incorrect clock"},
      {kVectorHead + with("0.5\t", "10.5\t"), "Incorrect bias voltage"},
      {kVectorHead + with("     500", "     499"), "Incorrect applocable time"},
      {kVectorHead + "   10\t   20\t   30\n", "Incorrect Ye corrdinate"},
      {kVectorHead + "some text\n", "Incorrect Xs coordinate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Cleared so that the count of one box below belongs to this case alone.
    pf::DefaultUi().ClearJournal();
    ElementList<wint_VectorDataType> list(2);
    EXPECT_TRUE(ReadVector(Plant("bad.vec", c.text), list));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(Boxes()[0].text.find(c.message), std::string::npos) << Boxes()[0].text;
    EXPECT_EQ(Boxes()[0].style & 0xF0, pf::kMbIconHand);
    // A refused file adds no elements to the list.
    EXPECT_EQ(list.Elements().size(), 2u);
  }
}

TEST_F(LithographyFilesTest, OneRowFillsTheCurrentElementAndNoRowLeavesTheListAlone) {
  ElementList<wint_VectorDataType> list(2);
  wint_VectorDataType* end = list.Head()->next;
  // A marker to show that a single row does not reach the end element, unlike the last of several
  // rows.
  end->Xs = 77;
  const std::string row =
      "   10\t   20\t   30\t   40\t    2\t    1\t0.5\t0.2\t0.10\t     500\t    "
      "0\t    0\t    0\t    0\t    0\n";
  ASSERT_FALSE(ReadVector(Plant("one.vec", kVectorHead + row), list));
  ASSERT_EQ(list.Elements().size(), 2u);
  EXPECT_EQ(list.Head()->Xs, 10);
  EXPECT_EQ(list.Head()->gain, 10);
  EXPECT_EQ(list.Head()->next, end);
  EXPECT_EQ(end->Xs, 77);

  // Comments and blank lines make no row, so the read is refused and the current element keeps the
  // 10 from the file before.
  EXPECT_TRUE(ReadVector(Plant("none.vec", kVectorHead + "* nothing\n\n"), list));
  EXPECT_EQ(list.Elements().size(), 2u);
  EXPECT_EQ(list.Head()->Xs, 10);

  ElementList<wint_VectorDataType> alone(1);  // no end element
  // The same file that was accepted above is refused when the current element has no successor,
  // and the element stays as it was.
  EXPECT_TRUE(ReadVector(Plant("one.vec", kVectorHead + row), alone));
  EXPECT_EQ(alone.Head()->Xs, 0);
}

TEST_F(LithographyFilesTest, PulseFileIsWrittenAndReadBack) {
  ElementList<wint_PulseDataType> written(0);
  written.Append(Pulse(0, 0, 10, 10, 2.5, 1e-6, 5));
  written.Append(Pulse(10, 10, 300, 40, 0.02, 2e-8, 10000));
  written.Append(Pulse(300, 40, 1024, 0, 10.0, 9.9, 1));
  ASSERT_FALSE(dl_WritePulseLithographFile("C:\\Vorlan\\job.pls", written.Head()));
  const std::string text = ReadFile("job.pls");
  EXPECT_NE(text.find("* Xs\tYs\tXe\tYe\tClock\tRef\tFBH\tP_ON\tVol\tWidth\tWaitT\r\n"),
            std::string::npos);
  EXPECT_NE(
      text.find(
          "   10\t   10\t  300\t   40\t  128\t0.5000\t    0\t    1\t0.02\t2.0e-08\t10000\r\n"),
      std::string::npos)
      << text;

  ElementList<wint_PulseDataType> read(2);
  ASSERT_FALSE(ReadPulse("C:\\Vorlan\\job.pls", read));
  const auto got = read.Elements();
  const auto want = written.Elements();
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i]->Xe, want[i]->Xe);
    EXPECT_EQ(got[i]->Ye, want[i]->Ye);
    EXPECT_EQ(got[i]->pulseOn, 1u);
    EXPECT_DOUBLE_EQ(got[i]->voltage, want[i]->voltage);
    // The width is written with two significant digits, such as 2.0e-08, so 5 percent is allowed.
    EXPECT_NEAR(got[i]->width, want[i]->width, want[i]->width * 0.05);
    EXPECT_EQ(got[i]->waitTime, want[i]->waitTime);
    // Pulse rows have no gain column; the set-point is clamped for the gain now in force.
    EXPECT_NEAR(got[i]->setpoint, stm_clampFeedbackSetting(0.5, getHAgain()), 1e-9);
  }
}

TEST_F(LithographyFilesTest, PulseRowsOutsideTheirRangesAreRefused) {
  // The row stands alone in its file: unlike a vector file, a pulse file is accepted without a
  // version line.
  const char* good = "0\t0\t10\t10\t128\t0.5\t0\t1\t2.5\t2.0e-08\t5\n";
  // Patterns such as tab, 1, tab, 2.5 include the neighbouring column, because a bare 1 or 0 would
  // match an earlier one.
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  } cases[] = {
      {"2.0e-08", "1.0e-08", "Incorrect pulse width value"},
      {"\t5\n", "\t0\n", "Incorrect wait time value"},
      {"\t1\t2.5", "\t2\t2.5", "Incorrect pulse shoot value"},
      {"2.5", "0.01", "Incorrect pulse volatage value"},
      {"0.5\t0\t1", "0.5\t3\t1", "Incorrect feedback hold"},
  };
  ElementList<wint_PulseDataType> accepted(2);
  EXPECT_FALSE(ReadPulse(Plant("good.pls", good), accepted));
  EXPECT_DOUBLE_EQ(accepted.Head()->width, 2e-08);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    pf::DefaultUi().ClearJournal();
    std::string row = good;
    row.replace(row.find(c.from), std::strlen(c.from), c.to);
    ElementList<wint_PulseDataType> list(2);
    EXPECT_TRUE(ReadPulse(Plant("bad.pls", row), list));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], c.message);
  }
}

TEST_F(LithographyFilesTest, FailedWritesLeaveTheOldFile) {
  ElementList<wint_PulseDataType> list(0);
  list.Append(Pulse(0, 0, 10, 10, 2.5, 1e-6, 5));
  Plant("kept.pls", "old");
  // Makes the write fail at the flush. The export returns true and the file keeps its old text, so
  // a failed write does not damage it.
  pf::InjectFileFault(pf::FileFault::kFlush);
  EXPECT_TRUE(dl_WritePulseLithographFile("C:\\Vorlan\\kept.pls", list.Head()));
  EXPECT_EQ(ReadFile("kept.pls"), "old");
  // A folder that does not exist also makes the export fail, here with no list.
  EXPECT_TRUE(dl_WriteVecLithographFile("C:\\Vorlan\\missing\\x.vec", nullptr));
}

TEST_F(LithographyFilesTest, AListThatComesBackOnItselfIsWrittenOnce) {
  ElementList<wint_PulseDataType> list(0);
  wint_PulseDataType* a = list.Append(Pulse(0, 0, 10, 10, 2.5, 1e-6, 5));
  wint_PulseDataType* b = list.Append(Pulse(10, 10, 20, 20, 2.5, 1e-6, 5));
  wint_PulseDataType* c = list.Append(Pulse(20, 20, 30, 30, 2.5, 1e-6, 5));
  c->next = b;  // the host's list leads back
  // The writer stops when the links lead back to b, so the file gets a, b and c once each instead
  // of growing without end.
  EXPECT_FALSE(dl_WritePulseLithographFile("C:\\Vorlan\\cycle.pls", a));
  // The loop is opened again before the list goes out of scope, since its destructor would
  // otherwise delete b twice.
  c->next = nullptr;
  const std::string text = ReadFile("cycle.pls");
  int rows = 0;
  // The voltage 2.50 stands once in each row, so its matches count the rows.
  for (std::size_t at = 0; (at = text.find("\t2.50\t", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, 3);
}

}  // namespace
