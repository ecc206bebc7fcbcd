#include "scan/hardware/option_flags.h"

RunOptionsState RunOptions;
std::atomic<i16> LibraryInitialised{0};

void RunOptionsState::Reset() {
  AllInternalFlag = 0;
  IntClkFlag = 0;
  IntCsFlag = 0;
  IntLiaFlag = 0;
  IntTempFlag = 0;
  IntSkpmFlag = 0;
  ReverseDacsFlag = 0;
  NoSpmFlag = 0;
  TrigFlag = 0;
  Kolt2Flag = 0;
  AllClockFlag = 0;
  NoCCCFlag = 0;
  LMCFlag = 0;
  DbgLiaFlag = 0;
  KoltDbgFlag = 0;
  TestStuffFlag = 0;
  PspsFlag = 0;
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
