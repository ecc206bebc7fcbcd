// The lock-in amplifier's command set: the command texts on the wire of a
// 7265 and a 5110 on a pseudo-terminal, the replies read back, the
// simulated instrument's round trips and automatic adjustments, and the
// link held by one transaction at a time.
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lockin_support.h"
#include "platform/sim_lockin.h"
#include "scan/lockin/lockin_commands.h"

namespace {

using Commands = std::vector<std::string>;

// Each test scripts its special replies first and calls OpenModel last. The peer's thread reads
// the script without a lock, so an Answer added after Start would race with it.
class LockInCommandsTest : public PortLockInTest {
 protected:
  // Opens a peer of that model that acknowledges every command.
  void OpenModel(u16 model) {
    // The model flag and the number in the ID reply must agree, since the same setter sends
    // different texts per model.
    LockInModelFlag = model;
    peer_.Answer("ID", std::to_string(model) + "\r\n*");
    peer_.AnswerOthers("\r\n*");
    peer_.Start();
    ASSERT_EQ(OpenLockInAmp(), 1);
    // Opening the link sends commands of its own, ID among them. They are dropped here so that a
    // test's expected list holds only what the test itself caused.
    peer_.ClearCommands();
  }
};

TEST_F(LockInCommandsTest, CommandTextsGoOutByteForByte) {
  // One setter call with everything it should cause: the value it returns, the exact commands in
  // order, and the error text if the argument is refused. Integer setters fit the same row because
  // their result converts to f64.
  struct Row {
    u16 model;
    std::function<f64()> call;
    f64 result;
    Commands sent;
    const char* reported;  // a 0x8003 text, or null
  };
  // Number scales can be checked by hand. The 7265 takes the oscillator in millionths, so 250 goes
  // out as 250000000. The 5110 takes a mantissa and a power of ten worth 1e-7: 15000 and 0 give
  // 0.0015, while 32.768 is cut to 3276 and 5, although the setter still returns 32.768. The
  // 5110's phase is a quadrant plus millidegrees: 2 * 90 + 90 = 270, which is -90. The filter
  // works like the oscillator with 1e-6: 10500 * 10^4 * 1e-6 = 105.
  const std::vector<Row> rows = {
      {5110, [] { return lia_setTimeConstant(0, 0.0004); }, 0.0, {"TC 0"}, nullptr},
      {5110,
       [] { return lia_setTimeConstant(0, 0.002); },
       0.1,
       {"TC 5"},
       "lia_setTimeConstant 0 0.002000"},
      {7265, [] { return lia_setTimeConstant(0, 0.1); }, 0.1, {"TC 11"}, nullptr},
      {7265, [] { return lia_setTimeConstant(0, 1e-5); }, 0.005, {"TC 7"}, "lia_setTimeConstant"},
      {5110, [] { return lia_setSensitivity(0, 1e-6); }, 1e-6, {"SEN 3"}, nullptr},
      {7265, [] { return lia_setSensitivity(0, 1e-6); }, 1e-6, {"SEN 9"}, nullptr},
      // Outside the 7265's table: the range sent is the range stored.
      {7265, [] { return lia_setSensitivity(0, 3e-6); }, 2e-5, {"SEN 13"}, "lia_setSenitivity"},
      {7265, [] { return lia_setSensitivity(0, 1e-9); }, 2e-5, {"SEN 13"}, "lia_setSenitivity"},
      {7265, [] { return lia_setFilterFreq(0, 0.011); }, 0.011, {"FF 11000 0"}, nullptr},
      {7265, [] { return lia_setFilterFreq(0, 200.0); }, 105.0, {"FF 10500 4"}, nullptr},
      {5110, [] { return lia_setRefPhase(0, -90.0); }, -90.0, {"P 2 90000"}, nullptr},
      {5110, [] { return lia_setRefPhase(0, 95.0); }, 95.0, {"P 0 95000"}, nullptr},
      {7265, [] { return lia_setRefPhase(0, -45.5); }, -45.5, {"DISP 3 7", "REFP -45500"}, nullptr},
      {7265, [] { return lia_setOscFreq(0, 300.0); }, 250.0, {"DISP 3 1", "OF 250000000"}, nullptr},
      {5110, [] { return lia_setOscFreq(0, 32.768); }, 32.768, {"OF 3276 5"}, nullptr},
      {5110, [] { return lia_setOscFreq(0, 0.0015); }, 0.0015, {"OF 15000 0"}, nullptr},
      {5110, [] { return lia_setOscLevel(0, 3.0); }, 2.0, {"OA 2000"}, nullptr},
      {7265, [] { return lia_setOscLevel(0, 0.25); }, 0.25, {"DISP 3 0", "OA 250000"}, nullptr},
      {7265, [] { return lia_setOffsetCh2(0, 1, -2.0); }, -1.0, {"YOF 1 -1000"}, nullptr},
      {7265, [] { return lia_setDynamicRes(0, 7); }, 1, {"DR 0"}, "lia_setDynamicRes 0 7"},
      {7265, [] { return lia_setDynamicRes(0, 3); }, 3, {"DR 0"}, nullptr},
      {7265, [] { return lia_setLineReject(0, 4); }, 4, {"LF 3"}, nullptr},
      {7265, [] { return lia_setRefInternal(0, 9); }, 1, {"IE 0"}, "lia_setRefInternal 0 9"},
      {7265, [] { return lia_setExpand(0, 1); }, 1, {}, nullptr},
      {5110, [] { return lia_setMode_2F(0, 1); }, 1, {"F2F 1"}, nullptr},
      {7265, [] { return lia_setMode_2F(0, 2); }, 2, {"REFN 3"}, nullptr},
      {5110, [] { return lia_setOutputType(0, 2); }, 2, {"D2 2"}, nullptr},
      {7265,
       [] { return lia_setOutputType(0, 2); },
       2,
       {"CH 1 2", "CH 2 3", "DISPOUT 0 11", "DISPOUT 1 3", "DISPOUT 2 4", "DISPOUT 3 7"},
       nullptr},
      // A lock-in number outside 0..1 is reported and lock-in 0 is used.
      {7265, [] { return lia_setTrack(4, 1); }, 1, {"ATC 1"}, "lia_setTrack n = 4"},
  };
  // Each model gets a fresh peer and a reset link, so no open port or recorded command carries
  // over. The time-out is set again after the reset. The 5110 has to run second, because the
  // checks after the loop look at the state its rows leave behind.
  for (u16 model : {7265, 5110}) {
    ResetLockInLink();
    LockInLink.readTimeoutMs = 300;
    ScriptedPeer peer;
    ASSERT_TRUE(vorlan::platform::SetSerialPortDevice(1, peer.device()));
    LockInModelFlag = model;
    peer.Answer("ID", std::to_string(model) + "\r\n*");
    peer.AnswerOthers("\r\n*");
    peer.Start();
    ASSERT_EQ(OpenLockInAmp(), 1);
    for (const Row& row : rows) {
      if (row.model != model) continue;
      peer.ClearCommands();
      // Error lines add up over the whole test and two rows share the same text, so the check is
      // for one more line than before the call.
      const std::size_t before = row.reported ? Reported(row.reported) : 0;
      EXPECT_DOUBLE_EQ(row.call(), row.result) << row.sent.size();
      // The peer records a command before it writes the reply, so once a setter has seen its
      // prompt the list already holds that command.
      EXPECT_EQ(peer.Commands(), row.sent);
      if (row.reported) {
        EXPECT_EQ(Reported(row.reported), before + 1) << row.reported;
      }
    }
  }
  // Both models share one settings record. The 7265 rows stored 0.25 here earlier; the 5110 row
  // asked for 3.0, was limited to 2.0 and wrote last.
  EXPECT_DOUBLE_EQ(LIAOptions.lockIn[0].oscLevel, 2.0);
  EXPECT_EQ(LIAOptions.lockIn[0].outputType, 2u);
}

TEST_F(LockInCommandsTest, StoredValuesAreWhatWasSettled) {
  OpenModel(7265);
  lia_setDynamicRes(0, 7);
  lia_setRefInternal(0, 9);
  lia_setSensitivity(0, 3e-6);
  lia_setOffsetCh1(0, 1, 0.5);
  lia_setOffsetCh2(0, 0, 0.25);
  const LockInSettings& s = LIAOptions.lockIn[0];
  // The two invalid values are treated differently: the reserve 7 is replaced by 1 in the record,
  // while the reference source 9 stays, although the setter returned 1 for it.
  EXPECT_EQ(s.dynamicReserve, 1u);
  EXPECT_EQ(s.referenceSource, 9u);  // the invalid value stays stored
  EXPECT_DOUBLE_EQ(s.sensitivity, 2e-5);
  EXPECT_EQ(s.offsetOn, 0);  // one flag for both channels
  EXPECT_DOUBLE_EQ(s.offset1, 0.5);
  EXPECT_DOUBLE_EQ(s.offset2, 0.25);
  // Without the query flag nothing is asked.
  peer_.ClearCommands();
  // The second argument is the query flag; 0 returns the stored value without using the link.
  EXPECT_EQ(lia_getDynamicRes(0, 0), 1);
  EXPECT_DOUBLE_EQ(lia_getSensitivity(0, 0), 2e-5);
  // Here the flag is 1 and still nothing is sent. Expand has no command on the 7265, just as its
  // setter sends none.
  EXPECT_EQ(lia_getExpand(0, 1), 0);
  EXPECT_TRUE(peer_.Commands().empty());
}

TEST_F(LockInCommandsTest, RepliesAreReadBack) {
  peer_.Answer("REFP", "270000\r\n*");
  peer_.Answer("FF", "11000,0\r\n*");
  peer_.Answer("DR", "0\r\n*");
  peer_.Answer("REFN", "3\r\n*");
  peer_.Answer("CH", "2,3\r\n*");
  peer_.Answer("OF", "32768000\r\n*");
  peer_.Answer("XOF", "1,-250\r\n*");
  OpenModel(7265);
  // 270000 millidegrees are 270 degrees, which the getter folds to -90.
  EXPECT_DOUBLE_EQ(lia_getRefPhase(0, 1), -90.0);
  EXPECT_DOUBLE_EQ(lia_getFilterFreq(0, 1), 0.011);
  // Both reserve 1 and reserve 3 go out as DR 0, so the reply 0 cannot tell them apart and reads
  // back as 3.
  EXPECT_EQ(lia_getDynamicRes(0, 1), 3);
  EXPECT_EQ(lia_getMode_2F(0, 1), 2);
  // Output type 2 puts code 3 on channel 2, so the reply 2,3 maps back to 2.
  EXPECT_EQ(lia_getOutputType(0, 1), 2);
  EXPECT_DOUBLE_EQ(lia_getOscFreq(0, 1), 32.768);
  EXPECT_EQ(lia_getOffset(0, 1), 1);
  EXPECT_DOUBLE_EQ(lia_getOffsetCh1(0, 1), -0.25);
  // XOF appears twice because the on flag and the offset are asked separately. Each getter takes
  // its own field of the reply 1,-250: the flag 1, and -250 thousandths.
  EXPECT_EQ(peer_.Commands(), (Commands{"REFP", "FF", "DR", "REFN", "CH", "OF", "XOF", "XOF"}));
  // A queried value is returned, not stored.
  EXPECT_DOUBLE_EQ(LIAOptions.lockIn[0].referencePhase, 0.0);
  EXPECT_EQ(Reported("Invalid string"), 0u);
}

TEST_F(LockInCommandsTest, FiveOneTenRepliesAreReadBack) {
  peer_.Answer("P", "2,90000\r\n*");
  peer_.Answer("OF", "32768,4\r\n*");
  peer_.Answer("TC", "12\r\n*");
  peer_.Answer("SEN", "21\r\n*");
  peer_.Answer("OA", "1500\r\n*");
  OpenModel(5110);
  EXPECT_DOUBLE_EQ(lia_getRefPhase(0, 1), -90.0);
  // 32768 * 10^4 * 1e-7 = 32.768. The reply carries five digits, so nothing is lost here as it is
  // when the setter sends four.
  EXPECT_DOUBLE_EQ(lia_getOscFreq(0, 1), 32.768);
  EXPECT_DOUBLE_EQ(lia_getTimeConstant(0, 1), 300.0);
  EXPECT_DOUBLE_EQ(lia_getSensitivity(0, 1), 1.0);
  // The 5110 gives the level in thousandths, so 1500 is 1.5; the 7265 uses millionths.
  EXPECT_DOUBLE_EQ(lia_getOscLevel(0, 1), 1.5);
}

TEST_F(LockInCommandsTest, HostileRepliesAreReportedAndNeverParsedFromNothing) {
  peer_.Answer("DR", "?\r\n");                 // refused: no number
  peer_.Answer("SEN", "99999999999\r\n*");     // does not fit
  peer_.Answer("FF", "1500\r\n*");             // one number of two
  peer_.Answer("TC", "2\r\n*");                // not a 7265 code
  peer_.Answer("LF", "9\r\n*");                // not a code
  peer_.Answer("REFP", std::string(90, '7'));  // cut off: no prompt
  OpenModel(7265);
  LockInSettings& s = LIAOptions.lockIn[0];
  // The stored values differ from the getters' defaults, so a result shows which fallback was
  // taken: the stored value for a reply that cannot be parsed, the default for a number outside
  // the table.
  s.dynamicReserve = 2;
  s.sensitivity = 0.5;
  s.filterFrequency = 3.0;
  s.referencePhase = 12.0;
  EXPECT_EQ(lia_getDynamicRes(0, 1), 2);
  EXPECT_DOUBLE_EQ(lia_getSensitivity(0, 1), 0.5);
  EXPECT_DOUBLE_EQ(lia_getFilterFreq(0, 1), 3.0);
  EXPECT_EQ(Reported("Invalid string received from Lock In Amp"), 3u);
  // A number that maps to no value gives the getter's default.
  EXPECT_DOUBLE_EQ(lia_getTimeConstant(0, 1), 0.005);
  EXPECT_EQ(lia_getLineReject(0, 1), 1);
  EXPECT_EQ(Reported("Invalid string received from Lock In Amp"), 5u);
  // Five bad replies have not disabled the lock-in. REFP is queried last because its missing
  // prompt does.
  EXPECT_EQ(s.enabled, 1);
  // A reply cut off disables the lock-in and the stored value stands.
  EXPECT_DOUBLE_EQ(lia_getRefPhase(0, 1), 12.0);
  EXPECT_EQ(s.enabled, 0);
  EXPECT_EQ(Reported("Invalid string received from Lock In Amp"), 5u);
}

TEST_F(LockInCommandsTest, AutomaticAdjustmentReadsBackPhaseSensitivityAndSlope) {
  peer_.Answer("REFP", "37500\r\n*");
  peer_.Answer("SEN", "19\r\n*");
  peer_.Answer("XDB", "1\r\n*");
  OpenModel(7265);
  lia_AutoConfigure(0, 0);
  // The adjustment commands go first, so the three queries read what the instrument settled on.
  // Unlike a plain getter, this call stores the replies.
  EXPECT_EQ(peer_.Commands(), (Commands{"AQN", "AS", "REFP", "SEN", "XDB"}));
  EXPECT_DOUBLE_EQ(LIAOptions.lockIn[0].referencePhase, 37.5);
  EXPECT_DOUBLE_EQ(LIAOptions.lockIn[0].sensitivity, 2e-3);
  EXPECT_EQ(LIAOptions.lockIn[0].slope12dB, 1);
  // The port's usual time-out is back.
  EXPECT_EQ(LockInLink.readTimeoutMs, 300);
  peer_.ClearCommands();
  lia_AutoConfigure(0, 2);
  // With 2 as the second argument the AS step is left out, but all three values are still read
  // back.
  EXPECT_EQ(peer_.Commands(), (Commands{"AQN", "REFP", "SEN", "XDB"}));
  peer_.ClearCommands();
  lia_AutoConfigure(1, 0);  // lock-in 1's port is never open
  EXPECT_EQ(Reported("lia_AutoConfigure n=1"), 1u);
  EXPECT_TRUE(peer_.Commands().empty());
}

TEST_F(LockInCommandsTest, ASecondCallerWhileTheLinkIsHeldIsRefused) {
  OpenModel(7265);
  std::atomic<bool> held{false}, release{false};
  // The transaction lives on another thread until release is set, so the calls below meet a link
  // that is held for certain.
  std::thread sweep([&] {
    const LiaTransaction transaction;
    held = transaction.held();
    while (!release) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  EXPECT_EQ(lia_SendCommand(0, "DR 1"), 1);
  // A refused query falls back to the stored frequency, like a failed one.
  EXPECT_DOUBLE_EQ(lia_getOscFreq(0, 1), LIAOptions.lockIn[0].oscFrequency);
  release = true;
  sweep.join();
  // One report for each of the two refused calls.
  EXPECT_EQ(Reported("Error occured in Lock In Amp"), 2u);
  EXPECT_TRUE(peer_.Commands().empty());
  // The refusal did not count as a failure of the instrument.
  EXPECT_EQ(LIAOptions.lockIn[0].enabled, 1);
  // The same command succeeds once the other thread has ended its transaction.
  EXPECT_EQ(lia_SendCommand(0, "DR 1"), 0);
}

// Runs on the built-in simulator instead of a serial port, so values make a full round trip
// through the command texts.
class SimLockInCommandsTest : public SimLockInTest {};

// The unit's answer to a setting (the value it took), then the value read
// back: two statements, as argument order is the compiler's.
void SetThenGet(f64 (*set)(i16, f64), f64 (*get)(i16, i16), f64 value) {
  const f64 took = set(0, value);
  // Compares with the value the setter returned, not the one asked for, so a setter may round or
  // limit its argument.
  EXPECT_DOUBLE_EQ(get(0, 1), took) << value;
}

TEST_F(SimLockInCommandsTest, EverySettingReadsBackAsSet) {
  for (u16 model : {7265, 5110}) {
    LockInModelFlag = model;
    // Reserve 1 is not tried, since it shares its code with 3 and would not read back as set.
    EXPECT_EQ(lia_setDynamicRes(0, 2), 2);
    EXPECT_EQ(lia_getDynamicRes(0, 1), 2);
    lia_setDynamicRes(0, 3);
    EXPECT_EQ(lia_getDynamicRes(0, 1), 3);
    lia_setLineReject(0, 3);
    EXPECT_EQ(lia_getLineReject(0, 1), 3);
    lia_setFilterType(0, 2);
    EXPECT_EQ(lia_getFilterType(0, 1), 2);
    lia_setRefInternal(0, 2);
    EXPECT_EQ(lia_getRefInternal(0, 1), 2);
    lia_setSlope12DB(0, 1);
    EXPECT_EQ(lia_getSlope12DB(0, 1), 1);
    lia_setTrack(0, 1);
    EXPECT_EQ(lia_getTrack(0, 1), 1);
    lia_setMode_2F(0, 1);
    EXPECT_EQ(lia_getMode_2F(0, 1), 1);
    SetThenGet(lia_setTimeConstant, lia_getTimeConstant, 0.01);
    SetThenGet(lia_setSensitivity, lia_getSensitivity, 5e-3);
    SetThenGet(lia_setFilterFreq, lia_getFilterFreq, 2.5);
    SetThenGet(lia_setRefPhase, lia_getRefPhase, -120.0);
    SetThenGet(lia_setOscFreq, lia_getOscFreq, 12.5);
    SetThenGet(lia_setOscLevel, lia_getOscLevel, 0.75);
    lia_setOffsetCh1(0, 1, -0.5);
    EXPECT_EQ(lia_getOffset(0, 1), 1);
    EXPECT_DOUBLE_EQ(lia_getOffsetCh1(0, 1), -0.5);
    lia_setOffsetCh2(0, 1, 0.125);
    EXPECT_DOUBLE_EQ(lia_getOffsetCh2(0, 1), 0.125);
    // The models use different code tables, for example SEN 9 against SEN 3 for 1e-6, so codes
    // stored for one must not be read as the other's.
    LiaSimReset();
  }
  EXPECT_EQ(Reported("Invalid string"), 0u);
}

TEST_F(SimLockInCommandsTest, AutomaticAdjustmentReachesTheOptimum) {
  vorlan::platform::SimLockInSample().phase_deg = -63.25;
  for (u16 model : {7265, 5110}) {
    LockInModelFlag = model;
    // Clears the optimum found for the previous model, so a pass that adjusted nothing could not
    // succeed on old values. The enabled flag is then set again by hand.
    LIAOptions.lockIn[0] = LockInSettings{};
    LIAOptions.lockIn[0].enabled = 1;
    lia_AutoConfigure(0, 0);
    EXPECT_DOUBLE_EQ(LIAOptions.lockIn[0].referencePhase, -63.25) << model;
    // 1.3 mV of signal: the 2 mV range.
    EXPECT_DOUBLE_EQ(LIAOptions.lockIn[0].sensitivity, 2e-3) << model;
  }
  // Away from the resonance the signal is smaller, and so is the range.
  lia_setOscFreq(0, 40.0);
  // The loop has left the model at 5110, so the separate sensitivity and phase steps run on that
  // one.
  lia_AutoSensitivityConfigure();
  EXPECT_DOUBLE_EQ(lia_getSensitivity(0, 1), 500e-6);
  vorlan::platform::SimLockInSample().phase_deg = 10.0;
  lia_AutoPhaseConfigure();
  EXPECT_DOUBLE_EQ(LIAOptions.lockIn[0].referencePhase, 10.0);
}

TEST_F(SimLockInCommandsTest, SetupForModeChoosesTheHarmonic) {
  lia_SetupForMode(30);
  // The simulator keeps the text after the command word, leading space included, and a later
  // command with the same word replaces it.
  EXPECT_STREQ(LiaSimStoredText(0, "REFN"), " 3");
  EXPECT_STREQ(LiaSimStoredText(0, "CH"), " 2 1");
  lia_SetupForMode(2);
  EXPECT_STREQ(LiaSimStoredText(0, "REFN"), " 1");
  lia_setDisplay(4);
  EXPECT_STREQ(LiaSimStoredText(0, "DISPM"), " 3 4");
}

}  // namespace
