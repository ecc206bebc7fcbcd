// The controller's acquisition: the acquisition mode (raster, inputs,
// spectroscopy) with its register patterns, the sampling clock (a clock
// code of the live clock table), the pixel-number code a clock allows, the
// spectroscopy mode bits, the A/D filter select and the scan filter.
// Registers 2 (bit 6), 49, 50, 51 (bits 2-3, 6-7), 52 (bits 0-2, 7) and 53
// (bits 0-1).
#pragma once
#include <atomic>

#include "base/types.h"

// The current acquisition mode (the scan engine's mode numbers) and clock
// index into ScanClockTable.
extern std::atomic<u32>& AcqMode;
extern std::atomic<u8>& ClockIndex;

void setAcqMode(u32 mode);
u32 stm_getAcqMode();
void setSpecMode(u32 spec_mode);
void setClock(u8 clock_index, u8 update_scan_area);
u8 stm_getClockIndex();
// Samples per point that a clock allows for a mode, -1 when none.
i32 stm_get_pix_no(i32 clock_index, i32 mode);
i16 stm_pixNoChanged(i32 mode, i32 clock_index);
void stm_setpixelno(i32 mode);
// Clock type (1, 2, 4 ... 32768) of an entry, searching upwards.
i32 Index2ClockTypeNearest(i32 clock_index);
i32 ClockType2Index(i32 clock_type);
void stm_setADFilterSelect(u8 selector);  // 0..3
u8 stm_getADFilterSelect();
void stm_setScanFilter(i32 filter);  // 1, 2, 4 or 8
i32 stm_getScanFilter();
