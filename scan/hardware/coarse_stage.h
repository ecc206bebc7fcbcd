// The coarse stage: motor drives in X, Y and Z that the controller switches
// per axis and direction (register 0), the drive speed and drive bits
// (register 1), the coarse Z mode, the two approach speed steps (register
// 2), and the position read-out, from the position sensors through the A/D
// converter or, with the simulated stage ("/INTCS "), from the simulation.
// Direction codes of an axis: 1 stop, 2 and 3 the two directions.
#pragma once
#include <atomic>
#include <cstddef>

#include "base/types.h"

#pragma pack(push, 1)
// Device setting "Coarse Stage Advanced": the position-sensor limits (V) of
// X, Y and Z as {lower, upper} pairs, then the travel of each axis (mm).
struct wint_CoarseStageAdvParamType {
  f64 limit[3][2];
  f64 travel[3];
};
#pragma pack(pop)
static_assert(sizeof(wint_CoarseStageAdvParamType) == 72);
static_assert(offsetof(wint_CoarseStageAdvParamType, limit) == 0 &&
              offsetof(wint_CoarseStageAdvParamType, travel) == 48);

// Set by the coarse-stage exports while their move runs.
extern std::atomic<i16> CoarseMoveRunning;

// A null pointer stops every axis.
void stm_CoarseMove(const i32* codes);
void stm_getCoarseDrive(i32 codes[3]);
// -1, 0, +1 per axis from the register-0 shadow (safe on any thread).
void stm_getCoarseDriveSigned(i16 drives[3]);
i16 stm_isCoarseMoving();
// X, Y, Z volts; 1 when the positions were read.
i16 stm_getCoarsePosition(f64* positions);

void stm_setdrivespeed(i16 speed);  // 1..4
i16 stm_getdrivespeed();
// The speed 1..4 of register 1's speed field, 0 for an invalid field;
// reports nothing (the simulated stage's thread reads it).
i16 DriveSpeedOfRegister();
void stm_setDriveBit0(i16 on);
i16 stm_getDriveBit0();  // 0 or 1
void stm_setDriveBit1(i16 on);
i16 stm_getDriveBit1();  // 0 or 2

void stm_setCoarseZMode(i16 on, i16 coarse_type);
i16 stm_getCoarseZMode();
i16 stm_getCoarseType();
void stm_setCoarseType(u32 type);
void stm_setStageFlag(u32 flag);
u32 stm_getStageFlag();

void stm_setApproachBit7(i16 on);
i16 stm_getApproachBit7();
void stm_setStep1ApproachSpeed(i32 speed);  // 1, 2, 4 or 8
i32 stm_getStep1ApproachSpeed();
void stm_setStep2ApproachSpeed(i32 speed);
i32 stm_getStep2ApproachSpeed();
