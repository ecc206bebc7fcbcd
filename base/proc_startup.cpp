#include "base/proc_startup.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/file_paths.h"
#include "base/strings.h"
#include "platform/files.h"

namespace fs = vorlan::platform;

namespace {

i32 g_language_code = kUnknownLanguage;

// True when the mapped path lies inside the product folder C:\Vorlan\ (the
// other drive letters are kept below the same home, in its "drives" folder).
bool InsideProductFolder(const std::string& mapped) {
  const std::string home = fs::ProductHome() + "/";
  const std::string drives = home + "drives/";
  return mapped.compare(0, home.size(), home) == 0 &&
         mapped.compare(0, drives.size(), drives) != 0;
}

void DeletePlainFiles(const std::string& folder) {
  for (const fs::DirEntry& entry : fs::FindFiles(folder + "\\*")) {
    if (entry.attributes & fs::kAttrDirectory) continue;
    fs::RemoveFile(folder + "\\" + entry.name);
  }
}

}  // namespace

bool PrepareDataDirectory(const char* folder, bool clear) {
  if (folder == nullptr) return false;
  char path[kMaxPathChars];
  if (!BuildPath(path, {folder})) return false;
  std::size_t length = std::strlen(path);
  if (length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/')) path[--length] = '\0';
  if (length == 0) return false;

  if (fs::PathExists(path) && !fs::IsDirectory(path)) {
    // Only a file in the folders this product owns may give way.
    if (!InsideProductFolder(fs::MapPath(path))) {
      ReportError(err::kOpenFile);
      return false;
    }
    fs::RemoveFile(path);
  }
  if (!fs::IsDirectory(path) && !fs::MakeDirectories(path)) return false;
  if (clear) DeletePlainFiles(path);
  return true;
}

i32 LanguageCodeFromLocale(const char* locale) {
  static const char* const kLetters[] = {"en", "ja", "ko", "zh", "sv", "de", "fr", "nb",
                                         "da", "nl", "fi", "ga", "it", "pt", "es"};
  if (locale == nullptr || !locale[0] || !locale[1]) return kUnknownLanguage;
  const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(locale[0])));
  const char second = static_cast<char>(std::tolower(static_cast<unsigned char>(locale[1])));
  for (int i = 0; i < 15; ++i) {
    if (kLetters[i][0] == first && kLetters[i][1] == second) return i + 1;
  }
  return kUnknownLanguage;
}

void GetSystemLanguageCode() {
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  g_language_code = LanguageCodeFromLocale(locale);
}

i32 GetLanguageCode() { return g_language_code; }
