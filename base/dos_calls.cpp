/*
 * Emulates the DOS directory search, clock and drive calls with the platform's file and clock
 * services. A search reads its whole list of entries at the start, keeps it in one shared record,
 * and then hands out the entries that pass the attribute filter one at a time. A caller begins
 * with _dos_findfirst, repeats _dos_findnext until it returns non-zero, and may then close the
 * search. The date, time and drive calls keep no state of their own here.
 */
#include "base/dos_calls.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

namespace platform = vorlan::platform;

// The one open directory search of the library.
struct Search {
  // Stays true after the last entry has been handed out, which lets _dos_findnext tell an
  // exhausted search from one that was never started.
  bool open = false;
  std::vector<platform::DirEntry> entries;
  // Index of the first entry not yet examined; it only moves forward during a search.
  size_t next = 0;
  unsigned attributes = 0;
};
// Shared by all callers, so starting a second search inside a loop over the first one discards the
// rest of the first.
Search g_search;

// Names are cut to fit the fixed buffer: 300 characters become the first 255 plus the terminating
// zero at index 255.
void Fill(const platform::DirEntry& entry, DosFindType* found) {
  found->attributes = static_cast<u8>(entry.attributes & 0xFF);
  const size_t len =
      entry.name.size() < sizeof found->name ? entry.name.size() : sizeof found->name - 1;
  std::memcpy(found->name, entry.name.data(), len);
  found->name[len] = '\0';
}

// Moves to the next entry with every wanted bit; fills `found` when given.
bool Advance(DosFindType* found) {
  while (g_search.next < g_search.entries.size()) {
    // The index moves on before the test, so neither a rejected nor a returned entry is looked at
    // again.
    const platform::DirEntry& entry = g_search.entries[g_search.next++];
    if (DosAttributesMatch(entry.attributes, g_search.attributes)) {
      if (found) Fill(entry, found);
      return true;
    }
  }
  return false;
}

}  // namespace

// Extra bits in `file` do no harm, but a missing one fails. With wanted = 18 (hidden 2 + directory
// 16), a file value of 50 matches and 16 does not; wanted = 0 matches everything.
bool DosAttributesMatch(unsigned file, unsigned wanted) { return (file & wanted) == wanted; }

// Any search still open is dropped first. `found` may be null when the caller only needs to know
// whether a match exists.
unsigned _dos_findfirst(const char* pattern, unsigned attributes, DosFindType* found) {
  _dos_findclose();
  g_search.entries = platform::FindFiles(pattern ? pattern : "");
  // Must be set before Advance, which filters by the stored attributes and not by a parameter.
  g_search.attributes = attributes;
  g_search.open = true;
  if (Advance(found)) return 0;
  // A search without a match is closed at once, so a following _dos_findnext reports an internal
  // error instead of quietly returning 1.
  _dos_findclose();
  return 1;
}

unsigned _dos_findnext(DosFindType* found) {
  if (!g_search.open) {
    ReportError(kInternalError, "_dos_findnext: Invalid search handle");
    return 1;
  }
  // At the end of the list the search stays open, so repeated calls keep returning 1 without an
  // error report.
  return Advance(found) ? 0 : 1;
}

// Assigning a fresh record also frees the entry list and resets index and filter. Closing twice is
// harmless.
void _dos_findclose() { g_search = Search{}; }

void _dos_gettime(DosTimeType* time) {
  if (!time) {
    ReportError(kInternalError, "_dos_gettime");
    return;
  }
  const platform::LocalTime now = platform::GetClock().Now();
  time->hour = static_cast<u8>(now.hour);
  time->minute = static_cast<u8>(now.minute);
  time->second = static_cast<u8>(now.second);
  // Whole hundredths, rounded down: 987 ms gives 98.
  time->hundredths = static_cast<u8>(now.millisecond / 10);
}

void _dos_getdate(DosDateType* date) {
  if (!date) {
    ReportError(kInternalError, "_dos_getdate");
    return;
  }
  const platform::LocalTime now = platform::GetClock().Now();
  date->day = static_cast<u8>(now.day);
  date->month = static_cast<u8>(now.month);
  date->year = static_cast<u16>(now.year);
  date->weekday = static_cast<u8>(now.weekday);
}

void _dos_setdrive(unsigned drive, unsigned* drives) {
  // Cleared before the range check, so the caller gets 0 even when the drive number is rejected.
  if (drives) *drives = 0;
  if (drive < 1 || drive > 26) {
    ReportError(kInternalError, "_dos_setdrive %d", static_cast<int>(drive));
    return;
  }
  // Drive 3 becomes 'A' + 2, which gives "C:".
  platform::SetCurrentDirectory(std::string(1, static_cast<char>('A' + drive - 1)) + ":");
}

void _dos_getdrive(unsigned* drive) {
  const std::string dir = platform::CurrentDirectory();
  // A directory without a drive letter (a POSIX path) has no drive number;
  // 51 marks it.
  int number = 51;
  // The size test comes first so that the two characters can be read, and the cast matters because
  // isalpha is undefined for negative char values.
  if (dir.size() >= 2 && dir[1] == ':' && std::isalpha(static_cast<unsigned char>(dir[0]))) {
    // Upper and lower case give the same number: "c:" and "C:" are both 3.
    number = std::toupper(static_cast<unsigned char>(dir[0])) - 'A' + 1;
  } else {
    ReportError(kInternalError, "_dos_getdrive GetCurrentDirectory=%s", dir.c_str());
  }
  if (number < 1 || number > 26) {
    ReportError(kInternalError, "_dos_getdrive %d GetCurrentDirectory=%s", number, dir.c_str());
  }
  // The number is stored even after an error report, so the caller still receives 51 for a path
  // without a drive letter.
  if (drive) *drive = static_cast<unsigned>(number);
}

int HeapShrink() { return 0; }
