// A damaged "STM Parameters" block whose bias values lie far beyond any
// register (1.2e106 V was seen) or are not numbers: applying it saturates the
// millivolt conversion instead of overflowing it, NaN gives 0, and the bias
// register keeps a code the controller can take.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "controller_settings_support.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/settings_store.h"
#include "scan/interface/settings_exports.h"
#include "scan/interface/software_configuration.h"

namespace {

constexpr f64 kNaN = std::numeric_limits<f64>::quiet_NaN();
constexpr i32 kMax = std::numeric_limits<i32>::max();
constexpr i32 kMin = std::numeric_limits<i32>::min();
constexpr int kBiasLo = 8, kBiasHi = 9;  // the sample-bias register pair

// The scan rotation's sine and cosine registers.
std::vector<int> RotationRegs() {
  std::vector<int> regs;
  for (int reg = 118; reg <= 121; ++reg)
    regs.push_back(vorlan::platform::SimControllerInstance().Register(reg));
  return regs;
}

class SPMConditionRegression : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    dl_UserID("Admin");
  }
};

TEST_F(SPMConditionRegression, BiasValuesBeyondEveryRegisterSaturate) {
  struct Case {
    f64 volts;
    i32 mv;
  };
  const Case cases[] = {
      {1.2e106, kMax}, {-1.2e106, kMin}, {kNaN, 0}, {3.0e6, kMax}, {-3.0e6, kMin}, {-0.25, -250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volts);
    CaptureSPMCondition();
    SPMCondition condition = qvSTM;
    condition.tipBias = c.volts;
    condition.bias2 = c.volts;
    ApplySPMCondition(&condition);
    EXPECT_EQ(stm_getTipBias(), c.mv);
    EXPECT_EQ(stm_getBias2(), c.mv);
  }
}

TEST_F(SPMConditionRegression, DamagedStoredBlockLeavesAUsableBiasRegister) {
  StoreSoftwareConfiguration();
  stm_setbias_check(1000);
  const int good_code = Reg16(kBiasLo, kBiasHi);

  SPMCondition stored = qvSTM;
  stored.bias = 1.2e106;
  stored.backBias = -1.2e106;
  stored.bias2 = kNaN;
  stored.tipBias = 1.2e106;
  SaveSettingStruct(0, "STM Parameters", &stored, sizeof stored);

  RetrieveSoftwareConfiguration();
  EXPECT_EQ(stm_getTipBias(), kMax);
  EXPECT_EQ(stm_getBias2(), 0);
  // The out-of-range bias is refused with the catalogue error and the
  // register gets the mid-scale code, not a wrapped value.
  EXPECT_EQ(Reg16(kBiasLo, kBiasHi), 16384);
  EXPECT_NE(good_code, 16384);
  EXPECT_GE(LinesWith(ReadFile("VorlanScan700.log"), "ERROR : ").size(), 1u);
}

// A stored scan angle that is not a number (found by fuzzing) reached the
// rotation tables' index and the registers through the clamp; it counts as
// 0 degrees.
TEST_F(SPMConditionRegression, StoredScanAngleThatIsNotANumberCountsAsZero) {
  StoreSoftwareConfiguration();
  stm_setScanAngle(0.0);
  const std::vector<int> level = RotationRegs();
  stm_setScanAngle(30.0);

  SPMCondition stored = qvSTM;
  stored.scanAngle = kNaN;
  SaveSettingStruct(0, "STM Parameters", &stored, sizeof stored);
  RetrieveSoftwareConfiguration();
  EXPECT_EQ(stm_getScanAngle(), 0);
  EXPECT_EQ(RotationRegs(), level);
}

}  // namespace
