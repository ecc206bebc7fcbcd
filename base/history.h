// The processing history of a data item: the codes of the processing steps
// that made it, oldest first, as a zero-terminated byte string in the header
// (at most 49 codes; the oldest is dropped), and the table of their names.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

inline constexpr int kMaxHistoryCodes = 49;
inline constexpr int kImProcNames = 122;

// Process names: entry c - 1 names code c; the last entry stands for any code
// outside the table.
extern const char* const IM_PSTR[kImProcNames];

void AddImProc2List(ImageHeaderType* im, u8 code);
bool SeeIfProcessDone(const ImageHeaderType* im, u8 code);
// The name of code index + 1; "Img Proc Str Error" outside 0..121.
const char* GetImProcName(int index);
// Start-up check of the name table (proclib only).
void CheckImProcTable();
