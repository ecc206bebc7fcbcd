/*
 * Sets and reads back the feedback loop: hold bits, loop gain, amplifier gain, set-point, filter
 * and AFM mode. Gains and filter are kept as small codes in controller registers, and the getters
 * decode those same registers. The set-point goes to D/A channel 0 after being limited for the
 * stage, the AFM mode and the amplifier gain, so these must be settled before stm_setCurrent is
 * called. StageMode selects the STM or AFM branch, and any other stage is reported as an internal
 * error.
 */
#include "scan/hardware/feedback.h"

#include <cmath>

#include "base/errors.h"
#include "base/messages.h"
#include "base/number_utils.h"
#include "base/timers.h"
#include "scan/hardware/adc_codes.h"
#include "scan/hardware/amplifier_unit.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/register_fields.h"
#include "scan/hardware/setpoint_scale.h"

// While set, stm_setCurrentAmpGain leaves the gain bits in kRegZcontIGain alone.
std::atomic<i16> PreampFlag{0};
f64 STMApproachSetpoint = 0.0;
f64 AFMApproachSetpoint = 0.0;

namespace {

// Several settings share a register, so each write must keep to its own bits. Register 56 holds
// the filter index in bits 0 to 3 and the loop gain in bits 4 to 6; register 57 holds a gain in
// bits 0 to 2 and the hold bits 5 to 7.
constexpr u8 kRegLoop = 56;
constexpr u8 kRegZcontIGain = 57;
constexpr u8 kRegChIGain = 58;
constexpr u8 kRegMisc1 = 59;
constexpr u8 kDacSetpoint = 0;

bool Verbose() { return VerboseFlag.load() != 0; }

// The D/A receives minus the code: its 16-bit two's complement.
void WriteSetpointCode(u32 code) {
  // Code 1 becomes -1, which a 16-bit board receives as 0xFFFF.
  const i32 value = -static_cast<i32>(code);
  AL_DAC_VALUE(kDacSetpoint, &value);
}

}  // namespace

void stm_setHold(i16 on) { SetRegisterBit(kRegZcontIGain, 7, on != 0); }
i16 stm_getHold() { return RegisterBit(kRegZcontIGain, 7) ? 1 : 0; }

void stm_setMainSampleHold(u32 hold) {
  if (Verbose()) TracePrintf("(MAIN) SAMPLE/HOLD: %s\n", hold ? "HOLD" : "SAMPLE");
  SetRegisterBit(kRegZcontIGain, 6, hold != 0);
}
i16 stm_getMainSampleHold() { return RegisterBit(kRegZcontIGain, 6) ? 1 : 0; }

void stm_setSPSSampleHold(u32 hold) {
  if (Verbose()) TracePrintf("(SPS) SAMPLE/HOLD: %s\n", hold ? "HOLD" : "SAMPLE");
  // This bit has the opposite sense to the main one: set means sample, cleared means hold.
  SetRegisterBit(kRegZcontIGain, 5, hold == 0);
}

// Stores the gain twice: as a three-bit step in register 56 and, times 100, as a word in registers
// 100 and 101. Gain 8 gives code 48 and word 800. Gain 3 has no step of its own, so it gives code
// 0 with word 300, and getLoopGain reads it back as 1.
void stm_setLoopGain(u32 gain) {
  u8 code;
  switch (gain) {
    case 2: code = 16; break;
    case 4: code = 32; break;
    case 8: code = 48; break;
    case 16: code = 64; break;
    case 32: code = 80; break;
    case 64: code = 96; break;
    case 100: code = 112; break;
    default: code = 0;  // 1 and anything not in the table
  }
  SetRegisterBits(kRegLoop, 0x70, code);
  // Multiplied in 64 bits so that a huge gain cannot wrap round to a small word and pass the limit
  // test.
  u64 w = static_cast<u64>(gain) * 100;
  if (w > 65535) {
    ReportError(kInternalError, "stm_setLoopGain d1=%u lg=%d", static_cast<unsigned>(w), gain);
    w = 400;
  }
  SetRegister16NoUpdate(100, 101, static_cast<u32>(w));
}

u32 getLoopGain() {
  static constexpr u32 kGain[8] = {1, 2, 4, 8, 16, 32, 64, 100};
  // Three bits give an index of 0 to 7, so the table is never overrun.
  return kGain[RegisterBits(kRegLoop, 0x70) >> 4];
}

void ConvertIG2Data(i16 gain, u8* code) {
  u8 c;
  switch (gain) {
    case 1: c = 1; break;
    case 10: c = 2; break;
    case 100: c = 4; break;
    default: ReportError(kInternalError, "ConvertIG2Data %d", 100); c = 4;
  }
  // Keeps the upper five bits of kRegChIGain, because stm_setCurrentAmpGain writes the whole
  // register. With 0xA1 in it, gain 10 gives 0xA2.
  if (code) *code = static_cast<u8>(c | RegisterBits(kRegChIGain, 0xF8));
}

void stm_setIGain(i16 gain) {
  u8 code = 0;
  ConvertIG2Data(gain, &code);
  SetRegisterBits(kRegZcontIGain, 0x07, code);
}

void stm_setCurrentAmpGain(u16 gain) {
  u8 code = 0;
  ConvertIG2Data(static_cast<i16>(gain), &code);
  stm_setreg8_and_store(kRegChIGain, code);
  if (!PreampFlag.load()) stm_setIGain(static_cast<i16>(gain));
}

// Normally a plain read, but a code other than 1, 2 or 4 makes it store gain 10 and return that,
// so this getter can write to the controller.
u16 getHAgain() {
  const u8 code = RegisterBits(kRegChIGain, 0x07);
  switch (code) {
    case 1: return 1;
    case 2: return 10;
    case 4: return 100;
    default:
      ReportError(kInternalError, "getHAgain %d", code);
      ControllerRegisterShadow.Set(
          kRegChIGain, static_cast<u8>((ControllerRegisterShadow[kRegChIGain] & 0xF8) | 2));
      stm_setCurrentAmpGain(10);
      return 10;
  }
}

f64 MaxFeedbackSetting(i32 stage, i32 afm, i16 gain) {
  if (stage == kStageAFM) {
    if (afm == 1 || afm == 16) return 10.0;
    if (afm == 2 || afm == 4 || afm == 8) return 0.0;
  } else if (stage == kStageSTM) {
    // The STM limits are the currents at codes 65534 and 1, so they move with the amplifier gain.
    return DAC2CurrentSetpoint(65534, gain);
  }
  ReportError(kInternalError, "MaxFeedbackSetting %d %d", stage, afm);
  return 10.0;
}

f64 MinFeedbackSetting(i32 stage, i32 afm, i16 gain) {
  if (stage == kStageAFM) {
    if (afm == 1 || afm == 2 || afm == 4 || afm == 8 || afm == 16) return -10.0;
  } else if (stage == kStageSTM) {
    return DAC2CurrentSetpoint(1, gain);
  }
  ReportError(kInternalError, "MinFeedbackSetting %d %d", stage, afm);
  return 0.0;
}

// In AFM mode 2 the range is -10 to 0, so 3 becomes 0 and -12 becomes -10. NaN fails both
// comparisons and ends up at the lower limit.
f64 stm_clampFeedbackSetting(f64 v, u16 gain) {
  const i32 stage = StageMode.load();
  const i32 afm = KOLTParam.GetMode();
  const f64 lo = MinFeedbackSetting(stage, afm, static_cast<i16>(gain));
  const f64 hi = MaxFeedbackSetting(stage, afm, static_cast<i16>(gain));
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  return std::isnan(v) ? lo : v;
}

void stm_setCurrent(f64 v) {
  const u16 gain = getHAgain();
  v = stm_clampFeedbackSetting(v, gain);
  const i32 stage = StageMode.load();
  if (stage == kStageSTM) {
    // Taken before CurrentSetpoint2DAC, which receives v by address. The STM set-point is kept as
    // gain times current: 2 at gain 10 is held as 20, and stm_getCurrent divides it again.
    const f64 g = gain * v;
    u32 code = 0;
    CurrentSetpoint2DAC(&v, &code);
    bool write_failed = false;
    if (std::fabs(v - STMSetpoint) > 0.001) {
      STMSetpoint = v;
      if (ControllerOpen.load()) {
        const i32 value = -static_cast<i32>(code);
        write_failed = AL_DAC_VALUE(kDacSetpoint, &value) != 0;
      }
    }
    stm_setMisc1Bit6(0);
    if (std::fabs(g - STMSetpoint) > 0.1) STMSetpoint = g;
    // A set-point the D/A did not take must not count as sent, or setting
    // the same current again would never reach the controller.
    if (write_failed) STMSetpoint = -1.0;
  } else if (stage == kStageAFM) {
    // The AFM set-point is in volts and ±10 V spans ±32767: 5 V is 5000 mV, which truncates to
    // 16383 before the conversion to offset binary.
    const f64 mv = v * 1000.0;
    stm_setMisc1Bit6(1);
    const u32 code = Signed2OffsetBinary16(static_cast<i32>(std::trunc(mv * 32767.0 / 10000.0)));
    AFMSetpoint = v;
    if (ControllerOpen.load()) WriteSetpointCode(code);
  } else {
    ReportError(kInternalError, "stm_setCurrent stagemode=%d", stage);
  }
}

f64 stm_getCurrent() {
  const i32 stage = StageMode.load();
  if (stage == kStageSTM) return FloorToMultiple(STMSetpoint / getHAgain(), 0.0001);
  if (stage == kStageAFM) return FloorToMultiple(AFMSetpoint, 0.001);
  ReportError(kInternalError, "stm_getCurrent mode=%d", stage);
  return 0.0;
}

// Only remembers the value for the current stage and writes nothing to the controller. The AFM
// value is limited to ±10000, the STM value is stored as given.
void stm_setApproachCurrent(f64 value) {
  const i32 stage = StageMode.load();
  if (stage == kStageAFM)
    AFMApproachSetpoint = value < -10000.0 ? -10000.0 : value > 10000.0 ? 10000.0 : value;
  else if (stage == kStageSTM)
    STMApproachSetpoint = value;
  else
    ReportError(kInternalError, "stm_setApproachCurrent stagemode=%d", stage);
}

f64 stm_getApproachCurrent() {
  const i32 stage = StageMode.load();
  if (stage == kStageAFM) return AFMApproachSetpoint;
  if (stage == kStageSTM) return STMApproachSetpoint;
  ReportError(kInternalError, "stm_getApproachCurrent stagemode=%d", stage);
  return 0.0;
}

namespace {
constexpr f64 kFBFilter[16] = {0.01, 0.05, 0.07, 0.1, 0.2, 0.5, 0.75, 1.0,
                               1.2,  1.4,  1.6,  1.8, 2.0, 3.0, 4.0,  5.0};
// The same steps in thousandths, for exact integer comparison; both tables must keep the same
// order and length.
constexpr i32 kFBFilterMilli[16] = {10,   50,   70,   100,  200,  500,  750,  1000,
                                    1200, 1400, 1600, 1800, 2000, 3000, 4000, 5000};
}  // namespace

f64 Wint2FBFilter(i32 index) {
  if (index < 0 || index > 15) {
    ReportError(kInternalError, "Wint2FBFilter %d", index);
    return 1.0;
  }
  return kFBFilter[index];
}

i32 FBFilter2Wint(f64 value) {
  // The small addition stops a product just below a whole number from being truncated to the one
  // beneath: 0.07 gives 70.01, then 70, which is index 2.
  const f64 n = value * 1000.0 + 0.01;
  // Shuts out NaN and values too large for an i32, whose conversion would be undefined.
  if (n > -2147483648.0 && n < 2147483647.0) {
    const i32 m = static_cast<i32>(n);
    for (i32 i = 0; i < 16; ++i)
      if (kFBFilterMilli[i] == m) return i;
  }
  ReportError(kInternalError, "FBFilter2Wint %f", value);
  return 5;
}

// Writes the table index to register 56 and the value in thousandths to registers 102 and 103. A
// filter of 0.5 gives index 5 and word 500; 0.25 is not in the table, so it is reported and gives
// index 5 with word 250.
void stm_setFBfile(f64 f) {
  SetRegisterBits(kRegLoop, 0x0F, static_cast<u8>(FBFilter2Wint(f) & 15));
  const f64 t = std::trunc(f * 1000.0);
  u32 w;
  if (t > 65535.0 || !(t >= 0.0)) {
    // Negative and non-finite values cannot be a register word either.
    ReportError(kInternalError, "stm_setFBfile d1=%u f=%lf",
                t > 0.0 && t < 4294967296.0 ? static_cast<u32>(t) : 0u, f);
    w = 1000;
  } else {
    w = static_cast<u32>(t);
  }
  SetRegister16NoUpdate(102, 103, w);
}

f64 stm_getFBfilter() { return Wint2FBFilter(RegisterBits(kRegLoop, 0x0F)); }

// Clearing the bit also puts the amplifier unit in mode 0; setting it leaves the unit's mode as it
// is.
void stm_setMisc1Bit6(i16 on) {
  SetRegisterBit(kRegMisc1, 6, on != 0);
  if (!on) KOLTParam.SetMode(0);
}

i16 stm_getAFMMode() { return KOLTParam.GetMode(); }

void stm_setAFMMode(i32 mode) {
  const i32 stage = StageMode.load();
  if (stage == kStageAFM) {
    // Mode 4 is entered by way of mode 2 with a 10 ms wait between the two. In the STM stage the
    // requested mode is ignored and the unit goes to 0.
    if (mode == 4) {
      KOLTParam.SetMode(2);
      Delay_ms(10);
    }
    KOLTParam.SetMode(static_cast<i16>(mode));
  } else if (stage == kStageSTM) {
    KOLTParam.SetMode(0);
  } else {
    ReportError(kInternalError, "stm_setAFMMode stagemode=%d", stage);
  }
  ap_KOLTDebugUpdate();
}
