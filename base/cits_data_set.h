// The spectroscopy-mapping ("CITS") data set: for one scanned area one image
// per bias voltage, so that every pixel carries a spectrum. A set hangs on
// an ordinary image item (mappingSetData). One block holds the fixed part
// followed by ImageCount image records; each record owns its pixel plane
// (SizeX x SizeY 16-bit values, row-major) through the handle at its end.
#pragma once
#include <cstddef>

#include "base/memory.h"
#include "base/types.h"

struct ImageHeaderType;

#pragma pack(push, 1)
// How the set is shown as a montage (250 bytes; also kept as the default
// montage setting "SPS Mapping Display").
struct CITSDisplayParamType {
  u16 Flags;  // bit 0 topography first, bit 1 voltage labels, bit 2 small labels
  i16 Count;  // tiles in the montage
  u8 DifferenceMode;
  u8 unused5[16];
  u8 MontageMode;
  i16 ImageList[64];  // montage mode 4; -1 is an empty entry
  u8 unused150[100];
};

// One voltage image. The first 165 bytes are its stored form; the plane's
// handle lives only in memory.
struct CITSImageRecordType {
  i16 AdcLow;   // ADC count of a stored 0
  i16 AdcHigh;  // ADC count of a stored 65535
  u8 LegacyKind;
  i16 AdcOffset;  // mV
  u16 AdcGain;
  i32 AmpGain;
  f32 Voltage;
  f32 DataMin;  // physical value of a stored 0
  f32 DataMax;  // physical value of a stored 65535
  char Title[40];
  u32 DataSource;
  u8 unused69[96];
  MemHandleType Plane;
};

// The fixed part; the records follow at kCITSHeaderBytes.
struct CITSHeaderType {
  i16 Revision;
  i16 ImageCount;
  i16 SizeX;
  i16 SizeY;
  i16 CurrentImage;
  CITSDisplayParamType Display;
  u8 Reserved[128];
  u32 Serial;  // drawn from the item identifier counter
};
#pragma pack(pop)

static_assert(sizeof(CITSDisplayParamType) == 250);
static_assert(offsetof(CITSDisplayParamType, Count) == 2);
static_assert(offsetof(CITSDisplayParamType, DifferenceMode) == 4);
static_assert(offsetof(CITSDisplayParamType, unused5) == 5);
static_assert(offsetof(CITSDisplayParamType, MontageMode) == 21);
static_assert(offsetof(CITSDisplayParamType, ImageList) == 22);
static_assert(offsetof(CITSDisplayParamType, unused150) == 150);

static_assert(offsetof(CITSImageRecordType, AdcHigh) == 2);
static_assert(offsetof(CITSImageRecordType, LegacyKind) == 4);
static_assert(offsetof(CITSImageRecordType, AdcOffset) == 5);
static_assert(offsetof(CITSImageRecordType, AdcGain) == 7);
static_assert(offsetof(CITSImageRecordType, AmpGain) == 9);
static_assert(offsetof(CITSImageRecordType, Voltage) == 13);
static_assert(offsetof(CITSImageRecordType, DataMin) == 17);
static_assert(offsetof(CITSImageRecordType, DataMax) == 21);
static_assert(offsetof(CITSImageRecordType, Title) == 25);
static_assert(offsetof(CITSImageRecordType, DataSource) == 65);
static_assert(offsetof(CITSImageRecordType, unused69) == 69);
static_assert(offsetof(CITSImageRecordType, Plane) == 165);
static_assert(sizeof(CITSImageRecordType) == 165 + sizeof(MemHandleType));

static_assert(offsetof(CITSHeaderType, ImageCount) == 2);
static_assert(offsetof(CITSHeaderType, SizeX) == 4);
static_assert(offsetof(CITSHeaderType, SizeY) == 6);
static_assert(offsetof(CITSHeaderType, CurrentImage) == 8);
static_assert(offsetof(CITSHeaderType, Display) == 10);
static_assert(offsetof(CITSHeaderType, Reserved) == 260);
static_assert(offsetof(CITSHeaderType, Serial) == 388);
static_assert(sizeof(CITSHeaderType) == 392);

inline constexpr std::size_t kCITSHeaderBytes = sizeof(CITSHeaderType);
inline constexpr std::size_t kCITSRecordBytes = sizeof(CITSImageRecordType);
inline constexpr std::size_t kCITSStoredRecordBytes = offsetof(CITSImageRecordType, Plane);
inline constexpr i32 kCITSRevision = 700;
inline constexpr i32 kCITSMaxImages = 4096;

// Record i of the set (not checked against ImageCount).
inline CITSImageRecordType* CITSRecord(CITSHeaderType* set, int i) {
  return reinterpret_cast<CITSImageRecordType*>(reinterpret_cast<u8*>(set) + kCITSHeaderBytes +
                                                static_cast<std::size_t>(i) * kCITSRecordBytes);
}
inline const CITSImageRecordType* CITSRecord(const CITSHeaderType* set, int i) {
  return CITSRecord(const_cast<CITSHeaderType*>(set), i);
}

// The built-in default montage setting ("SPS Mapping Display"): topography
// and labels, 16 tiles spread over the set, an empty list.
CITSDisplayParamType DefaultCITSDisplayParamRecord();

// A new block of `images` records with the defaults and its Serial, without
// planes; null when images is outside 1..4096 (0x8003) or memory fails
// (0x8001).
CITSHeaderType* GetCITSHeader(i32 images, i32 nx, i32 ny);
// GetCITSHeader and one plane per image; all or nothing.
CITSHeaderType* AllocateCITSDataSet(i32 images, i32 nx, i32 ny);
// Frees every plane and the block.
void DeallocateCITSDataSet(CITSHeaderType* set);
// Frees the block alone.
void FreeCITSHeader(CITSHeaderType* block);
// Every image item that points at `from` points at `to` afterwards.
void ReplaceCITSReferences(CITSHeaderType* from, CITSHeaderType* to);
// First value of row `row` of image `image`; null for a null set or an image
// index outside 0..4095 (0x8003).
u16* GetCITSImagePtr(CITSHeaderType* set, i32 image, i32 row);
void GetCITSDataRange(const CITSHeaderType* set, f32* low, f32* high);
void GetCITSVoltageRange(const CITSHeaderType* set, f32* low, f32* high);
// The image whose voltage is nearest (the lowest index of equally near ones).
i32 GetNearestCITSVoltage(f32 voltage, const CITSHeaderType* set);
// Orders the records by voltage (stable); 1 done.
i32 SortCITSDataSet(CITSHeaderType* set, bool ascending);
// The image a montage slot shows by the display parameters: -1 the
// topography, kCITSEmptySlot an empty slot; otherwise an index 0..images-1
// (1..images-1 in the difference modes, which need a predecessor).
inline constexpr i32 kCITSEmptySlot = -32768;
i32 GetCITSDisplayImageIndex(i32 slot, i32 images, const CITSDisplayParamType& display);
// Physical value of a stored value of the record's plane.
f32 CITSData2Current(const CITSImageRecordType* record, u16 stored);
// True when the spectra of the image's set run over voltage.
bool IsVoltageAxisData(const ImageHeaderType* image);
const char* GetCITSAxisUnitStr(const ImageHeaderType* image);
