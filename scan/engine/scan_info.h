// The scan information of the host's status area: the status text, the
// progress counters, the per-channel value ranges with their units and the
// spectroscopy points of the running scan (ScanInfoBlock, sent only when it
// changed), and the gauges of the first two channels (ScanStatusBlock, sent
// on every refresh).
#pragma once
#include <cstddef>

#include "base/types.h"

#pragma pack(push, 1)
struct ScanInfoBlock {
  char statusText[40];
  char frameText[40];  // "Grab frame" during a single scan
  char extraText[40];
  char spsPointText[80];
  i32 state1;  // 1
  f64 minValue[4];
  f64 maxValue[4];
  char unit[4][8];
  i32 state2;     // 3
  i32 state3;     // 3
  u16 rawMin[4];  // offset binary
  u16 rawMax[4];
  char receivedText[40];
  char processedText[40];
  char columnTitle[4][15];
};

struct ScanStatusChannel {
  i32 state;  // 3 when the channel has no source, else 1
  i16 gauge;  // -1024 .. 1023
  char unit[16];
};
struct ScanStatusBlock {
  ScanStatusChannel channel[2];
};
#pragma pack(pop)

static_assert(sizeof(ScanInfoBlock) == 464);
static_assert(offsetof(ScanInfoBlock, frameText) == 40);
static_assert(offsetof(ScanInfoBlock, extraText) == 80);
static_assert(offsetof(ScanInfoBlock, spsPointText) == 120);
static_assert(offsetof(ScanInfoBlock, state1) == 200);
static_assert(offsetof(ScanInfoBlock, minValue) == 204);
static_assert(offsetof(ScanInfoBlock, maxValue) == 236);
static_assert(offsetof(ScanInfoBlock, unit) == 268);
static_assert(offsetof(ScanInfoBlock, state2) == 300);
static_assert(offsetof(ScanInfoBlock, state3) == 304);
static_assert(offsetof(ScanInfoBlock, rawMin) == 308);
static_assert(offsetof(ScanInfoBlock, rawMax) == 316);
static_assert(offsetof(ScanInfoBlock, receivedText) == 324);
static_assert(offsetof(ScanInfoBlock, processedText) == 364);
static_assert(offsetof(ScanInfoBlock, columnTitle) == 404);
static_assert(sizeof(ScanStatusChannel) == 22);
static_assert(offsetof(ScanStatusChannel, gauge) == 4 && offsetof(ScanStatusChannel, unit) == 6);
static_assert(sizeof(ScanStatusBlock) == 44);

// what: -1 resets both blocks and forgets that the information is shown;
// 1 resets them, marks the information shown and keeps the three texts
// (status, frame and further text; null for none); 0 refreshes from the scan
// state once shown. Other values are reported (0x8003). The information
// block goes to the host only when it differs from the copy last sent, the
// status block always.
void ShowScanInfo(i32 what, const char* text1, const char* text2, const char* text3);

// Zeros, the state words and empty texts.
void ShowScanInfoDefaults(ScanInfoBlock* info, ScanStatusBlock* status);
// The value columns of the four channels and the two gauges.
void ShowScanInfoValues(ScanInfoBlock* info, ScanStatusBlock* status);

// The readings the gauges are placed between: the physical values of the two
// latest single A/D readings of a source. Unset: the gauges stay at -1024.
struct GaugeReadingLinks {
  f32 (*latest1)(i32 source, i32 gain, i32 offset, i32 reference) = nullptr;
  f32 (*latest2)(i32 source, i32 gain, i32 offset, i32 reference) = nullptr;
};
void SetGaugeReadingLinks(const GaugeReadingLinks& links);
