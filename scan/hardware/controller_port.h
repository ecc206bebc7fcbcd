// The write-only SPM controller behind the board's digital output: the word
// that carries one register write, the three-write sequence with its strobe
// in both board forms, the port lock shared with the KOLT library, the
// register shadow (the only record of what the controller holds), and the
// opening and closing of the controller.
#pragma once
#include <array>
#include <atomic>

#include "base/types.h"
#include "platform/locks.h"
#include "vorlan/scanlib_instrument.h"

// One register write: value in bits 0-7, register 0..127 in bits 8-14, the
// strobe in bit 15 (added by stm_send).
using ControllerWord = u16;
inline constexpr ControllerWord MakeControllerWord(u8 reg, u8 value) {
  return static_cast<ControllerWord>((reg * 256 + value) & 0x7FFF);
}

inline constexpr int kShadowCells = 134;  // 0..127 reach the port
inline constexpr u8 kRegUpdate = 55;      // `updatereg`: takes over 16-bit values
inline constexpr u8 kRegPowerReset = 116;
inline constexpr u8 kRegWriteMode = 123;
inline constexpr u8 kRegReadMode = 124;

// The last value sent to each register. Worker threads read the cells
// without a lock, so each cell is an atomic byte.
class ControllerRegisterShadowType {
 public:
  u8 operator[](int reg) const {
    return cells_[static_cast<std::size_t>(reg)].load(std::memory_order_relaxed);
  }
  void Set(int reg, u8 value) {
    cells_[static_cast<std::size_t>(reg)].store(value, std::memory_order_relaxed);
  }
  void Clear() {
    for (auto& c : cells_) c.store(0, std::memory_order_relaxed);
  }

 private:
  std::array<std::atomic<u8>, kShadowCells> cells_{};
};
extern ControllerRegisterShadowType ControllerRegisterShadow;

// Controller-open flag: set by stm_init when board and port work; cleared by
// stm_close, a failed start-up and a controller that does not answer the D/A
// during start-up.
extern std::atomic<i16> ControllerOpen;

// Controller words that could not be sent (the port stayed busy or the board
// refused a write) since the library loaded; a set-up that must reach the
// controller whole compares the count before and after.
extern std::atomic<u32> ControllerSendFailures;

// Register names, index = register number (stm_dumpRegisters only).
extern const char* const RegisterNameTable[132];

void stm_send(ControllerWord word);
void stm_setreg(u8 reg, u8 value);
void stm_setreg8_and_store(u8 reg, u32 value);
void stm_setreg16_and_store(u8 lo, u8 hi, u32 value);
u16 stm_getreg16(u8 lo, u8 hi);
void stm_sendUpdateReg();
void stm_sendPowerReset();
void stm_sendAccessMode(u8 selector);
// Logs shadow values with their names, three registers a line; -1 means
// the first or the last register.
void stm_dumpRegisters(const char* prefix, i16 first, i16 last);
// Opens the controller; returns the controller-open flag.
i16 stm_init();
void stm_close();

// The port lock (100 ms waits), or null while the controller is not open.
vorlan::platform::TimedLock* ControllerPortLock();
