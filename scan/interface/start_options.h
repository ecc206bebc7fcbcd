// The start-up option string and its twin, OptionFlagParamType: which
// option word sets which run-time flag, and the order in which the start-up
// clears, parses and merges them.
#pragma once
#include <cstddef>

#include "scan/hardware/option_flags.h"

// The upper-cased option string with its added blank: 1023 characters, the
// blank and the terminator.
inline constexpr std::size_t kOptionTextChars = 1025;

// Clears the flags that the start-up decides afresh (the option words that
// the host may leave out, and Enable_LMCSoftFC_Dlg).
void ClearStartUpOptions();

// Upper-cases a copy of the option string (at most 1023 characters) into
// `upper`, appends one blank and sets the flag of every option word found
// anywhere in it. Words that end in a blank match only as whole words, the
// others also as the start of a longer word. True when "/DBG " was given.
bool ParseStartUpOptions(const char* options, char (&upper)[kOptionTextChars]);

// Sets the flag of every non-zero entry of the host-edited record; the
// all-internal entry (7) last among the simulated devices, so it turns on
// all five whatever their own entries hold.
void MergeOptionFlagParam(const OptionFlagParamType& flags);
