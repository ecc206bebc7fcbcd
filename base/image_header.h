// The data-item record: one image or spectrum. Its first 6090 bytes are the
// header stored unchanged in image files, spectrum files and the reference
// spectra inside image files, so every offset below is a file format. The
// tail after them exists only in memory: group and item identifiers, the data
// blocks, the list links and the real pointers of the attachments.
//
// The four attachment fields inside the stored bytes (fftData, mappingSet,
// SPSRefDataPtr, LMCThresholdHitDataPtr) stay 32-bit and hold 0 or 1: on file
// a non-zero value says that the section follows the pixels. The pointers
// themselves live in the tail; the Set... helpers below keep both in step.
// A header just read from a file may carry a 1 with no block behind it until
// the section reader attaches one, so code asks the tail pointer, never the
// stored word, whether an attachment is there.
#pragma once
#include <cstddef>

#include "base/dos_types.h"
#include "base/types.h"

struct MemHandleType;   // memory layer
struct CITSHeaderType;  // spectroscopy-mapping data set

#pragma pack(push, 1)
// Aligned so that the tail's pointers lie on their natural boundaries.
struct alignas(8) ImageHeaderType {
  // Identification, montage, size and scaling.
  i16 RevNo;
  u8 reserved2[26];  // older revisions kept the file path here
  f32 montageShiftX;
  f32 montageShiftY;
  i16 montageCols;
  i16 montageRows;
  u32 montageOrder;
  i16 montageImageNo;
  u32 montageSetId;
  u8 montageFlag;
  u8 reserved51[31];
  i16 nx;
  i16 ny;
  f32 scanSizeX;
  f32 scanSizeY;
  f32 dataAtRaw0;
  f32 dataAtRaw65535;
  u16 adcRawAtData0;
  u16 adcRawAtData65535;
  f32 reserved106;
  char title[40];
  char comment[5][40];
  u8 history[50];  // process codes, oldest first, zero-terminated
  i16 scanParamsValid;
  f32 biasVoltage;
  f32 setPoint;
  u8 reserved410;
  u8 imtype;
  DosDateType createdDate;
  DosDateType savedDate;
  DosTimeType createdTime;
  DosTimeType savedTime;

  // Display table, data attachments, scan parameters.
  u8 lut[256];
  u32 fftData;  // 0/1: FFT data attached (block in fftHandle)
  u16 displayOption;
  u8 legacy692[8];
  u8 packing;
  u8 bitsPerPixel;
  u32 mappingSet;  // 0/1: mapping data set attached (set in mappingSetData)
  f32 biasVoltage2;
  i16 stsPointX;
  i16 stsPointY;
  u8 selX[10];
  u8 selY[10];
  f32 reserved734;
  u32 reserved738;
  f32 legacyScale742;
  u32 legacyOffset746;
  f32 legacyScale750;
  u32 legacyOffset754;
  f32 scannerCalib;
  u8 reserved762[16];
  f32 setPoint2;
  i16 spmType;
  f32 clockPeriod;
  f32 scanAngle;
  f32 feedbackFilter;
  f32 zFilter;
  f32 preampFilter;
  f32 preampGain;
  i16 loopGain;
  f32 offsetX;
  f32 offsetY;
  f32 adc1Gain;
  f32 adc1Offset;
  f32 dataAdcGain;
  f32 dataAdcOffset;
  f32 backBias;
  u32 mode;
  i16 legacySourceBit842;
  u32 legacyMoreData844;
  char path[260];
  u8 legacyOsc1108[22];  // u16 at 1128: the controller's scan filter
  u32 afmMode;
  u8 legacyOsc1134[12];  // u32 at 1134, controller switch bits at 1138..1144
  u32 acqSetting1146;
  u32 scanModeWord;
  u32 adcSourceBit;
  u16 legacyOsc1158;
  u32 mappingMode;
  u8 legacyOsc1164[52];
  i32 biasTarget;
  u8 reserved1220[6];

  // Colour table, identity and display settings.
  u8 colourRed[256];
  u8 colourGreen[256];
  u8 colourBlue[256];
  i32 SubRevNo;
  u32 kind;
  u32 source;
  u32 DisplayMode;
  u64 acqStart;  // FILETIME, local time
  u64 acqEnd;    // FILETIME, local time
  u8 profileSettings[254];
  u8 view3D[446];

  // Acquisition identity, attachments, lock-in and temperature.
  f32 contrast;
  f32 brightness;
  i16 acqRevNo;
  u32 acqSubRevNo;
  i16 areaX0;
  i16 areaX1;
  i16 areaY0;
  i16 areaY1;
  u32 planeSourceBit;
  i32 adcOffsetCode;
  u16 adcGainCode;
  u16 ampGain;
  f32 gamma;
  i16 nSPSRefData;
  u32 SPSRefDataPtr;  // 0/1: reference spectra attached (chain in spsRefData)
  i16 routeEndX;
  i16 routeEndY;
  i16 scanDirection;
  u16 scanEngineFlag2776;
  i16 lockInModel;
  i16 lockInValid;
  u8 reserved2782[4];
  f64 lockInSensitivity;
  f64 lockInTimeConstant;
  f64 lockInPhase;
  f64 modulationFrequency;
  f64 modulationAmplitude;
  u32 lockInOutput;
  u8 reserved2830[22];
  i16 lockInHarmonic;
  u8 reserved2854[56];
  u32 reserved2910;
  i16 tempValid;
  i16 holderType;
  i16 tempUnit;
  i16 tempControlStop;
  f32 pidP;
  u32 pidI;
  u32 pidD;
  f32 tempOffset;
  f32 tempSpecimen;
  f32 tempTarget;

  // AFM signal, calibration, oscillator, curve fit, LMC.
  u16 afmSignalValid;
  f64 afmConversion;
  f64 cantileverAmplitude;
  f64 standardSignal;
  u8 twistForceFlag1;
  u8 twistForceFlag2;
  f64 calib0;
  f64 calib1;
  f64 calib2;
  f64 calib3;
  f64 calib4;
  u32 lmSubMode;
  f64 lmFrequency;
  f64 lmAmplitude;
  f32 cantileverPeakFreq;
  f32 cantileverQ;
  u16 oscValid;
  i16 cantileverSwitch;
  i16 externalOsc;
  i16 oscSetting3048;
  i16 rmsDcOutput;
  i16 rmsFilterHigh;
  f64 oscFrequency;
  f64 oscAmplitude;
  f64 phaseShift;
  i16 phasePolarity;
  i16 pllExcitation;
  i16 beatNoise;
  i16 lowPassFilter;
  i16 highPassFilter;
  i16 pllLoopGain;
  i16 dynamicRange;
  u16 fmdPositive;
  i16 bandPassOn;
  u8 reserved3096[6];
  i16 pllSwitch;
  i16 agcSwitch;
  i16 pllFilterSwitch;
  i16 abSignalGain;
  i16 oscSetting3110;
  u32 bandPassFilter;
  i16 pllRangeCode;
  f32 phaseDetectorGain;
  f64 agcReference;
  i16 agcGain;
  i16 pllFilter;
  u8 reserved3134[28];
  f64 fitFrequency;
  f64 fitSpringConstant;
  f64 fitQ;
  f64 fitNoise;
  f64 fitConversion;
  u8 reserved3202[32];
  u32 fitField3234;
  f64 fitTemperature;
  u8 lmcThreshold1On;
  u8 lmcThreshold2On;
  f64 lmcThreshold1;
  f64 lmcThreshold2;
  u32 lmcThreshold1Kind;
  u32 lmcThreshold2Kind;
  u32 lmcSetting3272;
  u32 lmcSetting3276;
  u8 reserved3280[28];
  u8 lmcSettings[84];
  u32 LMCThresholdHitDataPtr;  // 0/1: threshold-hit block attached (in lmcThresholdHitData)
  u32 acqField3396;
  u8 acqField3400[32];
  char xAxisTitle[80];
  char yAxisTitle[80];
  u8 reserved3592[2496];
  u16 partialRows;  // rows kept of an interrupted image; 0 when complete

  // In-memory tail, never stored; every field on its natural boundary.
  u8 tailPad[2];
  i32 groupId;  // spectra taken over an image: that image's itemId; -1 none
  u32 itemId;
  // The image's pixel handle in two words: allocated flag and the nx*ny u16
  // pixels, row by row, row 0 first.
  u32 pixelAllocated;
  u16* pixelData;
  f32* specData;  // spectra: nx Y values, then nx X values
  ImageHeaderType* next;
  ImageHeaderType* prev;
  MemHandleType* fftHandle;              // complex FFT data, nx*ny (re, im) f32 pairs
  CITSHeaderType* mappingSetData;        // spectroscopy-mapping data set
  ImageHeaderType* spsRefData;           // first attached reference spectrum
  u8* lmcThresholdHitData;               // 74 bytes per mapping point
};
#pragma pack(pop)

inline constexpr std::size_t kStoredHeaderBytes = 6090;
inline constexpr i16 kCurrentRevNo = 700;
inline constexpr i32 kCurrentSubRevNo = 42;
// Places inside the two settings blocks that other modules own.
inline constexpr std::size_t kProfileRectOffset = 2176;  // four i32: left, top, right, bottom
inline constexpr std::size_t kView3DShownOffset = 2452;  // u16, set while shown in 3-D
inline constexpr std::size_t kLMCHitRecordBytes = 74;

// Item kinds.
inline constexpr u32 kKindImage = 1;
inline constexpr u32 kKindCurve = 2;
inline constexpr u32 kKindLineProfile = 3;
inline constexpr u32 kKindHistogram = 4;
inline constexpr u32 kKindFrequencySweep = 5;
inline constexpr u32 kKindPhaseShiftCurve = 7;

// Kinds 2 to 5 and 7 to 9 are spectra (curves drawn from specData).
bool IsSpectrumKind(u32 kind);

// Keep the stored presence words in step with the tail pointers.
inline void SetFftData(ImageHeaderType* im, MemHandleType* handle) {
  im->fftHandle = handle;
  im->fftData = handle != nullptr;
}
inline void SetMappingSet(ImageHeaderType* im, CITSHeaderType* set) {
  im->mappingSetData = set;
  im->mappingSet = set != nullptr;
}
inline void SetSPSRefData(ImageHeaderType* im, ImageHeaderType* first) {
  im->spsRefData = first;
  im->SPSRefDataPtr = first != nullptr;
}
inline void SetLMCThresholdHitData(ImageHeaderType* im, u8* block) {
  im->lmcThresholdHitData = block;
  im->LMCThresholdHitDataPtr = block != nullptr;
}

// Fills the 6090 stored bytes with the defaults of a new record (today's
// dates and times, identity LUT, colour table from output table 0, the
// profile and 3-D settings blocks) and sets groupId to -1; itemId, the data
// blocks and the links are left alone. Returns the record.
ImageHeaderType* InitImageHeader(ImageHeaderType* im, int nx, int ny);

// Record operations. A null record is reported as an internal error unless
// said otherwise; every misuse gives the neutral result.
//
// Copies the 6090 stored bytes and the attachment pointers (both records then
// share the FFT data, mapping set and reference spectra); the destination's
// 3-D flag and LMC threshold-hit block are cleared. With attachments (always
// in scanlib), a source with a mapping set and a threshold-hit block gives the
// destination its own copy of the block. 0 ok, 1 failure.
int CopyImageHeader(ImageHeaderType* dst, const ImageHeaderType* src, bool withAttachments);
// The destination takes over the source's data block (pixel handle and
// spectrum block).
void CopyHeaderPointers(ImageHeaderType* dst, const ImageHeaderType* src);
// nx*ny*2; sizes beyond the largest image are reported, the product returned.
long NoOfBytesInImage(int nx, int ny);
// The nx*ny pixel block into the record's pixel handle; false on failure.
bool AllocImageData(ImageHeaderType* im);
// Frees the pixel block of a valid handle; the handle words stay as they are.
void FreeItemData(ImageHeaderType* im);
void ZeroImageData(ImageHeaderType* im);
void CopyImageData(ImageHeaderType* dst, const ImageHeaderType* src);
u16 GetImagePoint(const ImageHeaderType* im, int x, int y);
// Row tables over a pixel block of rows of rowLength pixels.
void MakeRowPointers(u16* block, int firstRow, int lastRow, u16** table, int rowLength);
void CopyRowsFromPointers(u16* block, int firstRow, int lastRow, u16* const* table,
                          int rowLength);
bool HasScanSize(const ImageHeaderType* im);
bool IsValidMapSize(int n);
bool IsSpectraMapItem(const ImageHeaderType* im);
bool CheckValidImageHeader(const ImageHeaderType* im);
bool CheckValidSpecHeader(const ImageHeaderType* im);
bool CheckHeaderIsImageType(const ImageHeaderType* im);
bool CheckHeaderIsSpecType(const ImageHeaderType* im);
// Points per side of the attached mapping set (cx, cy), 0 without one.
void MappingSetSize(const ImageHeaderType* im, int* cx, int* cy);

// Layout of the stored part: every named field at its file offset.
#define VORLAN_AT(field, offset) static_assert(offsetof(ImageHeaderType, field) == (offset), #field)
VORLAN_AT(RevNo, 0);
VORLAN_AT(reserved2, 2);
VORLAN_AT(montageShiftX, 28);
VORLAN_AT(montageShiftY, 32);
VORLAN_AT(montageCols, 36);
VORLAN_AT(montageRows, 38);
VORLAN_AT(montageOrder, 40);
VORLAN_AT(montageImageNo, 44);
VORLAN_AT(montageSetId, 46);
VORLAN_AT(montageFlag, 50);
VORLAN_AT(reserved51, 51);
VORLAN_AT(nx, 82);
VORLAN_AT(ny, 84);
VORLAN_AT(scanSizeX, 86);
VORLAN_AT(scanSizeY, 90);
VORLAN_AT(dataAtRaw0, 94);
VORLAN_AT(dataAtRaw65535, 98);
VORLAN_AT(adcRawAtData0, 102);
VORLAN_AT(adcRawAtData65535, 104);
VORLAN_AT(reserved106, 106);
VORLAN_AT(title, 110);
VORLAN_AT(comment, 150);
VORLAN_AT(history, 350);
VORLAN_AT(scanParamsValid, 400);
VORLAN_AT(biasVoltage, 402);
VORLAN_AT(setPoint, 406);
VORLAN_AT(reserved410, 410);
VORLAN_AT(imtype, 411);
VORLAN_AT(createdDate, 412);
VORLAN_AT(savedDate, 417);
VORLAN_AT(createdTime, 422);
VORLAN_AT(savedTime, 426);
VORLAN_AT(lut, 430);
VORLAN_AT(fftData, 686);
VORLAN_AT(displayOption, 690);
VORLAN_AT(legacy692, 692);
VORLAN_AT(packing, 700);
VORLAN_AT(bitsPerPixel, 701);
VORLAN_AT(mappingSet, 702);
VORLAN_AT(biasVoltage2, 706);
VORLAN_AT(stsPointX, 710);
VORLAN_AT(stsPointY, 712);
VORLAN_AT(selX, 714);
VORLAN_AT(selY, 724);
VORLAN_AT(reserved734, 734);
VORLAN_AT(reserved738, 738);
VORLAN_AT(legacyScale742, 742);
VORLAN_AT(legacyOffset746, 746);
VORLAN_AT(legacyScale750, 750);
VORLAN_AT(legacyOffset754, 754);
VORLAN_AT(scannerCalib, 758);
VORLAN_AT(reserved762, 762);
VORLAN_AT(setPoint2, 778);
VORLAN_AT(spmType, 782);
VORLAN_AT(clockPeriod, 784);
VORLAN_AT(scanAngle, 788);
VORLAN_AT(feedbackFilter, 792);
VORLAN_AT(zFilter, 796);
VORLAN_AT(preampFilter, 800);
VORLAN_AT(preampGain, 804);
VORLAN_AT(loopGain, 808);
VORLAN_AT(offsetX, 810);
VORLAN_AT(offsetY, 814);
VORLAN_AT(adc1Gain, 818);
VORLAN_AT(adc1Offset, 822);
VORLAN_AT(dataAdcGain, 826);
VORLAN_AT(dataAdcOffset, 830);
VORLAN_AT(backBias, 834);
VORLAN_AT(mode, 838);
VORLAN_AT(legacySourceBit842, 842);
VORLAN_AT(legacyMoreData844, 844);
VORLAN_AT(path, 848);
VORLAN_AT(legacyOsc1108, 1108);
VORLAN_AT(afmMode, 1130);
VORLAN_AT(legacyOsc1134, 1134);
VORLAN_AT(acqSetting1146, 1146);
VORLAN_AT(scanModeWord, 1150);
VORLAN_AT(adcSourceBit, 1154);
VORLAN_AT(legacyOsc1158, 1158);
VORLAN_AT(mappingMode, 1160);
VORLAN_AT(legacyOsc1164, 1164);
VORLAN_AT(biasTarget, 1216);
VORLAN_AT(reserved1220, 1220);
VORLAN_AT(colourRed, 1226);
VORLAN_AT(colourGreen, 1482);
VORLAN_AT(colourBlue, 1738);
VORLAN_AT(SubRevNo, 1994);
VORLAN_AT(kind, 1998);
VORLAN_AT(source, 2002);
VORLAN_AT(DisplayMode, 2006);
VORLAN_AT(acqStart, 2010);
VORLAN_AT(acqEnd, 2018);
VORLAN_AT(profileSettings, 2026);
VORLAN_AT(view3D, 2280);
VORLAN_AT(contrast, 2726);
VORLAN_AT(brightness, 2730);
VORLAN_AT(acqRevNo, 2734);
VORLAN_AT(acqSubRevNo, 2736);
VORLAN_AT(areaX0, 2740);
VORLAN_AT(areaX1, 2742);
VORLAN_AT(areaY0, 2744);
VORLAN_AT(areaY1, 2746);
VORLAN_AT(planeSourceBit, 2748);
VORLAN_AT(adcOffsetCode, 2752);
VORLAN_AT(adcGainCode, 2756);
VORLAN_AT(ampGain, 2758);
VORLAN_AT(gamma, 2760);
VORLAN_AT(nSPSRefData, 2764);
VORLAN_AT(SPSRefDataPtr, 2766);
VORLAN_AT(routeEndX, 2770);
VORLAN_AT(routeEndY, 2772);
VORLAN_AT(scanDirection, 2774);
VORLAN_AT(scanEngineFlag2776, 2776);
VORLAN_AT(lockInModel, 2778);
VORLAN_AT(lockInValid, 2780);
VORLAN_AT(reserved2782, 2782);
VORLAN_AT(lockInSensitivity, 2786);
VORLAN_AT(lockInTimeConstant, 2794);
VORLAN_AT(lockInPhase, 2802);
VORLAN_AT(modulationFrequency, 2810);
VORLAN_AT(modulationAmplitude, 2818);
VORLAN_AT(lockInOutput, 2826);
VORLAN_AT(reserved2830, 2830);
VORLAN_AT(lockInHarmonic, 2852);
VORLAN_AT(reserved2854, 2854);
VORLAN_AT(reserved2910, 2910);
VORLAN_AT(tempValid, 2914);
VORLAN_AT(holderType, 2916);
VORLAN_AT(tempUnit, 2918);
VORLAN_AT(tempControlStop, 2920);
VORLAN_AT(pidP, 2922);
VORLAN_AT(pidI, 2926);
VORLAN_AT(pidD, 2930);
VORLAN_AT(tempOffset, 2934);
VORLAN_AT(tempSpecimen, 2938);
VORLAN_AT(tempTarget, 2942);
VORLAN_AT(afmSignalValid, 2946);
VORLAN_AT(afmConversion, 2948);
VORLAN_AT(cantileverAmplitude, 2956);
VORLAN_AT(standardSignal, 2964);
VORLAN_AT(twistForceFlag1, 2972);
VORLAN_AT(twistForceFlag2, 2973);
VORLAN_AT(calib0, 2974);
VORLAN_AT(calib1, 2982);
VORLAN_AT(calib2, 2990);
VORLAN_AT(calib3, 2998);
VORLAN_AT(calib4, 3006);
VORLAN_AT(lmSubMode, 3014);
VORLAN_AT(lmFrequency, 3018);
VORLAN_AT(lmAmplitude, 3026);
VORLAN_AT(cantileverPeakFreq, 3034);
VORLAN_AT(cantileverQ, 3038);
VORLAN_AT(oscValid, 3042);
VORLAN_AT(cantileverSwitch, 3044);
VORLAN_AT(externalOsc, 3046);
VORLAN_AT(oscSetting3048, 3048);
VORLAN_AT(rmsDcOutput, 3050);
VORLAN_AT(rmsFilterHigh, 3052);
VORLAN_AT(oscFrequency, 3054);
VORLAN_AT(oscAmplitude, 3062);
VORLAN_AT(phaseShift, 3070);
VORLAN_AT(phasePolarity, 3078);
VORLAN_AT(pllExcitation, 3080);
VORLAN_AT(beatNoise, 3082);
VORLAN_AT(lowPassFilter, 3084);
VORLAN_AT(highPassFilter, 3086);
VORLAN_AT(pllLoopGain, 3088);
VORLAN_AT(dynamicRange, 3090);
VORLAN_AT(fmdPositive, 3092);
VORLAN_AT(bandPassOn, 3094);
VORLAN_AT(reserved3096, 3096);
VORLAN_AT(pllSwitch, 3102);
VORLAN_AT(agcSwitch, 3104);
VORLAN_AT(pllFilterSwitch, 3106);
VORLAN_AT(abSignalGain, 3108);
VORLAN_AT(oscSetting3110, 3110);
VORLAN_AT(bandPassFilter, 3112);
VORLAN_AT(pllRangeCode, 3116);
VORLAN_AT(phaseDetectorGain, 3118);
VORLAN_AT(agcReference, 3122);
VORLAN_AT(agcGain, 3130);
VORLAN_AT(pllFilter, 3132);
VORLAN_AT(reserved3134, 3134);
VORLAN_AT(fitFrequency, 3162);
VORLAN_AT(fitSpringConstant, 3170);
VORLAN_AT(fitQ, 3178);
VORLAN_AT(fitNoise, 3186);
VORLAN_AT(fitConversion, 3194);
VORLAN_AT(reserved3202, 3202);
VORLAN_AT(fitField3234, 3234);
VORLAN_AT(fitTemperature, 3238);
VORLAN_AT(lmcThreshold1On, 3246);
VORLAN_AT(lmcThreshold2On, 3247);
VORLAN_AT(lmcThreshold1, 3248);
VORLAN_AT(lmcThreshold2, 3256);
VORLAN_AT(lmcThreshold1Kind, 3264);
VORLAN_AT(lmcThreshold2Kind, 3268);
VORLAN_AT(lmcSetting3272, 3272);
VORLAN_AT(lmcSetting3276, 3276);
VORLAN_AT(reserved3280, 3280);
VORLAN_AT(lmcSettings, 3308);
VORLAN_AT(LMCThresholdHitDataPtr, 3392);
VORLAN_AT(acqField3396, 3396);
VORLAN_AT(acqField3400, 3400);
VORLAN_AT(xAxisTitle, 3432);
VORLAN_AT(yAxisTitle, 3512);
VORLAN_AT(reserved3592, 3592);
VORLAN_AT(partialRows, 6088);
// The in-memory tail: identifiers, then the native pointers.
VORLAN_AT(groupId, 6092);
VORLAN_AT(itemId, 6096);
VORLAN_AT(pixelAllocated, 6100);
VORLAN_AT(pixelData, 6104);
VORLAN_AT(specData, 6112);
VORLAN_AT(next, 6120);
VORLAN_AT(prev, 6128);
VORLAN_AT(fftHandle, 6136);
VORLAN_AT(mappingSetData, 6144);
VORLAN_AT(spsRefData, 6152);
VORLAN_AT(lmcThresholdHitData, 6160);
#undef VORLAN_AT
static_assert(sizeof(ImageHeaderType) == 6168);
static_assert(alignof(ImageHeaderType) == 8);
