// The lock-in amplifier link: the simulated instrument behind "/INTLIA ",
// and a scripted 7265 or 5110 on a pseudo-terminal behind COM1.
#include <cstring>
#include <string>
#include <vector>

#include "lockin_support.h"
#include "platform/serial_port.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"
#include "scan/lockin/lockin_sim.h"

namespace {

// The expected state is uneven: lock-in 1 has no port, yet its record and its pair record are
// enabled. An enabled flag therefore does not show that a port is open.
TEST_F(SimLockInTest, OpeningNeedsNoPortAndEnablesEveryRecord) {
  EXPECT_EQ(LockInLink.port[0], 1);
  EXPECT_EQ(LockInLink.port[1], kLiaPortClosed);
  EXPECT_EQ(LIAOptions.lockIn[0].enabled, 1);
  EXPECT_EQ(LIAOptions.lockIn[1].enabled, 1);
  EXPECT_EQ(LIAParams.pair[4][1].enabled, 1);
  // Identification switched the front-panel lights on.
  EXPECT_STREQ(LiaSimStoredText(0, "LTS"), " 1");
}

// The simulator stores what follows the keyword, leading blank included, so "DR 2" reads back as "
// 2" with the prompt behind it. Keywords match in any case, and a keyword that was not set yet
// answers with the prompt alone.
TEST_F(SimLockInTest, SetCommandsAreAnsweredByTheirKeyword) {
  EXPECT_EQ(lia_SendCommand(0, "DR 2"), 0);
  EXPECT_EQ(Query(0, "DR"), " 2*");
  EXPECT_EQ(lia_SendCommand(0, "tc 12"), 0);  // without regard to case
  EXPECT_EQ(Query(0, "TC"), " 12*");
  EXPECT_EQ(Query(0, "SEN"), "*");  // never set
  // Every display command lands in the 8-byte display text.
  EXPECT_EQ(lia_SendCommand(0, "DISPOUT 12 3"), 0);
  // With "DISP" taken off, the text is "OUT 12 3". Eight bytes hold seven characters and the
  // terminator, so the final 3 is lost and "OUT 12 " remains.
  EXPECT_EQ(Query(0, "DISPM"), "OUT 12 *");
  EXPECT_STREQ(LiaSimStoredText(0, "DISPOUT"), "");
  // "P" catches what begins with P and is not matched earlier.
  EXPECT_EQ(lia_SendCommand(0, "PHASE 10"), 0);
  EXPECT_STREQ(LiaSimStoredText(0, "P"), "HASE 10");
  EXPECT_EQ(Reported("WriteFile1"), 0u);
}

TEST_F(SimLockInTest, UnknownTextIsReportedAndAnsweredWithThePrompt) {
  EXPECT_EQ(lia_SendCommand(0, "ZZ 1"), 0);
  // The report counts the four characters of the command. Unknown text is still no send failure,
  // so lia_SendCommand returns 0.
  EXPECT_EQ(Reported("WriteFile1 'ZZ 1' nbytes=4"), 1u);
  EXPECT_EQ(Query(0, "QQ"), "*");
}

TEST_F(SimLockInTest, LongStoredTextsAreCutAndTheQueueStaysBounded) {
  const std::string arg(120, '7');
  EXPECT_EQ(lia_SendCommand(0, ("SEN" + arg).c_str()), 0);
  EXPECT_EQ(std::strlen(LiaSimStoredText(0, "SEN")), 79u);
  // 79 characters fill the queue: the prompt no longer fits, the read runs
  // dry and the failure is reported; the reply stays terminated.
  char reply[kLiaReplyMax + 1];
  // The query goes out by hand, text and line end as two sends, so that the test itself can call
  // lia_ReceiveStr and look at its buffer and result.
  ASSERT_EQ(lia_SendStr(0, "SEN"), 0);
  ASSERT_EQ(lia_SendStr(0, "\r\n"), 0);
  EXPECT_EQ(lia_ReceiveStr(0, reply, kLiaReplyMax), 1);
  EXPECT_EQ(std::string(reply), std::string(79, '7'));
  EXPECT_EQ(Reported("Communication error(COM1). Please retry after check the connection."), 1u);
  // A failed receive clears the enabled flag, and that flag is what makes the next command return
  // 1 with nothing stored.
  EXPECT_EQ(LIAOptions.lockIn[0].enabled, 0);
  // A lock-in that is not enabled is not sent to.
  EXPECT_EQ(lia_SendCommand(0, "DR 1"), 1);
  EXPECT_STREQ(LiaSimStoredText(0, "DR"), "");
}

TEST_F(SimLockInTest, SecondLockInFailsQuietlyAndHandlesAreChecked) {
  EXPECT_EQ(lia_SendCommand(1, "DR 1"), 1);
  u32 written = 0;
  // An unknown handle is reported but not refused: the call succeeds, counts four bytes and writes
  // to the store of lock-in 0.
  EXPECT_EQ(WriteFile1(7, "DR 3", 4, &written, nullptr), 1);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(Reported("WriteFile1 n=0 h=7"), 1u);
  EXPECT_STREQ(LiaSimStoredText(0, "DR"), " 3");
}

// The queue holds " 5\r\n*", five characters. Reads of three hand out three, then two, then none,
// and an empty queue still returns 1, so only the count tells the caller that nothing came.
TEST_F(SimLockInTest, ReadHandsOutTheQueueFrontAndTerminates) {
  u32 written = 0;
  WriteFile1(1, "EX 5", 4, &written, nullptr);
  WriteFile1(1, "EX", 2, &written, nullptr);
  char buf[4];
  // The fill makes a missing terminator visible: buf[3] can become zero only if ReadFile1 writes
  // it. Asking for three of the four bytes leaves room for it.
  std::memset(buf, 'x', sizeof buf);
  u32 got = 9;
  EXPECT_EQ(ReadFile1(1, buf, 3, &got, nullptr), 1);
  EXPECT_EQ(got, 3u);
  EXPECT_STREQ(buf, " 5\r");
  EXPECT_EQ(ReadFile1(1, buf, 3, &got, nullptr), 1);
  EXPECT_STREQ(buf, "\n*");
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(ReadFile1(1, buf, 3, &got, nullptr), 1);
  EXPECT_EQ(got, 0u);
}

TEST_F(SimLockInTest, CloseSwitchesTheLightsOffAndSavesTheBlocks) {
  LIAOptions.lockIn[0].sensitivity = 0.25;
  EXPECT_EQ(CloseLockInAmp(), 0);
  EXPECT_STREQ(LiaSimStoredText(0, "LTS"), " 0");
  EXPECT_EQ(LockInLink.port[0], kLiaPortClosed);
  // Clearing the field after the close means that the 0.25 found below can only have come from the
  // saved blocks.
  LIAOptions.lockIn[0].sensitivity = 0;
  EXPECT_EQ(LoadLIAParams(), 2);
  EXPECT_DOUBLE_EQ(LIAOptions.lockIn[0].sensitivity, 0.25);
  // Closed already: reported, and the blocks are still written.
  EXPECT_EQ(CloseLockInAmp(), 0);
  EXPECT_EQ(Reported("CloseLockInAmp - not open"), 1u);
}

// The check edits the text in place. A closing '*' is returned and cut off, while '?' is returned
// and kept. In "3*4" the star is not last, so the result is 0, yet the text is still cut there to
// "3".
TEST_F(LockInTest, PromptCheck) {
  struct Row {
    const char* in;
    int prompt;
    const char* out;
  } rows[] = {
      {"1\r\n*", '*', "1\r\n"}, {"?", '?', "?"}, {"12", 0, "12"}, {"3*4", 0, "3"}, {"", 0, ""}};
  for (const Row& r : rows) {
    char text[16];
    std::strcpy(text, r.in);
    EXPECT_EQ(lia_CheckPrompt(0, text), r.prompt) << r.in;
    EXPECT_STREQ(text, r.out) << r.in;
  }
  EXPECT_EQ(lia_CheckPrompt(0, nullptr), 0);
  EXPECT_EQ(Reported("lia_CheckPrompt 0"), 1u);
}

// The two zeros differ in meaning: from lia_SendCommand 0 is success, from OpenLockInAmp it says
// that no lock-in was opened.
TEST_F(LockInTest, WithoutModelCommandsSucceedWithoutTraffic) {
  LockInModelFlag = 0;
  EXPECT_EQ(lia_SendCommand(0, "DR 1"), 0);
  EXPECT_EQ(OpenLockInAmp(), 0);  // nothing to open
  EXPECT_EQ(LockInLink.port[0], kLiaPortClosed);
}

TEST_F(LockInTest, SettingsRecordCarriesModelAndFirstLockIn) {
  LockInModelFlag = 5110;
  LIAOptions.lockIn[0].oscFrequency = 12.5;
  // The record is a byte array: the model in the first two bytes, the settings of lock-in 0
  // directly behind them. The model is copied out with memcpy because the array need not be
  // aligned for a u16.
  u8 record[kLiaSettingsRecordSize];
  lia_GetSettings(record);
  u16 model;
  std::memcpy(&model, record, 2);
  EXPECT_EQ(model, 5110);
  EXPECT_EQ(std::memcmp(record + 2, &LIAOptions.lockIn[0], sizeof(LockInSettings)), 0);
}

TEST_F(PortLockInTest, IdentifiesEachModelAndDrivesIt) {
  for (u16 model : {7265, 5110}) {
    // The link keeps its state between rounds, so it is reset before the next model gets its own
    // peer and pseudo-terminal.
    ResetLockInLink();
    LockInLink.readTimeoutMs = 300;
    LockInModelFlag = model;
    ScriptedPeer peer;
    ASSERT_TRUE(vorlan::platform::SetSerialPortDevice(1, peer.device()));
    // The peer must answer ID with the number held in LockInModelFlag, or the open fails.
    peer.Answer("ID", std::to_string(model) + "\r\n*");
    peer.Answer("LTS 1", "\r\n*");
    peer.Answer("LTS 0", "\r\n*");
    peer.Answer("X.", "1\r\n*");
    peer.Answer("BAD", "?\r\n");
    peer.Start();
    ASSERT_EQ(OpenLockInAmp(), 1) << model;
    EXPECT_EQ(LIAOptions.lockIn[0].enabled, 1);
    EXPECT_EQ(LIAParams.pair[2][0].enabled, 1);
    EXPECT_EQ(Query(0, "X."), "1*");
    EXPECT_EQ(lia_SendCommand(0, "BAD"), 0);  // "?" still ends the reply
    EXPECT_EQ(CloseLockInAmp(), 0);
    // The list fixes the order on the line: identify, lights on, the two commands of the test,
    // lights off at the close.
    EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"ID", "LTS 1", "X.", "BAD", "LTS 0"}));
  }
  EXPECT_EQ(Reported("Lock - In - Amp"), 0u);
}

TEST_F(PortLockInTest, EveryByteIsPacedByTenMilliseconds) {
  peer_.Answer("ID", "7265\r\n*");
  peer_.Answer("LTS 1", "\r\n*");
  peer_.Start();
  ASSERT_EQ(OpenLockInAmp(), 1);
  // The clock is read after the open, so its traffic does not count. "SEN 27" has six characters,
  // and 6 * 10 ms gives 60 ms.
  const std::uint64_t before = clock_.Milliseconds();
  EXPECT_EQ(lia_SendStr(0, "SEN 27"), 0);
  EXPECT_EQ(clock_.Milliseconds() - before, 60u);
}

TEST_F(PortLockInTest, PeerOfAnotherModelIsNotDriven) {
  LockInModelFlag = 5110;
  peer_.Answer("ID", "7265\r\n*");
  peer_.Start();
  EXPECT_EQ(OpenLockInAmp(), 0);
  EXPECT_EQ(LockInLink.port[0], kLiaPortClosed);
  EXPECT_EQ(LIAOptions.lockIn[0].enabled, 0);
  EXPECT_EQ(Reported("Invalid string received from Lock In Amp"), 1u);
  // The mismatch is found from the ID reply, before the lights command, so the foreign instrument
  // receives nothing but the query.
  EXPECT_EQ(peer_.Commands(), (std::vector<std::string>{"ID"}));
}

TEST_F(PortLockInTest, SilentPeerTimesOutQuietly) {
  peer_.Start();
  EXPECT_EQ(OpenLockInAmp(), 0);
  EXPECT_EQ(LockInLink.port[0], kLiaPortClosed);
  EXPECT_EQ(Reported("Lock - In - Amp"), 0u);
  EXPECT_EQ(Reported("Invalid string"), 0u);
}

TEST_F(PortLockInTest, OverlongReplyWithoutPromptFails) {
  peer_.Answer("ID", "7265\r\n*");
  peer_.Answer("LTS 1", "\r\n*");
  peer_.Answer("LONG", std::string(100, 'A'));
  peer_.Start();
  ASSERT_EQ(OpenLockInAmp(), 1);
  char reply[kLiaReplyMax + 1];
  ASSERT_EQ(lia_SendStr(0, "LONG"), 0);
  ASSERT_EQ(lia_SendStr(0, "\r\n"), 0);
  // The peer sends 100 characters without a prompt. The receive gives up with 80 in the buffer and
  // returns 1; the extra byte of reply holds the terminator.
  EXPECT_EQ(lia_ReceiveStr(0, reply, kLiaReplyMax), 1);
  EXPECT_EQ(std::string(reply).size(), 80u);
}

TEST_F(PortLockInTest, PortSharedWithTheTemperatureControllerIsNotOpened) {
  OptionFlag.TempCtrlOnCom = 1;
  OptionFlag.TempCtrlComPort = 1;
  peer_.Start();
  EXPECT_EQ(OpenLockInAmp(), 0);
  EXPECT_EQ(LockInLink.port[0], kLiaPortClosed);
  // The peer is listening, so an empty command list shows that the refusal comes before any
  // traffic on the shared port.
  EXPECT_TRUE(peer_.Commands().empty());
}

TEST_F(PortLockInTest, MissingDeviceLeavesTheLinkClosed) {
  ASSERT_TRUE(vorlan::platform::SetSerialPortDevice(1, home_.string() + "/no-such-tty"));
  EXPECT_EQ(OpenLockInAmp(), 0);
  EXPECT_EQ(Reported("Unable to open Lock In Amp 1"), 0u);
  // The same failure is repeated with the debug flag set. The single report counted below belongs
  // to this second try, since the first left none.
  DbgLiaFlag = 1;
  EXPECT_EQ(OpenLockInAmp(), 0);
  EXPECT_EQ(Reported("Unable to open Lock In Amp 1"), 1u);
}

}  // namespace
