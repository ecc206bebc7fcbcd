#include "scan/hardware/option_flags.h"

#include <memory>

RunOptionsState RunOptions;
std::atomic<i16> LibraryInitialised{0};

// A fresh record in place: no flag can be left out, and the references
// bound to the flags keep naming them (same complete object, same type).
void RunOptionsState::Reset() {
  std::destroy_at(this);
  std::construct_at(this);
}

namespace {
OptionFlagParamType g_option_flags{};
std::atomic<SettingBlockWriter> g_writer{nullptr};
}  // namespace

OptionFlagParamType* dl_GetOptionFlagParamPtr() { return &g_option_flags; }

i16 dl_CheckOptionFlagParam(OptionFlagParamType* flags) {
  if (!flags || !flags->flag[kOptionAllInternal]) return 1;
  for (int i = kOptionFirstInternal; i <= kOptionLastInternal; ++i) flags->flag[i] = 0;
  return 0;
}

void dl_SaveOptionFlagParam() {
  dl_CheckOptionFlagParam(&g_option_flags);
  if (const SettingBlockWriter write = g_writer.load())
    write("UserOptionFlag", &g_option_flags, sizeof g_option_flags);
}

void SetOptionFlagWriter(SettingBlockWriter writer) { g_writer.store(writer); }

void SetAllInternalForRun() {
  AllInternalFlag = 1;
  IntClkFlag = 1;
  IntCsFlag = 1;
  IntLiaFlag = 1;
  IntTempFlag = 1;
  IntSkpmFlag = 1;
}
