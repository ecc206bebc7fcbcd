#include "scan/lockin/lockin_sim.h"

#include <strings.h>

#include <cstring>

#include "base/errors.h"
#include "base/strings.h"

namespace {

struct Keyword {
  const char* query;       // the bare keyword a query sends
  const char* set_prefix;  // what a set command begins with; null: never set
};

// Table order decides which keyword matches first: "DISP" catches every
// display command, "P" every command beginning with P not matched earlier.
constexpr Keyword kKeywords[] = {
    {"VER", nullptr},
    {"DR", "DR"},
    {"EX", "EX"},
    {"XDB", "XDB"},
    {"F2F", "F2F"},
    {"IE", "IE"},
    {"ATC", "ATC"},
    {"LF", "LF"},
    {"FLT", "FLT"},
    {"D2", "D2"},
    {"TC", "TC"},
    {"SEN", "SEN"},
    {"FF", "FF"},
    {"XOF", "XOF"},
    {"YOF", "YOF"},
    {"P", "P"},
    {"OF", "OF"},
    {"OA", "OA"},
    {"AQN", "AQN"},
    {"AS", "AS"},
    {"IMODE", "IMODE"},
    {"CH", "CH"},
    {"REFP", "REFP"},
    {"REFN", "REFN"},
    {"LTS", "LTS"},
    {"DISPM", "DISP"},
    {"DISPMODE", "DISPMODE"},
    {"DISPOUT", "DISPOUT"},
    {"FSTART", "FSTART"},
    {"FSTOP", "FSTOP"},
    {"FSTEP", "FSTEP"},
    {"SRATE", "SRATE"},
    {"NC", "NC"},
    {"CBD", "CBD"},
    {"LEN", "LEN"},
    {"STR", "STR"},
    {"TD", "TD"},
    {"SWEEP", "SWEEP"},
    {"DC", "DC"},
    {"FASTMAG", "FASTMAG"},
};
constexpr int kKeywordCount = static_cast<int>(sizeof kKeywords / sizeof kKeywords[0]);
static_assert(kKeywordCount == 40);
constexpr int kDisplayKeyword = 25;  // "DISPM", whose cells are 8 bytes

char g_queue[kLiaSimQueueSize + 1];
char g_texts[2][kKeywordCount][kLiaSimTextSize];

int CellSize(int k) { return k == kDisplayKeyword ? kLiaSimDisplayTextSize : kLiaSimTextSize; }

}  // namespace

void LiaSimWrite(int n, const char* text, u32 length) {
  if (n < 0 || n > 1) n = 0;
  // The text is taken up to its length or terminator, whichever is first.
  char work[4096];
  const std::size_t len = strnlen(text, length < sizeof work - 1 ? length : sizeof work - 1);
  std::memcpy(work, text, len);
  work[len] = '\0';
  if (std::strcmp(work, "\r\n") != 0) {
    int match = -1;
    for (int k = 0; k < kKeywordCount && match < 0; ++k)
      if (strcasecmp(work, kKeywords[k].query) == 0) match = k;
    if (match >= 0) {
      strncpy0(g_queue, g_texts[n][match], kLiaSimQueueSize);
    } else {
      for (int k = 0; k < kKeywordCount && match < 0; ++k) {
        const char* prefix = kKeywords[k].set_prefix;
        if (prefix != nullptr && strncasecmp(work, prefix, std::strlen(prefix)) == 0) match = k;
      }
      if (match >= 0)
        strncpy0(g_texts[n][match], work + std::strlen(kKeywords[match].set_prefix),
                 CellSize(match));
      else
        ReportError(kInternalError, "WriteFile1 '%s' nbytes=%d", work, static_cast<int>(length));
    }
  }
  strncat0(g_queue, "\r\n", kLiaSimQueueSize);
  strncat0(g_queue, "*", kLiaSimQueueSize);
}

u32 LiaSimRead(char* buffer, u32 wanted) {
  std::memset(buffer, 0, static_cast<std::size_t>(wanted) + 1);
  u32 got = 0;
  while (got < wanted && got < kLiaSimQueueSize && g_queue[got] != '\0') {
    buffer[got] = g_queue[got];
    ++got;
  }
  std::memmove(g_queue, g_queue + got, sizeof g_queue - got);
  std::memset(g_queue + sizeof g_queue - got, 0, got);
  buffer[got] = '\0';
  return got;
}

const char* LiaSimStoredText(int n, const char* keyword) {
  if (n < 0 || n > 1 || keyword == nullptr) return "";
  for (int k = 0; k < kKeywordCount; ++k)
    if (strcasecmp(keyword, kKeywords[k].query) == 0) return g_texts[n][k];
  return "";
}

void LiaSimReset() {
  std::memset(g_queue, 0, sizeof g_queue);
  std::memset(g_texts, 0, sizeof g_texts);
}
