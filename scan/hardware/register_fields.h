// Field access on the controller register shadow for the setters: a field
// is merged into the register's shadow byte (other bits kept) and the whole
// byte is sent; getters read only the shadow.
#pragma once
#include "base/types.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/option_flags.h"

inline u8 RegisterBits(u8 reg, u8 mask) {
  return static_cast<u8>(ControllerRegisterShadow[reg] & mask);
}
inline bool RegisterBit(u8 reg, int bit) { return (ControllerRegisterShadow[reg] >> bit & 1) != 0; }

inline void SetRegisterBits(u8 reg, u8 mask, u8 value) {
  stm_setreg8_and_store(reg,
                        static_cast<u32>((ControllerRegisterShadow[reg] & ~mask) | (value & mask)));
}
inline void SetRegisterBit(u8 reg, int bit, bool on) {
  SetRegisterBits(reg, static_cast<u8>(1u << bit), on ? static_cast<u8>(1u << bit) : 0);
}

// A 16-bit value low byte first, without the update register.
inline void SetRegister16NoUpdate(u8 lo, u8 hi, u32 value) {
  stm_setreg8_and_store(lo, value & 0xFF);
  stm_setreg8_and_store(hi, value >> 8 & 0xFF);
}

// The second-generation amplifier unit ("/KOLT2" or the option record's entry).
inline bool SecondGenerationKolt() {
  return Kolt2Flag.load() != 0 || dl_GetOptionFlagParamPtr()->flag[kOptionKolt2] != 0;
}
