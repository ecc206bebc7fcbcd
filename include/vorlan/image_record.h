// The data-item record as a host sees it through the exports that hand out
// a pointer to an item (dl_GetCurrentImagePtr and its kin): one image or
// spectrum. The host reads the record in place and never keeps or frees it.
//
// Bytes 0..6089 are the header stored unchanged in image and spectrum files,
// byte-packed with no alignment: every offset below is a file format. The
// tail after them exists only in memory: the group and item identifiers at
// 6090 and 6094, then the pixel handle and the native pointers of the data
// blocks, the list links and the attachments.
//
// The four attachment words inside the stored bytes (fftData, mappingSet,
// SPSRefDataPtr, LMCThresholdHitDataPtr) are 32-bit and hold 0 or 1: they say
// whether the attachment is present; its pointer lives in the tail.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// The DOS date and time records kept in data-item headers and mask files.
struct DosDateType {
  std::uint8_t day;      // 1..31
  std::uint8_t month;    // 1..12
  std::uint16_t year;    // four digits
  std::uint8_t weekday;  // 0 = Sunday
};

struct DosTimeType {
  std::uint8_t hour;
  std::uint8_t minute;
  std::uint8_t second;
  std::uint8_t hundredths;
};
#pragma pack(pop)

static_assert(sizeof(DosDateType) == 5);
static_assert(sizeof(DosTimeType) == 4);
static_assert(offsetof(DosDateType, year) == 2);
static_assert(offsetof(DosDateType, weekday) == 4);
static_assert(offsetof(DosTimeType, hundredths) == 3);

struct MemHandleType;   // a data block: allocated flag and block pointer
struct CITSHeaderType;  // spectroscopy-mapping data set

#pragma pack(push, 1)
// Aligned so that the tail's pointers lie on their natural boundaries.
struct alignas(8) ImageHeaderType {
  // Identification, montage, size and scaling.
  std::int16_t RevNo;
  std::uint8_t reserved2[26];  // older revisions kept the file path here
  float montageShiftX;
  float montageShiftY;
  std::int16_t montageCols;
  std::int16_t montageRows;
  std::uint32_t montageOrder;
  std::int16_t montageImageNo;
  std::uint32_t montageSetId;
  std::uint8_t montageFlag;
  std::uint8_t reserved51[31];
  std::int16_t nx;
  std::int16_t ny;
  float scanSizeX;
  float scanSizeY;
  float dataAtRaw0;
  float dataAtRaw65535;
  std::uint16_t adcRawAtData0;
  std::uint16_t adcRawAtData65535;
  float reserved106;
  char title[40];
  char comment[5][40];
  std::uint8_t history[50];  // process codes, oldest first, zero-terminated
  std::int16_t scanParamsValid;
  float biasVoltage;
  float setPoint;
  std::uint8_t reserved410;
  std::uint8_t imtype;
  DosDateType createdDate;
  DosDateType savedDate;
  DosTimeType createdTime;
  DosTimeType savedTime;

  // Display table, data attachments, scan parameters.
  std::uint8_t lut[256];
  std::uint32_t fftData;  // 0/1: FFT data attached (block in fftHandle)
  std::uint16_t displayOption;
  std::uint8_t legacy692[8];
  std::uint8_t packing;
  std::uint8_t bitsPerPixel;
  std::uint32_t mappingSet;  // 0/1: mapping data set attached (set in mappingSetData)
  float biasVoltage2;
  std::int16_t stsPointX;
  std::int16_t stsPointY;
  std::uint8_t selX[10];
  std::uint8_t selY[10];
  float reserved734;
  std::uint32_t reserved738;
  float legacyScale742;
  std::uint32_t legacyOffset746;
  float legacyScale750;
  std::uint32_t legacyOffset754;
  float scannerCalib;
  std::uint8_t reserved762[16];
  float setPoint2;
  std::int16_t spmType;
  float clockPeriod;
  float scanAngle;
  float feedbackFilter;
  float zFilter;
  float preampFilter;
  float preampGain;
  std::int16_t loopGain;
  float offsetX;
  float offsetY;
  float adc1Gain;
  float adc1Offset;
  float dataAdcGain;
  float dataAdcOffset;
  float backBias;
  std::uint32_t mode;
  std::int16_t legacySourceBit842;
  std::uint32_t legacyMoreData844;
  char path[260];
  std::uint8_t legacyOsc1108[22];  // std::uint16_t at 1128: the controller's scan filter
  std::uint32_t afmMode;
  std::uint8_t legacyOsc1134[12];  // std::uint32_t at 1134, controller switch bits at 1138..1144
  std::uint32_t acqSetting1146;
  std::uint32_t scanModeWord;
  std::uint32_t adcSourceBit;
  std::uint16_t legacyOsc1158;
  std::uint32_t mappingMode;
  std::uint8_t legacyOsc1164[52];
  std::int32_t biasTarget;
  std::uint8_t reserved1220[6];

  // Colour table, identity and display settings.
  std::uint8_t colourRed[256];
  std::uint8_t colourGreen[256];
  std::uint8_t colourBlue[256];
  std::int32_t SubRevNo;
  std::uint32_t kind;
  std::uint32_t source;
  std::uint32_t DisplayMode;
  std::uint64_t acqStart;  // FILETIME, local time
  std::uint64_t acqEnd;    // FILETIME, local time
  std::uint8_t profileSettings[254];
  std::uint8_t view3D[446];

  // Acquisition identity, attachments, lock-in and temperature.
  float contrast;
  float brightness;
  std::int16_t acqRevNo;
  std::uint32_t acqSubRevNo;
  std::int16_t areaX0;
  std::int16_t areaX1;
  std::int16_t areaY0;
  std::int16_t areaY1;
  std::uint32_t planeSourceBit;
  std::int32_t adcOffsetCode;
  std::uint16_t adcGainCode;
  std::uint16_t ampGain;
  float gamma;
  std::int16_t nSPSRefData;
  std::uint32_t SPSRefDataPtr;  // 0/1: reference spectra attached (chain in spsRefData)
  std::int16_t routeEndX;
  std::int16_t routeEndY;
  std::int16_t scanDirection;
  std::uint16_t scanEngineFlag2776;
  std::int16_t lockInModel;
  std::int16_t lockInValid;
  std::uint8_t reserved2782[4];
  double lockInSensitivity;
  double lockInTimeConstant;
  double lockInPhase;
  double modulationFrequency;
  double modulationAmplitude;
  std::uint32_t lockInOutput;
  std::uint8_t reserved2830[22];
  std::int16_t lockInHarmonic;
  std::uint8_t reserved2854[56];
  std::uint32_t reserved2910;
  std::int16_t tempValid;
  std::int16_t holderType;
  std::int16_t tempUnit;
  std::int16_t tempControlStop;
  float pidP;
  std::uint32_t pidI;
  std::uint32_t pidD;
  float tempOffset;
  float tempSpecimen;
  float tempTarget;

  // AFM signal, calibration, oscillator, curve fit, LMC.
  std::uint16_t afmSignalValid;
  double afmConversion;
  double cantileverAmplitude;
  double standardSignal;
  std::uint8_t twistForceFlag1;
  std::uint8_t twistForceFlag2;
  double calib0;
  double calib1;
  double calib2;
  double calib3;
  double calib4;
  std::uint32_t lmSubMode;
  double lmFrequency;
  double lmAmplitude;
  float cantileverPeakFreq;
  float cantileverQ;
  std::uint16_t oscValid;
  std::int16_t cantileverSwitch;
  std::int16_t externalOsc;
  std::int16_t oscSetting3048;
  std::int16_t rmsDcOutput;
  std::int16_t rmsFilterHigh;
  double oscFrequency;
  double oscAmplitude;
  double phaseShift;
  std::int16_t phasePolarity;
  std::int16_t pllExcitation;
  std::int16_t beatNoise;
  std::int16_t lowPassFilter;
  std::int16_t highPassFilter;
  std::int16_t pllLoopGain;
  std::int16_t dynamicRange;
  std::uint16_t fmdPositive;
  std::int16_t bandPassOn;
  std::uint8_t reserved3096[6];
  std::int16_t pllSwitch;
  std::int16_t agcSwitch;
  std::int16_t pllFilterSwitch;
  std::int16_t abSignalGain;
  std::int16_t oscSetting3110;
  std::uint32_t bandPassFilter;
  std::int16_t pllRangeCode;
  float phaseDetectorGain;
  double agcReference;
  std::int16_t agcGain;
  std::int16_t pllFilter;
  std::uint8_t reserved3134[28];
  double fitFrequency;
  double fitSpringConstant;
  double fitQ;
  double fitNoise;
  double fitConversion;
  std::uint8_t reserved3202[32];
  std::uint32_t fitField3234;
  double fitTemperature;
  std::uint8_t lmcThreshold1On;
  std::uint8_t lmcThreshold2On;
  double lmcThreshold1;
  double lmcThreshold2;
  std::uint32_t lmcThreshold1Kind;
  std::uint32_t lmcThreshold2Kind;
  std::uint32_t lmcSetting3272;
  std::uint32_t lmcSetting3276;
  std::uint8_t reserved3280[28];
  std::uint8_t lmcSettings[84];
  std::uint32_t
      LMCThresholdHitDataPtr;  // 0/1: threshold-hit block attached (in lmcThresholdHitData)
  std::uint32_t acqField3396;
  std::uint8_t acqField3400[32];
  char xAxisTitle[80];
  char yAxisTitle[80];
  std::uint8_t reserved3592[2496];
  std::uint16_t partialRows;  // rows kept of an interrupted image; 0 when complete

  // In-memory tail, never stored. The group and item identifiers follow the
  // stored bytes directly, where a host reads them; then the pixel handle's
  // allocated-flag word, two bytes of padding, and the native pointers on
  // their natural boundaries.
  std::int32_t groupId;  // spectra taken over an image: that image's itemId; -1 none
  std::uint32_t itemId;  // unique identifier of the item
  // The image's pixel handle in two words: allocated flag and the nx*ny
  // 16-bit pixels, row by row, row 0 first.
  std::uint32_t pixelAllocated;
  std::uint8_t tailPad[2];
  std::uint16_t* pixelData;
  float* specData;  // spectra: nx Y values, then nx X values
  ImageHeaderType* next;
  ImageHeaderType* prev;
  MemHandleType* fftHandle;           // complex FFT data, nx*ny (re, im) float pairs
  CITSHeaderType* mappingSetData;     // spectroscopy-mapping data set
  ImageHeaderType* spsRefData;        // first attached reference spectrum
  std::uint8_t* lmcThresholdHitData;  // 74 bytes per mapping point
};
#pragma pack(pop)

// Bytes of the record stored in files; the in-memory tail starts here.
inline constexpr std::size_t kStoredHeaderBytes = 6090;

// Every named field at its offset: the stored part as in files, then the
// in-memory tail.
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
VORLAN_AT(groupId, 6090);
VORLAN_AT(itemId, 6094);
VORLAN_AT(pixelAllocated, 6098);
VORLAN_AT(tailPad, 6102);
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
