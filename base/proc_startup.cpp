/*
 * Prepares data folders, claims the product folder for this program and works out the user's
 * language. HoldProductFolder and TakeProductFolderForStart both try the one lock g_product_lock
 * through TryHold; the second also names the log file or reports the refusal, and
 * ReleaseProductFolder gives the lock back. The language code stays unknown until
 * GetSystemLanguageCode has run, since GetLanguageCode only reads the stored value.
 */
#include "base/proc_startup.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/file_paths.h"
#include "base/flavour.h"
#include "base/log_file.h"
#include "base/strings.h"
#include "base/user_settings.h"
#include "platform/files.h"
#include "platform/folder_lock.h"

namespace fs = vorlan::platform;

namespace {

i32 g_language_code = kUnknownLanguage;

constexpr const char* kProductFolderLockName = vorlan::flavour::kProductFolderLockName;
fs::FolderLock g_product_lock;

struct Hold {
  fs::FolderLockResult result;
  int error;  // errno of a failed attempt
};

// Takes the product folder's lock (making the folder when missing).
Hold TryHold() {
  // The lock file lies in this folder, so the folder has to be there first.
  fs::MakeDirectories(kProductFolder);
  const std::string lock_file = std::string(kProductFolder) + kProductFolderLockName;
  const fs::FolderLockResult result = g_product_lock.TryAcquire(lock_file);
  // errno is read straight after the attempt, before another call can overwrite it.
  return {result, errno};
}

// True when the mapped path lies inside the product folder C:\Vorlan\ (the
// other drive letters are kept below the same home, in its "drives" folder).
bool InsideProductFolder(const std::string& mapped) {
  // The closing slash keeps a neighbour whose name merely starts with the home's name from
  // counting as inside.
  const std::string home = fs::ProductHome() + "/";
  const std::string drives = home + "drives/";
  return mapped.compare(0, home.size(), home) == 0 && mapped.compare(0, drives.size(), drives) != 0;
}

// Subfolders stay with all they contain, and a file that cannot be removed does not stop the loop.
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
  // DeletePlainFiles adds its own separator, so one at the end is cut off. A path that was only a
  // separator becomes empty and is refused.
  if (length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/')) path[--length] = '\0';
  if (length == 0) return false;

  if (fs::PathExists(path) && !fs::IsDirectory(path)) {
    // Only a file in the folders this product owns may give way.
    if (!InsideProductFolder(fs::MapPath(path))) {
      ReportError(err::kOpenFile);
      return false;
    }
    // The result is not looked at: if the file stays, the path is still no folder and
    // MakeDirectories below decides the outcome.
    fs::RemoveFile(path);
  }
  if (!fs::IsDirectory(path) && !fs::MakeDirectories(path)) return false;
  if (clear) DeletePlainFiles(path);
  return true;
}

bool HoldProductFolder() { return TryHold().result == fs::FolderLockResult::kHeld; }

bool TakeProductFolderForStart() {
  const Hold hold = TryHold();
  if (hold.result == fs::FolderLockResult::kHeld) {
    // Runs only with the lock held; a refused start leaves without naming the log file.
    vorlan::NameWithheldLogFile();
    return true;
  }
  const std::string folder = fs::ProductHome();
  if (hold.result == fs::FolderLockResult::kInUse) {
    DisplayErrorText(0, "Product folder %s is in use by another Vorlan program: start refused",
                     folder.c_str());
  } else {
    DisplayErrorText(0, "Product folder %s cannot be locked (%s): start refused", folder.c_str(),
                     std::strerror(hold.error));
  }
  return false;
}

void ReleaseProductFolder() { g_product_lock.Release(); }

// The code is the position in the table plus 1, so the order of the entries is fixed: "de_DE"
// matches index 5 and gives 6. Only the first two letters count, in either case; "C" is too short
// and gives the unknown code.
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
  // The first variable with a text wins even if its language is not in the table: LC_ALL "C" hides
  // a LANG of "de_DE" and leaves the language unknown.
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
