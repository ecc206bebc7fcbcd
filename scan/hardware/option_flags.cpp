#include "scan/hardware/option_flags.h"

std::atomic<i16> AllInternalFlag{0};
std::atomic<i32> IntClkFlag{0};
std::atomic<i16> IntCsFlag{0};
std::atomic<i16> IntLiaFlag{0};
std::atomic<i16> IntTempFlag{0};
std::atomic<i16> IntSkpmFlag{0};
std::atomic<i16> ReverseDacsFlag{0};
std::atomic<i16> NoSpmFlag{0};
std::atomic<i16> TrigFlag{0};
std::atomic<i16> Kolt2Flag{0};
std::atomic<i16> AllClockFlag{0};
std::atomic<i16> NoCCCFlag{0};
std::atomic<i16> LMCFlag{0};
std::atomic<i16> DbgLiaFlag{0};
std::atomic<i16> KoltDbgFlag{0};
std::atomic<i16> TestStuffFlag{0};
std::atomic<i16> PspsFlag{0};
std::atomic<i16> LibraryInitialised{0};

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
