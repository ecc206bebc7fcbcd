// Lookups in the error catalogue that both libraries share (the table with
// its names is base/error_codes.h): the C run-time error numbers and the
// general, spectrum, image, pointer-input, frame-grabber, lock-in,
// coarse-stage and graphics-board ranges. Each lookup answers for the library
// it is built into.
#pragma once
#include "base/error_codes.h"

namespace vorlan {

// The legacy run-time text of one of the 14 C run-time error numbers that
// the catalogue knows (VORLAN_RUNTIME_ERRORS), or nullptr for any other number. The numbers are the
// legacy ones; translate a Linux errno first (ErrnoCode).
const char* RuntimeErrorText(unsigned number);

// The catalogue text of a code from 0x8001 upwards as this library knows it,
// or nullptr when the code has no entry. Texts of the formatted entries are
// their patterns ("Program error - %-70s", " Error with TIGA %x", ...).
const char* GeneralErrorText(unsigned code);

}  // namespace vorlan
