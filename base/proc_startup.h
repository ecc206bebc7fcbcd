// Pieces of the processing start-up that both libraries build in unchanged:
// making sure a folder exists, the library's hold on the product folder, and
// the language code that picks the text of area units.
#pragma once
#include "base/types.h"

// Makes sure a folder of that path exists (at most 259 characters; one
// trailing backslash is dropped). A plain file of that name inside the
// product folder is replaced by the folder; elsewhere it is left alone and
// 0x8008 "Unable to open file" is reported. With `clear`, the plain files in
// the folder are deleted. Creation failures are not reported: later file
// operations report their own. True when the folder exists afterwards.
bool PrepareDataDirectory(const char* folder, bool clear = false);

// One program per product folder: each library holds an exclusive lock on
// a lock file of its own in C:\Vorlan\ (scanlib and proclib of one host do
// not refuse each other) from its first call that touches the folder
// (naming its log, or dl_Initialise) until dl_Finish; the kernel drops it
// when the process dies. True when this library holds the folder
// afterwards; the product folder is made when missing.
bool HoldProductFolder();
// dl_Initialise's first step in both libraries: takes the product folder
// and names a log withheld while it was held elsewhere; when the folder
// cannot be taken, shows why (naming it) and answers false, and the start
// is refused having touched nothing.
bool TakeProductFolderForStart();
void ReleaseProductFolder();

// The language code of the system's default locale (first two letters,
// any case): en 1, ja 2, ko 3, zh 4, sv 5, de 6, fr 7, nb 8, da 9, nl 10,
// fi 11, ga 12, it 13, pt 14, es 15; any other 999.
inline constexpr i32 kUnknownLanguage = 999;
i32 LanguageCodeFromLocale(const char* locale);
// Sets the library's language code from the locale of the environment
// (LC_ALL, then LC_MESSAGES, then LANG).
void GetSystemLanguageCode();
i32 GetLanguageCode();
