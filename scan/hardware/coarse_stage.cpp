/*
 * Switches the coarse stage through bit fields of controller registers 0 to 2 and reads its
 * position. Register setters merge new bits into the shadow and send the result through
 * stm_setreg8_and_store; register getters decode that shadow, since the controller cannot be read
 * back. With the simulated stage, drive and speed changes are bracketed by snapshots. Positions
 * take another path, under the board's A/D lock, from three converter channels or the simulation.
 */
#include "scan/hardware/coarse_stage.h"

#include "base/errors.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_mode.h"
#include "scan/hardware/sim_coarse_stage.h"

std::atomic<i16> CoarseMoveRunning{0};

namespace {

constexpr u8 kRegDrive = 0, kRegSpeed = 1, kRegApproach = 2;

i16 g_coarse_z_mode = 0;
i16 g_coarse_type = 1;
u32 g_stage_flag = 0;

bool SimulatedStage() { return IntCsFlag.load() != 0; }
bool Offline() { return AllInternalFlag.load() != 0; }

// Replaces only the masked bits and takes the rest from the shadow, so settings that share a
// register do not disturb one another: shadow 0x81 with mask 0xF0 and value 0x20 gives 0x21.
void SetBits(u8 reg, u8 mask, u8 value) {
  stm_setreg8_and_store(reg,
                        static_cast<u32>((ControllerRegisterShadow[reg] & ~mask) | (value & mask)));
}

// Register-0 field of each axis: {bits for code 2, bits for code 3}.
constexpr u8 kDriveBits[3][2] = {{2, 1}, {4, 8}, {16, 32}};
const char* const kMoveErrors[3] = {"stm_CoarseMove X %d", "stm_CoarseMove Y %d",
                                    "stm_CoarseMove Z %d"};

// Approach speeds 1, 2, 4, 8 as a two-bit code; -1 for another speed.
i32 ApproachCode(i32 speed) {
  switch (speed) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
  }
}

}  // namespace

void stm_CoarseMove(const i32* codes) {
  u8 drive = 0;
  if (codes) {
    for (int axis = 0; axis < 3; ++axis) {
      switch (codes[axis]) {
        case 1: break;
        case 2: drive |= kDriveBits[axis][0]; break;
        case 3: drive |= kDriveBits[axis][1]; break;
        // An unknown code sets no bit, so that axis stops while the others still take their codes.
        default: ReportError(kInternalError, kMoveErrors[axis], codes[axis]);
      }
    }
  }
  // The simulation integrates from the moment of the change. Its thread
  // reads the drives live, so a snapshot is also taken before the write: a
  // pass between the write and the second snapshot then starts from where
  // the stage stood, not from the start of the previous move.
  if (SimulatedStage()) SoftStageSnapshot();
  // All six drive bits are rewritten, so an axis that should keep moving must be passed its
  // present code. Bits 6 and 7 come from the shadow, which keeps the coarse Z bit 0x40 across
  // moves.
  stm_setreg8_and_store(kRegDrive,
                        static_cast<u32>(drive | (ControllerRegisterShadow[kRegDrive] & 0xC0)));
  if (SimulatedStage()) SoftStageSnapshot();
}

void stm_getCoarseDrive(i32 codes[3]) {
  const u8 reg = ControllerRegisterShadow[kRegDrive];
  for (int axis = 0; axis < 3; ++axis) {
    const u8 field = reg & (kDriveBits[axis][0] | kDriveBits[axis][1]);
    codes[axis] = field == kDriveBits[axis][0] ? 2 : field == kDriveBits[axis][1] ? 3 : 1;
  }
}

void stm_getCoarseDriveSigned(i16 drives[3]) {
  const u8 reg = ControllerRegisterShadow[kRegDrive];
  for (int axis = 0; axis < 3; ++axis) {
    // The sign follows the position of the bit in its pair, not the direction code: code 2 is
    // value 2 in X (field 2, +1) but value 4 in Y (field 1, -1).
    const int field = reg >> (2 * axis) & 3;
    drives[axis] = field == 1 ? -1 : field == 2 ? 1 : 0;
  }
}

i16 stm_isCoarseMoving() {
  i16 d[3];
  stm_getCoarseDriveSigned(d);
  return d[0] || d[1] || d[2] || CoarseMoveRunning.load() ? 1 : 0;
}

i16 stm_getCoarsePosition(f64* positions) {
  OwnedLock* lock = DAQBoard.ad_lock.get();
  // If the lock cannot be had, the caller's array is left untouched.
  if (!Offline() && (!lock || !lock->Lock(100))) return 0;
  i16 read = 0;
  if (positions) {
    // These zeros remain when a scan, the oscilloscope or a noise abort bars the reading; only the
    // return value 0 tells them from a stage at 0 V.
    positions[0] = positions[1] = positions[2] = 0.0;
    if (!stm_isScanning() && !LinkedOscilloscopeAcquiring() &&
        ScanMode.load() != kScanNoiseAborting) {
      if (SimulatedStage()) {
        SoftStageGetPositions(positions);
      } else {
        static constexpr i32 kSources[3] = {8192, 16384, 32768};
        for (int axis = 0; axis < 3; ++axis) {
          const i32 channel = CADCChannel::Source2Channel(kSources[axis]);
          i32 value = 0;
          AL_ADC_VALUE(static_cast<u16>(channel), 1, &value);
          positions[axis] = -ADC2Volts(static_cast<u32>(value), 1, 0);
        }
      }
      read = 1;
    }
  }
  if (!Offline()) lock->Unlock();
  return read;
}

void stm_setdrivespeed(i16 speed) {
  if (SimulatedStage()) SoftStageSnapshot();  // as in stm_CoarseMove
  // The speed is one bit of the upper four: 1 gives 16, 2 gives 32, 4 gives 128. Another speed is
  // reported and the register field stays as it was.
  if (speed >= 1 && speed <= 4)
    SetBits(kRegSpeed, 0xF0, static_cast<u8>(8 << speed));
  else
    ReportError(kInternalError, "DriveSpeed %d", speed);
  if (SimulatedStage()) SoftStageSnapshot();
}

i16 DriveSpeedOfRegister() {
  switch (ControllerRegisterShadow[kRegSpeed] & 0xF0) {
    case 16: return 1;
    case 32: return 2;
    case 64: return 3;
    case 128: return 4;
    default: return 0;
  }
}

i16 stm_getdrivespeed() {
  const i16 speed = DriveSpeedOfRegister();
  if (speed) return speed;
  ReportError(kInternalError, "stm_getdrivespeed %d", ControllerRegisterShadow[kRegSpeed] & 0xF0);
  return 4;
}

void stm_setDriveBit0(i16 on) { SetBits(kRegSpeed, 1, on ? 1 : 0); }
i16 stm_getDriveBit0() { return ControllerRegisterShadow[kRegSpeed] & 1; }
void stm_setDriveBit1(i16 on) { SetBits(kRegSpeed, 2, on ? 2 : 0); }
i16 stm_getDriveBit1() { return ControllerRegisterShadow[kRegSpeed] & 2; }

void stm_setCoarseZMode(i16 on, i16 coarse_type) {
  const u8 bit = coarse_type == 0 ? 0x40 : 0x10;
  SetBits(kRegDrive, bit, on ? bit : 0);
  g_coarse_z_mode = on;
}

i16 stm_getCoarseZMode() { return g_coarse_z_mode; }

i16 stm_getCoarseType() {
  // The option decides the type, and the call also overwrites the cached value that
  // stm_setCoarseType compares with.
  g_coarse_type = OptionFlag.SPMType == 1 ? 0 : 1;
  return g_coarse_type;
}

void stm_setCoarseType(u32 type) {
  const i16 t = static_cast<i16>(type);
  if (g_coarse_z_mode && t != g_coarse_type) {
    // Moves an active mode to the new type's bit. The old bit must be cleared under the old type,
    // so this comes before g_coarse_type changes.
    stm_setCoarseZMode(0, g_coarse_type);
    stm_setCoarseZMode(1, t);
  }
  g_coarse_type = t;
}

void stm_setStageFlag(u32 flag) { g_stage_flag = flag; }
u32 stm_getStageFlag() { return g_stage_flag; }

void stm_setApproachBit7(i16 on) { SetBits(kRegApproach, 0x80, on ? 0x80 : 0); }
i16 stm_getApproachBit7() { return ControllerRegisterShadow[kRegApproach] >> 7 & 1; }

void stm_setStep1ApproachSpeed(i32 speed) {
  i32 code = ApproachCode(speed);
  if (code < 0) {
    ReportError(kInternalError, "stm_setStep1ApproachSpeed %d", speed);
    // An unknown speed is still sent, as code 0, which means speed 1.
    code = 0;
  }
  SetBits(kRegApproach, 0x03, static_cast<u8>(code));
}

i32 stm_getStep1ApproachSpeed() { return 1 << (ControllerRegisterShadow[kRegApproach] & 3); }

void stm_setStep2ApproachSpeed(i32 speed) {
  i32 code = ApproachCode(speed);
  if (code < 0) {
    ReportError(kInternalError, "stm_setStep2ApproachSpeed %d", speed);
    code = 0;
  }
  // Step 2 sits two bits above step 1: speed 4 is code 2, stored as 0x08, and the getter shifts it
  // back to 1 << 2 = 4.
  SetBits(kRegApproach, 0x0C, static_cast<u8>(code << 2));
}

i32 stm_getStep2ApproachSpeed() { return 1 << (ControllerRegisterShadow[kRegApproach] >> 2 & 3); }
