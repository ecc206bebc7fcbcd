// The Z feedback loop: set-point (tunnel current in STM on the logarithmic
// DAC scale, reference voltage in AFM) on D/A channel 0, loop gain, I-gain,
// current-amplifier gain, feedback filter and the sample/hold bits in
// registers 56 to 58 and 100 to 103; the approach set-points and the
// set-point limits of the stage and AFM modes.
#pragma once
#include <atomic>

#include "base/types.h"

// Stage mode: 1 AFM, 2 STM; set by the host's feedback settings.
inline constexpr i32 kStageAFM = 1;
inline constexpr i32 kStageSTM = 2;
extern std::atomic<i32>& StageMode;

// "/PREAMP": the current-amplifier gain leaves the I-gain alone. Set by the
// start-up from its option string.
extern std::atomic<i16> PreampFlag;

// Set-point state. The STM set-point is kept as gain x current (nA); a
// controller reset sets it to -1 so that the next stm_setCurrent writes.
extern f64& STMSetpoint;
extern f64& AFMSetpoint;
extern f64 STMApproachSetpoint;
extern f64 AFMApproachSetpoint;

void stm_setHold(i16 on);  // register 57 bit 7
i16 stm_getHold();
void stm_setMainSampleHold(u32 hold);  // register 57 bit 6, 1 = hold
i16 stm_getMainSampleHold();
void stm_setSPSSampleHold(u32 hold);  // register 57 bit 5 cleared for hold

void stm_setLoopGain(u32 gain);
u32 getLoopGain();
// Gain 1, 10 or 100 to the code 1, 2 or 4, ORed with bits 3-7 of register 58.
void ConvertIG2Data(i16 gain, u8* code);
void stm_setIGain(i16 gain);
void stm_setCurrentAmpGain(u16 gain);
u16 getHAgain();  // 1, 10 or 100

f64 MaxFeedbackSetting(i32 stage, i32 afm_mode, i16 gain);
f64 MinFeedbackSetting(i32 stage, i32 afm_mode, i16 gain);
f64 stm_clampFeedbackSetting(f64 value, u16 gain);

void stm_setCurrent(f64 setpoint);  // nA in STM, V in AFM
f64 stm_getCurrent();
void stm_setApproachCurrent(f64 value);
f64 stm_getApproachCurrent();

// Feedback filter index 0..15 to its value and back.
f64 Wint2FBFilter(i32 index);
i32 FBFilter2Wint(f64 value);
void stm_setFBfile(f64 filter);
f64 stm_getFBfilter();

void stm_setMisc1Bit6(i16 on);  // clearing also puts the amplifier unit in mode 0
i16 stm_getAFMMode();
void stm_setAFMMode(i32 mode);
