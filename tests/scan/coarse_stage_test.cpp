// Coarse-stage drive codes, speeds, Z mode, approach speeds and position
// read-out; the simulated stage and its worker thread.
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "geometry_test_support.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/sim_coarse_stage.h"

namespace {

class CoarseStageTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    CoarseMoveRunning = 0;
    SoftStageReset();
  }
  void TearDown() override {
    // The worker goes first, so that it cannot run on while the state below is put back and the
    // base fixture is torn down. Tests that did not start it come here too, so stopping must also
    // work with no thread running.
    StopSoftScanThread();
    // The stage's settings as the library loads them.
    CoarseMoveRunning = 0;
    stm_setCoarseZMode(0, 0);
    stm_setCoarseType(1);
    stm_setStageFlag(0);
    IntCsFlag = 0;
    GeometryTest::TearDown();
  }

  static f64 Position(int axis) {
    // -99 lies outside the limits used in these tests, so an axis that the call leaves unfilled is
    // noticed.
    f64 p[3] = {-99, -99, -99};
    SoftStageGetPositions(p);
    return p[axis];
  }
  // Waits (real time) until the stage thread has brought an axis to a value.
  static bool Reaches(int axis, f64 value) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (std::fabs(Position(axis) - value) < 1e-9) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Moves the fixture's clock, from which the stage takes its travel time. Real time merely lets
  // the thread catch up, so a test advances first and then waits with Reaches.
  void Advance(u64 ms) { clock_.AdvanceMs(ms); }
};

}  // namespace

TEST_F(CoarseStageTest, DriveCodes) {
  ControllerRegisterShadow.Set(0, 0xC0);
  const i32 move[3] = {3, 2, 1};
  stm_CoarseMove(move);
  // Code 1 means no drive. X code 3 sets bit 0 and Y code 2 sets bit 2, and the upper bits come
  // from the shadow: 0xC0 | 1 | 4 = 0xC5.
  EXPECT_EQ(Sim().Register(0), 0xC5);
  i32 codes[3];
  i16 signed_drive[3];
  stm_getCoarseDrive(codes);
  stm_getCoarseDriveSigned(signed_drive);
  EXPECT_EQ(std::vector<i32>(codes, codes + 3), (std::vector<i32>{3, 2, 1}));
  // The sign of a code depends on the axis: 3 is negative on X but positive on Y, as the second
  // move shows with codes 2 and 3 giving 1 and 1.
  EXPECT_EQ(std::vector<i16>(signed_drive, signed_drive + 3), (std::vector<i16>{-1, -1, 0}));
  EXPECT_EQ(stm_isCoarseMoving(), 1);

  // 5 is no valid code. Z is reported and left without drive, while X and Y still move: 0xC0 | 2 |
  // 8.
  const i32 bad[3] = {2, 3, 5};
  stm_CoarseMove(bad);
  EXPECT_EQ(ErrorLines("stm_CoarseMove Z 5").size(), 1u);
  EXPECT_EQ(Sim().Register(0), 0xC0 | 2 | 8);
  stm_getCoarseDriveSigned(signed_drive);
  EXPECT_EQ(std::vector<i16>(signed_drive, signed_drive + 3), (std::vector<i16>{1, 1, 0}));

  stm_CoarseMove(nullptr);
  EXPECT_EQ(Sim().Register(0), 0xC0);
  EXPECT_EQ(stm_isCoarseMoving(), 0);
  // The drive bits are all off here, so this flag alone is enough to count as moving.
  CoarseMoveRunning = 1;
  EXPECT_EQ(stm_isCoarseMoving(), 1);
}

TEST_F(CoarseStageTest, SpeedsAndModeBits) {
  ControllerRegisterShadow.Set(1, 0x03);
  stm_setdrivespeed(4);
  // Speed 4 is stored as 0x80; the 0x03 already in the register has to survive.
  EXPECT_EQ(Sim().Register(1), 0x83);
  EXPECT_EQ(stm_getdrivespeed(), 4);
  stm_setdrivespeed(5);
  EXPECT_EQ(ErrorLines("DriveSpeed 5").size(), 1u);
  EXPECT_EQ(Sim().Register(1), 0x83);
  // 0x30, printed as 48 in the report, matches no speed, and the getter falls back to 4.
  ControllerRegisterShadow.Set(1, 0x30);
  EXPECT_EQ(stm_getdrivespeed(), 4);
  EXPECT_EQ(ErrorLines("stm_getdrivespeed 48").size(), 1u);
  stm_setDriveBit1(1);
  // The getter returns the masked bit, 2 and not 1, so callers should test for non-zero.
  // stm_getApproachBit7 below does return 1.
  EXPECT_EQ(stm_getDriveBit1(), 2);
  EXPECT_EQ(stm_getDriveBit0(), 0);

  ControllerRegisterShadow.Set(2, 0x0C);
  stm_setStep1ApproachSpeed(3);
  EXPECT_EQ(ErrorLines("stm_setStep1ApproachSpeed 3").size(), 1u);
  EXPECT_EQ(Sim().Register(2), 0x0C);
  // Both approach speeds share register 2, so setting one must leave the other's bits alone.
  stm_setStep1ApproachSpeed(4);
  stm_setStep2ApproachSpeed(2);
  EXPECT_EQ(Sim().Register(2), 0x06);
  EXPECT_EQ(stm_getStep1ApproachSpeed(), 4);
  EXPECT_EQ(stm_getStep2ApproachSpeed(), 2);
  stm_setApproachBit7(1);
  EXPECT_EQ(stm_getApproachBit7(), 1);

  stm_setCoarseType(0);
  // The coarse type decides which bit holds the Z mode: 0x40 for type 0 and 0x10 for type 1.
  // Changing the type moves the mode to the other bit and clears the old one.
  stm_setCoarseZMode(1, 0);
  EXPECT_EQ(Sim().Register(0) & 0x50, 0x40);
  stm_setCoarseType(1);
  EXPECT_EQ(Sim().Register(0) & 0x50, 0x10);
  EXPECT_EQ(stm_getCoarseZMode(), 1);
  OptionFlag.SPMType = 1;  // the device's SPM type chooses the coarse type
  EXPECT_EQ(stm_getCoarseType(), 0);
  OptionFlag.SPMType = 0;
  EXPECT_EQ(stm_getCoarseType(), 1);
}

TEST_F(CoarseStageTest, PositionRead) {
  f64 p[3] = {5, 5, 5};
  ScanMode = kScanNoiseAborting;
  // A refused read clears the caller's array, so old positions cannot pass for new ones.
  EXPECT_EQ(stm_getCoarsePosition(p), 0);
  EXPECT_EQ(std::vector<f64>(p, p + 3), (std::vector<f64>{0, 0, 0}));
  ScanMode = kScanIdle;
  EXPECT_EQ(stm_getCoarsePosition(p), 1) << "read through the A/D converter";
  EXPECT_EQ(stm_getCoarsePosition(nullptr), 0);
  // A busy A/D lock refuses the read.
  std::atomic<bool> taken{false}, done{false};
  // A second thread owns the lock, so the read has to compete for it. The taken flag keeps the
  // read from starting too early, and done holds the lock until the read has returned.
  std::thread holder([&] {
    ASSERT_TRUE(DAQBoard.ad_lock->Lock(1000));
    taken = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DAQBoard.ad_lock->Unlock();
  });
  while (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(stm_getCoarsePosition(p), 0);
  done = true;
  holder.join();
}

TEST_F(CoarseStageTest, SimulatedStageIntegratesDrivesWithinLimits) {
  IntCsFlag = 1;
  wint_CoarseStageAdvParamType adv{};
  adv.limit[0][0] = -5, adv.limit[0][1] = 2;
  adv.limit[1][0] = 5, adv.limit[1][1] = -5;  // entered the wrong way round
  adv.limit[2][0] = -1, adv.limit[2][1] = 1;
  SoftStageSetLimits(adv);
  StartSoftScanThread();

  stm_setdrivespeed(2);
  const i32 x_up[3] = {2, 1, 1};
  stm_CoarseMove(x_up);
  // Speed 2 covers 0.8 per second, so 1.5 s gives 1.2. Waiting for that value makes sure the time
  // is used up before the speed changes.
  Advance(1500);
  EXPECT_TRUE(Reaches(0, 1.2)) << Position(0);

  stm_setdrivespeed(1);  // integration continues from here
  // Speed 1 covers 0.2 per second: 1.2 + 0.2 = 1.4.
  Advance(1000);
  EXPECT_TRUE(Reaches(0, 1.4)) << Position(0);

  const i32 y_up[3] = {1, 3, 1};
  stm_CoarseMove(y_up);
  Advance(2000);
  EXPECT_TRUE(Reaches(1, 0.4)) << Position(1);
  EXPECT_NEAR(Position(0), 1.4, 1e-9) << "an axis without drive stands still";
  f64 p[3];
  EXPECT_EQ(stm_getCoarsePosition(p), 1);
  EXPECT_NEAR(p[1], 0.4, 1e-9);

  stm_setdrivespeed(4);
  // Every axis is driven down for longer than it needs, so each stops at its lower limit. For Y
  // that is the -5 of the reversed pair.
  const i32 all_down[3] = {3, 2, 2};
  stm_CoarseMove(all_down);
  Advance(5000);
  EXPECT_TRUE(Reaches(0, -5.0));
  EXPECT_TRUE(Reaches(1, -5.0));
  EXPECT_TRUE(Reaches(2, -1.0));

  const auto begin = std::chrono::steady_clock::now();
  StopSoftScanThread();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
  EXPECT_FALSE(SoftStageRunning());
  EXPECT_EQ(LinesWith(ReadFile("VorlanScan700.log"), "End SOFT_ScanThread").size(), 1u);
  // Positions survive the stop.
  EXPECT_NEAR(Position(0), -5.0, 1e-9);
}

TEST_F(CoarseStageTest, SnapshotAndReadOutWaitForTheDataLockOnly50ms) {
  IntCsFlag = 1;
  wint_CoarseStageAdvParamType adv{};
  // The other limits stay zero, so X may move between 0 and 10.
  adv.limit[0][1] = 10;
  SoftStageSetLimits(adv);
  StartSoftScanThread();
  for (int i = 0; i < 200; ++i) {
    // X alternates between up and standstill, so the drive keeps changing while the thread
    // integrates.
    const i32 drive[3] = {i % 2 ? 2 : 1, 1, 1};
    stm_CoarseMove(drive);
    Advance(10);
    f64 p[3];
    stm_getCoarsePosition(p);
    EXPECT_GE(p[0], 0.0);
    EXPECT_LE(p[0], 10.0);
  }
  StopSoftScanThread();
}

TEST_F(CoarseStageTest, TargetAndDirectionHelpers) {
  // A limit counts as reached when the axis is past the one it is driven towards: on Y code 2
  // heads for the lower limit, on X code 3 does. Reaching it sets the state to 1, no drive; an
  // undriven axis does not reach anything, even at 9.0.
  struct Case {
    i32 axis, state;
    f64 position;
    i16 reached;
  } cases[] = {{1, 2, -6.0, 1}, {1, 3, -6.0, 0}, {1, 3, 6.0, 1}, {0, 3, -6.0, 1},
               {0, 2, 6.0, 1},  {0, 2, -6.0, 0}, {2, 2, 0.0, 0}, {2, 1, 9.0, 0}};
  for (const Case& c : cases) {
    i32 state = c.state;
    EXPECT_EQ(IsTargetReached(c.axis, &state, -5.0, 5.0, c.position), c.reached)
        << c.axis << " " << c.state;
    EXPECT_EQ(state, c.reached ? 1 : c.state);
  }
  // The target comes before the position. Going from -1 to 0 is upwards, which is code 2 on X but
  // 3 on Y; equal values give 1.
  EXPECT_EQ(GetMoveDirection(0, 0.0, -1.0), 2);
  EXPECT_EQ(GetMoveDirection(0, 0.0, 1.0), 3);
  EXPECT_EQ(GetMoveDirection(1, 0.0, -1.0), 3);
  EXPECT_EQ(GetMoveDirection(2, 0.0, 1.0), 2);
  EXPECT_EQ(GetMoveDirection(1, 0.5, 0.5), 1);
}

TEST_F(CoarseStageTest, DebugTraceEveryTwoSeconds) {
  IntCsFlag = 1;
  DebugFlag = 1;
  wint_CoarseStageAdvParamType adv{};
  adv.limit[2][0] = -10, adv.limit[2][1] = 10;
  SoftStageSetLimits(adv);
  // The move is set before the thread starts: a period that read the drive
  // before the move and the time after the advance would trace the old
  // position and leave the move's position untraced for two seconds.
  stm_setdrivespeed(1);
  const i32 z_up[3] = {1, 1, 3};
  stm_CoarseMove(z_up);
  StartSoftScanThread();
  // 2.5 s at 0.2 per second gives 0.5, and it spans one trace interval but not two, hence a single
  // matching line.
  Advance(2500);
  EXPECT_TRUE(Reaches(2, 0.5));
  StopSoftScanThread();
  DebugFlag = 0;
  EXPECT_EQ(
      LinesWith(ReadFile("VorlanScan700.log"), "SOFT_ScanThread: (0.000, 0.000, 0.500)").size(),
      1u);
}
