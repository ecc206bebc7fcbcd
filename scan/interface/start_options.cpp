/*
 * Turns the start-up string and the host's option record into run-time flags, both through one
 * table that pairs a word with its record entry and its flag. Parsing and merging only switch
 * flags on, so clearing has to come first, and a flag ends up on when either source asks for it.
 */
#include "scan/interface/start_options.h"

#include <cctype>
#include <cstring>

#include "base/messages.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"

namespace {

// A word with entry -1 can be given only in the string; the merge has to skip it, since -1 would
// index before the record's array.
struct OptionWord {
  const char* word;
  int entry;  // OptionFlagParamType entry, -1 none
  std::atomic<i16>* flag;
};

// IntClkFlag is 32 bits wide and is handled beside the table.
const OptionWord kOptionWords[] = {
    {"/NOCCC ", 0, &NoCCCFlag},
    {"/LMC", 1, &LMCFlag},
    {"/KOLT2", 6, &Kolt2Flag},
    {"/INTCS ", 9, &IntCsFlag},
    {"/INTLIA ", 10, &IntLiaFlag},
    {"/INTTEMP", 11, &IntTempFlag},
    {"/INTSKPM", 12, &IntSkpmFlag},
    {"/DBG ", 13, &DebugFlag},
    {"/MORE ", 14, &VerboseFlag},
    {"/DBGLIA ", 15, &DbgLiaFlag},
    {"/KOLTDBG", 16, &KoltDbgFlag},
    {"/TESTSTUFF ", 17, &TestStuffFlag},
    {"/REVERSE_DACS ", -1, &ReverseDacsFlag},
    {"/NOSPM ", -1, &NoSpmFlag},
    {"/TRIG ", -1, &TrigFlag},
    {"/PSPS", -1, &PspsFlag},
    {"/PREAMP", -1, &PreampFlag},
    {"/ALLCLOCK", -1, &AllClockFlag},
};
constexpr const char* kIntClkWord = "/INTCLK ";
constexpr int kIntClkEntry = 8;

}  // namespace

void ClearStartUpOptions() {
  for (auto* flag :
       {&VerboseFlag, &DbgLiaFlag, &IntLiaFlag, &IntCsFlag, &ReverseDacsFlag, &TestStuffFlag,
        &NoSpmFlag, &TrigFlag, &PspsFlag, &AllClockFlag, &Kolt2Flag, &KoltDbgFlag, &DebugFlag})
    *flag = 0;
  IntClkFlag = 0;
  SPMType1Flag = 0;
  Enable_LMCSoftFC_Dlg = 0;
}

bool ParseStartUpOptions(const char* options, char (&upper)[kOptionTextChars]) {
  std::size_t n = 0;
  if (options)
    for (; n < kOptionTextChars - 2 && options[n]; ++n)
      upper[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(options[n])));
  // The loop ends at index 1023 at the latest, which leaves 1023 for the blank and 1024 for the
  // terminator. The blank lets a last word match: "/dbg" becomes "/DBG ".
  upper[n++] = ' ';
  upper[n] = '\0';
  for (const OptionWord& o : kOptionWords)
    if (std::strstr(upper, o.word)) *o.flag = 1;
  if (std::strstr(upper, kIntClkWord)) IntClkFlag = 1;
  return std::strstr(upper, "/DBG ") != nullptr;
}

void MergeOptionFlagParam(const OptionFlagParamType& flags) {
  for (const OptionWord& o : kOptionWords)
    if (o.entry >= 0 && flags.flag[o.entry]) *o.flag = 1;
  if (flags.flag[kIntClkEntry]) IntClkFlag = 1;
  if (flags.flag[kOptionAllInternal]) SetAllInternalForRun();
}
