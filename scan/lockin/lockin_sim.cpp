#include "scan/lockin/lockin_sim.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/strings.h"
#include "platform/sim_lockin.h"
#include "scan/lockin/lockin_commands.h"
#include "scan/lockin/lockin_replies.h"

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
constexpr int kDisplayKeyword = 25;    // "DISPM", whose cells are 8 bytes
constexpr int kOscFreqKeyword = 16;    // "OF"
constexpr int kPhaseKeyword = 15;      // "P", the 5110's phase
constexpr int kRefPhaseKeyword = 22;   // "REFP", the 7265's phase
constexpr int kSensKeyword = 11;       // "SEN"
constexpr int kAutoPhaseKeyword = 18;  // "AQN"
constexpr int kAutoSensKeyword = 19;   // "AS"
static_assert(kKeywords[kOscFreqKeyword].query[0] == 'O' &&
              kKeywords[kSensKeyword].query[0] == 'S');

char g_queue[kLiaSimQueueSize + 1];
char g_texts[2][kKeywordCount][kLiaSimTextSize];

int CellSize(int k) { return k == kDisplayKeyword ? kLiaSimDisplayTextSize : kLiaSimTextSize; }

// A new oscillator frequency drives the simulated sample: the 7265's
// millihertz, or the 5110's value and range.
void DriveSample(int n) {
  char text[kLiaSimTextSize];
  strncpy0(text, g_texts[n][kOscFreqKeyword], sizeof text);
  i32 v[2] = {};
  const int count = LiaParseReply(text, LiaReplyForm::kTwoNumbers, nullptr, v);
  static constexpr f64 kDivisors[] = {1e7, 1e6, 1e5, 1e4, 1000.0, 100.0};
  if (count == 2 && v[1] >= 0 && v[1] <= 5)
    vorlan::platform::SimLockInSetFrequency(v[0] / kDivisors[v[1]]);
  else if (count == 1)
    vorlan::platform::SimLockInSetFrequency(v[0] / 1e6);
}

// The instrument's automatic adjustments: the phase that puts the whole
// signal on the first channel, and the smallest range that holds it.
void AutoPhase(int n) {
  const f64 phase = vorlan::platform::SimLockInSample().phase_deg;
  std::snprintf(g_texts[n][kRefPhaseKeyword], kLiaSimTextSize, " %d",
                static_cast<int>(phase * 1000.0));
  int q = 0;
  i32 m = 0;
  LiaPhaseQuadrant(phase, &q, &m);
  std::snprintf(g_texts[n][kPhaseKeyword], kLiaSimTextSize, " %d %d", q, m);
}

void AutoSensitivity(int n) {
  const f64 signal = vorlan::platform::SimLockInSignalVolts();
  int code = LiaLastSensitivityCode();
  for (int k = LiaFirstSensitivityCode(); k <= LiaLastSensitivityCode(); ++k)
    if (LiaSensitivityVolts(k) >= signal) {
      code = k;
      break;
    }
  std::snprintf(g_texts[n][kSensKeyword], kLiaSimTextSize, " %d", code);
}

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
      if (match == kAutoPhaseKeyword) AutoPhase(n);
      if (match == kAutoSensKeyword) AutoSensitivity(n);
      strncpy0(g_queue, g_texts[n][match], kLiaSimQueueSize);
    } else {
      for (int k = 0; k < kKeywordCount && match < 0; ++k) {
        const char* prefix = kKeywords[k].set_prefix;
        if (prefix != nullptr && strncasecmp(work, prefix, std::strlen(prefix)) == 0) match = k;
      }
      if (match >= 0) {
        strncpy0(g_texts[n][match], work + std::strlen(kKeywords[match].set_prefix),
                 CellSize(match));
        if (match == kOscFreqKeyword) DriveSample(n);
      } else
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
  vorlan::platform::SimLockInReset();
}
