// proclib's exports of the four profile dialogs (single profile, multiple
// profiles, the extra profile with its power spectrum, the area roughness):
// each Get fills the host's profile record for the current image (the
// image then being the profile image), each Set takes the record back into
// the image's profile settings, and each Save writes the dialog's text file.
#pragma once
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/profile_records.h"

// 0 done; 1 for a current item that is not an image or a failed image view.
VORLAN_EXPORT std::int32_t dl_GetSingleProfile(wint_ProfileType* record, std::int16_t init);
VORLAN_EXPORT std::int32_t dl_GetMultiProfile(wint_ProfileType* record, std::int16_t init);
VORLAN_EXPORT std::int32_t dl_GetExtraProfile(wint_ProfileType* record, std::int16_t init);
VORLAN_EXPORT std::int32_t dl_GetRoughnessProfile(wint_ProfileType* record, std::int16_t init);

VORLAN_EXPORT void dl_SetSingleProfile(wint_ProfileType* record);
VORLAN_EXPORT void dl_SetMultiProfile(wint_ProfileType* record);
VORLAN_EXPORT void dl_SetExtraProfile(wint_ProfileType* record);
VORLAN_EXPORT void dl_SetRoughnessProfile(wint_ProfileType* record);

// 1 written, 0 not.
VORLAN_EXPORT std::int32_t dl_cm_SaveSingleProfileData(const wint_ProfileType* record,
                                                       const char* path);
VORLAN_EXPORT std::int32_t dl_cm_SaveMultiProfileData(const wint_ProfileType* record,
                                                      const char* path);
VORLAN_EXPORT std::int32_t dl_cm_SaveExtraProfileData(const wint_ProfileType* record,
                                                      const char* path);
VORLAN_EXPORT std::int32_t dl_cm_SaveRoughnessProfileData(const wint_ProfileType* record,
                                                          const char* path);

// Sets end `end` (0, 1) of marker pair `pair` (0..2) to the sample index
// `marker` along line 1.
VORLAN_EXPORT void dl_SetMarkerNx(std::int16_t pair, std::int16_t end, std::int16_t marker);
