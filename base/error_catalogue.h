// The message texts of the error catalogue that both libraries share: the C
// run-time error numbers and the general, spectrum, image, pointer-input,
// frame-grabber, lock-in, coarse-stage and graphics-board ranges. The two
// libraries know slightly different sets (scanlib adds scanning and board
// library codes, proclib a few spectrum and image codes); each lookup
// answers for the library it is built into.
#pragma once

namespace vorlan {

// The legacy run-time text of one of the 14 C run-time error numbers that
// the catalogue knows (2, 7, 8, 9, 12, 13, 17, 18, 22, 24, 28, 33, 34, 36),
// or nullptr for any other number. The numbers are the legacy ones; translate
// a Linux errno first (ErrnoCode).
const char* RuntimeErrorText(unsigned number);

// The catalogue text of a code from 0x8001 upwards as this library knows it,
// or nullptr when the code has no entry. Texts of the formatted entries are
// their patterns ("Program error - %-70s", " Error with TIGA %x", ...).
const char* GeneralErrorText(unsigned code);

}  // namespace vorlan
