// The tab-separated text files of the four profile views, made from the
// texts and arrays the profile computation left in the host's record, with
// the line ends of text files (CR LF). Each writer gives 1 when the file was
// written in full, 0 when it could not be (the old file, if any, stays).
#pragma once
#include <string>

#include "base/types.h"

struct ImageHeaderType;
struct wint_ProfileType;

// Where the unit word of a text "number unit" begins: trailing blanks
// skipped, then back over letters.
std::size_t UnitStart(const std::string& text);
// The unit word (empty when there is none) and the number before it
// (without the blanks that part them).
std::string UnitPart(const std::string& text);
std::string ValuePart(const std::string& text);

// `areaUnits` squares a length unit in the S row.
i32 SaveSingleProfileData(const ImageHeaderType* image, const wint_ProfileType* record,
                          const char* path);
i32 SaveMultiProfileData(const ImageHeaderType* image, const wint_ProfileType* record,
                         const char* path, const char* areaUnits);
i32 SaveExtraProfileData(const ImageHeaderType* image, const wint_ProfileType* record,
                         const char* path);
i32 SaveRoughnessProfileData(const ImageHeaderType* image, const wint_ProfileType* record,
                             const char* path, const char* areaUnits);
