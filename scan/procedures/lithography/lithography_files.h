// The vector and pulse lithography files: text files of one row per
// element, after a version line, two date lines and a commented column
// head. Vector files written by older program versions (back to 4.03) are
// read too; their rows are segments at half resolution joined by moves.
#pragma once
#include "vorlan/scanlib_lithography.h"

// Writers: false when the file was written whole (through a temporary file,
// so a failure leaves the old file as it was), true when it failed.
bool WriteVecLithographFile(const char* path, const wint_VectorDataType* first);
bool WritePulseLithographFile(const char* path, const wint_PulseDataType* first);

// Readers fill the list from the job's current element, which must be
// followed by its end element: the first row fills the current element,
// further rows are new elements before the end element, and with two rows
// or more the end element takes the last row. False when read; true when
// the file could not be read, a row was refused (its message shown;
// elements made before it stay) or the file held no row (the list is left
// as it was).
bool ReadVecLithographFile(const char* path, wint_VectorLithographDataType* job);
bool ReadPulseLithographFile(const char* path, wint_PulseLithographDataType* job);
