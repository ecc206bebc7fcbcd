// proclib's exports and the records they exchange with the host, by area.
// Every export is extern "C"; records are byte-packed and owned by the host
// (proclib copies from and into them and keeps no pointer). Texts are
// zero-terminated byte strings.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/base_exports.h"
#include "vorlan/callbacks.h"
#include "vorlan/export.h"
#include "vorlan/settings.h"
#include "vorlan/startup.h"

// ---------------------------------------------------------------------------
// Library frame: start-up, shut-down, identity.

// dl_InitLogFileName (base_exports.h) names the command log
// C:\Vorlan\VorlanProc310.log; the host calls it before dl_Initialise.
// 0 = started; 1 = refused (second call, start-up failed, or a needed
// callback slot is null; the start-up has run all the same in the last case).
VORLAN_EXPORT std::int32_t dl_Initialise(const ApCallbackFunctionTableType* table,
                                         const wint_DLLInitialiseType* record);
// dl_GetStartUpStrings and dl_Finish: vorlan/startup.h.
// Always 700.
VORLAN_EXPORT int dl_GetRevisionNumber();
// Accepts a format and arguments and does nothing.
VORLAN_EXPORT void dl_OutputDebugString(const char* format, ...);

// ---------------------------------------------------------------------------
// Settings, users and folders.

// The platform's window-placement record (44 bytes), stored as a struct.
#pragma pack(push, 1)
struct WindowPlacementType {
  std::uint32_t length;
  std::uint32_t flags;
  std::uint32_t showCmd;
  std::int32_t minPosition[2];
  std::int32_t maxPosition[2];
  std::int32_t normalLeft, normalTop, normalRight, normalBottom;
};
#pragma pack(pop)
static_assert(sizeof(WindowPlacementType) == 44);
static_assert(offsetof(WindowPlacementType, showCmd) == 8);
static_assert(offsetof(WindowPlacementType, minPosition) == 12);
static_assert(offsetof(WindowPlacementType, maxPosition) == 20);
static_assert(offsetof(WindowPlacementType, normalLeft) == 28);
static_assert(offsetof(WindowPlacementType, normalBottom) == 40);

// "UserInfo.ini": selector 0 the current user's section, 1 "General"; other
// selectors name no section and read the default / write nothing.
VORLAN_EXPORT unsigned long dl_LoadSystemString(int selector, const char* key, char* buffer,
                                                std::uint32_t size, const char* fallback);
VORLAN_EXPORT void dl_SaveSystemString(int selector, const char* key, const char* value);
// The user's configuration section. Keys and values that would break the
// file's structure are not written.
VORLAN_EXPORT unsigned long dl_LoadSettingStruct(const char* key, void* buffer, std::uint32_t size);
// The length read, or -1 when the key or file is missing (buffer = default).
VORLAN_EXPORT int dl_LoadSettingString(const char* key, char* buffer, std::uint32_t size,
                                       const char* fallback);
VORLAN_EXPORT void dl_SaveSettingString(const char* key, const char* value);
// Window placements in "WINDOWPLACE_ENG".
VORLAN_EXPORT unsigned long dl_LoadWindowPosition(const char* key, WindowPlacementType* placement,
                                                  bool keepSavedSize);
VORLAN_EXPORT void dl_SaveWindowPosition(const char* key, WindowPlacementType* placement);
// File names (buffers of 260 bytes).
VORLAN_EXPORT void dl_GetUserFileName(char* buffer);

// The login, dl_SaveSettingStruct, dl_GetInitFileName,
// dl_InitializeDataDirectoryName and the configuration on disk (the whole
// processing configuration): vorlan/settings.h.

// 1 when an older version's settings file was taken over.
VORLAN_EXPORT int dl_UpgradeINIfilesFromOldSoftwareVersion();

// Folders (texts of at most 259 characters). `which`: 0 load, 1 save, 2 both.
VORLAN_EXPORT void dl_SetDataDirectoryName(const char* path, const char* remove, std::int16_t which,
                                           bool store);
// `which`: 0 the load folder, 1 the save folder, other the data folder. The
// text stays valid until the folder changes.
VORLAN_EXPORT const char* dl_GetDataDirectoryName(std::int16_t which, bool reread);
VORLAN_EXPORT const char* dl_GetColorDataDirectoryName();
VORLAN_EXPORT void dl_GetCantiDataDirectoryName(char* buffer);
VORLAN_EXPORT void dl_GetDataLogFileName(char* buffer, std::uint32_t size);

// ---------------------------------------------------------------------------
// Data-item and cantilever parameter records.

// The current item's parameters as the host's parameter dialog shows them
// (530 bytes).
#pragma pack(push, 1)
struct wint_ParamParamType {
  char title[41];
  char comment[5][41];
  char referenceLabel[14];  // "Current [nA]" (STM) or "Reference [V]"
  double reference;         // set-point
  double bias;
  std::uint8_t reserved276[4];
  std::uint16_t scanParamsValid;
  double scanSizeX;
  double scanSizeY;
  double dataAtRaw0;
  double dataAtRaw65535;
  std::uint32_t kind;        // 1 image, 3 spectrum
  std::uint32_t mode;        // 1 STM; 2 to 6 AFM mode bit 1, 2, 4, 8, 16
  std::uint32_t modeCount;   // 47
  std::uint32_t sourceBits;  // ADC-source bit
  std::uint8_t reserved330[4];
  char unit[8];
  std::uint32_t acqMode;  // host numbering
  std::uint32_t acqModeMask;
  std::uint32_t isSpectrum;
  std::uint32_t mappingMode;
  std::uint32_t mappingState;  // 1 with a mapping data set, 3 without
  char xAxisTitle[80];
  char yAxisTitle[80];
  std::uint32_t imageState1;  // 3 images, 1 spectra
  std::uint32_t imageState2;
};
#pragma pack(pop)
static_assert(sizeof(wint_ParamParamType) == 530);
static_assert(offsetof(wint_ParamParamType, comment) == 41);
static_assert(offsetof(wint_ParamParamType, referenceLabel) == 246);
static_assert(offsetof(wint_ParamParamType, reference) == 260);
static_assert(offsetof(wint_ParamParamType, bias) == 268);
static_assert(offsetof(wint_ParamParamType, scanParamsValid) == 280);
static_assert(offsetof(wint_ParamParamType, scanSizeX) == 282);
static_assert(offsetof(wint_ParamParamType, scanSizeY) == 290);
static_assert(offsetof(wint_ParamParamType, dataAtRaw0) == 298);
static_assert(offsetof(wint_ParamParamType, dataAtRaw65535) == 306);
static_assert(offsetof(wint_ParamParamType, kind) == 314);
static_assert(offsetof(wint_ParamParamType, mode) == 318);
static_assert(offsetof(wint_ParamParamType, modeCount) == 322);
static_assert(offsetof(wint_ParamParamType, sourceBits) == 326);
static_assert(offsetof(wint_ParamParamType, unit) == 334);
static_assert(offsetof(wint_ParamParamType, acqMode) == 342);
static_assert(offsetof(wint_ParamParamType, acqModeMask) == 346);
static_assert(offsetof(wint_ParamParamType, isSpectrum) == 350);
static_assert(offsetof(wint_ParamParamType, mappingMode) == 354);
static_assert(offsetof(wint_ParamParamType, mappingState) == 358);
static_assert(offsetof(wint_ParamParamType, xAxisTitle) == 362);
static_assert(offsetof(wint_ParamParamType, yAxisTitle) == 442);
static_assert(offsetof(wint_ParamParamType, imageState1) == 522);
static_assert(offsetof(wint_ParamParamType, imageState2) == 526);

// proclib's calibration block (104 bytes): the numeric part of the
// cantilever record. A switch is non-zero when the quantity is converted and
// shown in newtons. Group 1 (force) serves the data sources 8 and 24, group 2
// (friction) source 10, group 3 (amplitude) source 18.
#pragma pack(push, 1)
struct wint_SPMCalType {
  std::int16_t forceSwitch;
  double forceFactor1;
  double forceFactor2;
  double forceOffset;
  std::int16_t frictionSwitch;
  double frictionOffset;
  double frictionFactor1;
  double frictionFactor2;
  double frictionDivisor;
  std::int16_t amplitudeSwitch;
  double amplitudeFactor;
  double amplitudeScale;
  double amplitudeDivisor;
  double amplitudeReference;
  std::int16_t group4Switch;
  double group4Value;
};
#pragma pack(pop)
static_assert(sizeof(wint_SPMCalType) == 104);
static_assert(offsetof(wint_SPMCalType, forceFactor1) == 2);
static_assert(offsetof(wint_SPMCalType, forceFactor2) == 10);
static_assert(offsetof(wint_SPMCalType, forceOffset) == 18);
static_assert(offsetof(wint_SPMCalType, frictionSwitch) == 26);
static_assert(offsetof(wint_SPMCalType, frictionOffset) == 28);
static_assert(offsetof(wint_SPMCalType, frictionFactor1) == 36);
static_assert(offsetof(wint_SPMCalType, frictionFactor2) == 44);
static_assert(offsetof(wint_SPMCalType, frictionDivisor) == 52);
static_assert(offsetof(wint_SPMCalType, amplitudeSwitch) == 60);
static_assert(offsetof(wint_SPMCalType, amplitudeFactor) == 62);
static_assert(offsetof(wint_SPMCalType, amplitudeScale) == 70);
static_assert(offsetof(wint_SPMCalType, amplitudeDivisor) == 78);
static_assert(offsetof(wint_SPMCalType, amplitudeReference) == 86);
static_assert(offsetof(wint_SPMCalType, group4Switch) == 94);
static_assert(offsetof(wint_SPMCalType, group4Value) == 96);

// The cantilever record (424 bytes), kept in the settings file as the block
// "Cantilever Parameters".
#pragma pack(push, 1)
struct wint_CantileverParamType {
  char name[260];
  wint_SPMCalType calibration;
  std::uint8_t unused364[60];  // not used by proclib; kept as the host gives it
};
#pragma pack(pop)
static_assert(sizeof(wint_CantileverParamType) == 424);
static_assert(offsetof(wint_CantileverParamType, calibration) == 260);
static_assert(offsetof(wint_CantileverParamType, unused364) == 364);

// The lateral-modulation cantilever values of an item's header (62 bytes at
// header offset 2972), copied whole.
inline constexpr std::size_t kLMCantileverParamBytes = 62;
struct LMCantileverImageParam {
  std::uint8_t bytes[kLMCantileverParamBytes];
};
static_assert(sizeof(LMCantileverImageParam) == 62);

VORLAN_EXPORT void dl_GetParamParam(wint_ParamParamType* record);
VORLAN_EXPORT void dl_SetParamParam(const wint_ParamParamType* record);
VORLAN_EXPORT void dl_GetCantiParam(wint_CantileverParamType* record);
VORLAN_EXPORT void dl_SetCantiParam(const wint_CantileverParamType* record);
VORLAN_EXPORT int dl_SetDefaultCantiParam(wint_CantileverParamType* record);
VORLAN_EXPORT void dl_GetSPMCalParam(wint_SPMCalType* record);
VORLAN_EXPORT void dl_SetSPMCalParam(const wint_SPMCalType* record);
// 1 when copied from the current item.
VORLAN_EXPORT int dl_GetLMCantileverParam(LMCantileverImageParam* record);
VORLAN_EXPORT void dl_SetLMCantileverParam(const LMCantileverImageParam* record);
