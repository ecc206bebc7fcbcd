// Pieces of the processing start-up that both libraries build in unchanged:
// making sure a folder exists, and the language code that picks the text of
// area units.
#pragma once
#include "base/types.h"

// Makes sure a folder of that path exists (at most 259 characters; one
// trailing backslash is dropped). A plain file of that name inside the
// product folder is replaced by the folder; elsewhere it is left alone and
// 0x8008 "Unable to open file" is reported. With `clear`, the plain files in
// the folder are deleted. Creation failures are not reported: later file
// operations report their own. True when the folder exists afterwards.
bool PrepareDataDirectory(const char* folder, bool clear = false);


// The language code of the system's default locale (first two letters,
// any case): en 1, ja 2, ko 3, zh 4, sv 5, de 6, fr 7, nb 8, da 9, nl 10,
// fi 11, ga 12, it 13, pt 14, es 15; any other 999.
inline constexpr i32 kUnknownLanguage = 999;
i32 LanguageCodeFromLocale(const char* locale);
// Sets the library's language code from the locale of the environment
// (LC_ALL, then LC_MESSAGES, then LANG).
void GetSystemLanguageCode();
i32 GetLanguageCode();
