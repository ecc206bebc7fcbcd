/*
 * Sets, reads and auto-adjusts the parameters of two lock-in amplifiers through text commands on a
 * serial link. A setter brings its value into range, stores it in LIAOptions.lockIn and sends the
 * command. A getter gives the stored value when its query argument is 0; otherwise it asks the
 * instrument and converts the reply to the setter's unit, without storing it. LockInModelFlag
 * chooses the command set, code tables and ranges, so it has to be set before these calls. The
 * auto adjustments hold one LiaTransaction from the first command to the last read-back and store
 * what they read.
 */
#include "scan/lockin/lockin_commands.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/messages.h"
#include "base/number_utils.h"
#include "base/timers.h"
#include "platform/serial_port.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/option_flags.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"
#include "scan/lockin/lockin_replies.h"

namespace {

// Longer commands are cut by vsnprintf, so this must hold the longest command word with its
// numbers and the closing zero.
constexpr int kCommandSize = 80;

// Any other model value, 0 included, takes the 7265 branch of the setters and getters. The flag is
// loaded anew at each call.
bool Is5110() { return LockInModelFlag.load() == 5110; }
bool Simulated() { return IntLiaFlag.load() != 0; }
// The 7265's fast time constants; never for another model.
bool FastTimeConstants() { return !Is5110() && OptionFlag.Option7265 != 0; }

// Lock-in n, or lock-in 0 after reporting "<name> n = %d".
i16 Checked(const char* name, i16 n) {
  // The number indexes arrays in LIAOptions and LockInLink, so every setter and getter passes it
  // through here first. After a wrong number the call goes on and acts on lock-in 0.
  if (n >= 0 && n <= 1) return n;
  char text[64];
  std::snprintf(text, sizeof text, "%s n = %d", name, n);
  ReportError(kInternalError, "%s", text);
  return 0;
}

// There is no range check here: n must have passed Checked or a check of its own. The reference is
// to the shared settings, so a write through it is seen at once by every reader.
LockInSettings& Live(i16 n) { return LIAOptions.lockIn[n]; }

// A code setting's value 1..last, or 1 after reporting "<name> %d %d".
i32 CodeInRange(const char* name, i16 n, i32 value, i32 last) {
  if (value >= 1 && value <= last) return value;
  ReportError(kInternalError, "%s %d %d", name, n, value);
  return 1;
}

void Send(i16 n, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Send(i16 n, const char* format, ...) {
  char command[kCommandSize];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(command, sizeof command, format, args);
  va_end(args);
  // Nothing comes back from here, so a setter returns the value it stored without learning whether
  // the command arrived.
  lia_SendCommand(n, command);
}

f64 Clamp(f64 value, f64 lower, f64 upper) {
  // A value that is no number takes the lower limit: it must not reach a
  // conversion to an integer.
  if (std::isnan(value) || value <= lower) return lower;
  if (value >= upper) return upper;
  return value;
}

// Cuts towards zero, so -250.7 becomes -250. The value must fit 32 bits; the callers limit theirs
// beforehand.
i32 Truncate(f64 value) { return static_cast<i32>(std::trunc(value)); }

// RoundToInt of value x scale, or false when that is no 32-bit number.
bool Key(f64 value, f64 scale, i32* key) {
  const f64 x = value * scale;
  // The test is written as a negation so that a value that is no number fails it too. The limits
  // lie just inside the 32-bit range, and on false the key is not written.
  if (!(x > -2.0e9 && x < 2.0e9)) return false;
  *key = RoundToInt(x);
  return true;
}

// --- Code tables ----------------------------------------------------------

// The sequence 1, 2, 5, 10, 20, 50, ...: its entry k.
f64 Sequence125(int k) {
  static constexpr f64 kMantissa[3] = {1.0, 2.0, 5.0};
  // The division k / 3 is meant as an integer one: for k = 7 the mantissa is 2 and the power 2,
  // which gives 200.
  return kMantissa[k % 3] * std::pow(10.0, k / 3);
}
// The position of an integer key in that sequence, or -1.
int SequencePosition(i32 key, int last) {
  for (int k = 0; k <= last; ++k)
    if (static_cast<f64>(key) == Sequence125(k)) return k;
  return -1;
}

// Code 21 is 10^7 units of 100 nV, which is 1 V.
constexpr int kSens5110Last = 21;  // 100 nV .. 1 V in units of 100 nV
// Code 27 is 10^9 units of 1 nV, again 1 V; as a key it still fits 32 bits.
constexpr int kSens7265Last = 27;  // 1 nV .. 1 V in units of 1 nV
constexpr f64 kSens5110Unit = 1e-7;
constexpr f64 kSens7265Unit = 1e-9;

// Keys and seconds are parallel arrays: entry i of one belongs to entry i of the other, and both
// must change together. The integer keys, here in ms, spare the search a comparison of decimal
// fractions such as 0.003.
constexpr i32 kTc5110Keys[] = {0, 1, 3, 10, 30, 100, 300, 1000, 3000, 10000, 30000, 100000, 300000};
constexpr f64 kTc5110Seconds[] = {0.0, 0.001, 0.003, 0.01, 0.03,  0.1,  0.3,
                                  1.0, 3.0,   10.0,  30.0, 100.0, 300.0};
constexpr i32 kTcFastKeys[] = {10, 20, 40, 80, 160, 320, 640};  // us, codes 0..6
constexpr f64 kTcFastSeconds[] = {1e-5, 2e-5, 4e-5, 8e-5, 1.6e-4, 3.2e-4, 6.4e-4};
constexpr i32 kTc7265Keys[] = {5, 10, 20, 50, 100, 200, 500};  // ms, codes 7..13
constexpr f64 kTc7265Seconds[] = {0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5};
constexpr int kTc7265FirstCode = 7;

// The position in the arrays plus firstCode is the code the instrument uses. The fallbackCode is
// already such a code and must not be shifted again.
struct TimeConstantTable {
  const i32* keys;
  const f64* seconds;
  int count;
  int firstCode;
  f64 scale;  // seconds -> key
  int fallbackCode;
  f64 fallbackSeconds;
};

TimeConstantTable TimeConstants() {
  // The fall-back must name one entry in both forms: here code 5 is 0.1 s, and in the last table
  // code 7 is 0.005 s.
  if (Is5110()) return {kTc5110Keys, kTc5110Seconds, 13, 0, 1000.0, 5, 0.1};
  // With the option set the fast table replaces the slow one. A setting of 0.1 s then has the key
  // 100000, is not found and falls back to 1e-5 s.
  if (FastTimeConstants()) return {kTcFastKeys, kTcFastSeconds, 7, 0, 1e6, 0, 1e-5};
  return {kTc7265Keys, kTc7265Seconds, 7, kTc7265FirstCode, 1000.0, kTc7265FirstCode, 0.005};
}

// --- Queries --------------------------------------------------------------

// Asks lock-in n with a query word; false (and the lock-in's enabled field
// cleared) when a step fails. `reply` holds kLiaReplyMax + 1 bytes.
bool Ask(i16 n, const char* word, char* reply) {
  // Clearing the extra byte as well keeps the reply ended by a zero even when all kLiaReplyMax
  // characters are used.
  std::memset(reply, 0, kLiaReplyMax + 1);
  // The transaction keeps the word, its terminator and the reply together. The auto adjustments
  // call getters while they hold one themselves, so it has to nest.
  const LiaTransaction transaction;
  // The chain stops at the first step that fails, so no reply is waited for after a word that was
  // not sent.
  bool ok = transaction.held() && lia_SendStr(n, word) == 0 && lia_SendStr(n, "\r\n") == 0 &&
            lia_ReceiveStr(n, reply, kLiaReplyMax) == 0;
  // A link that could not be had says nothing about the instrument, so the lock-in stays enabled
  // in that case.
  if (!ok && transaction.held()) Live(n).enabled = 0;
  return ok;
}

// The outcome of a query: the numbers read, or why there are none.
struct Reply {
  // The two fields tell apart no answer, after which the getter quietly keeps the stored value,
  // and an answer with too few numbers, which is reported.
  bool asked = false;  // the instrument answered
  int count = 0;       // numbers read
  i32 v[2] = {0, 0};
  char text[kLiaReplyMax + 1] = {};  // the reply as received
};

// Queries and parses. A model-less library does not query.
Reply Query(i16 n, const char* word, LiaReplyForm form, const char* remove = nullptr) {
  Reply r;
  // The empty Reply has asked false, so the getters return their stored values without an error.
  if (LockInModelFlag.load() == 0) return r;
  char work[kLiaReplyMax + 1];
  if (!Ask(n, word, work)) return r;
  r.asked = true;
  // The text is copied before the parser gets the writable buffer, so a trace shows the reply as
  // it came.
  std::memcpy(r.text, work, sizeof r.text);
  r.count = LiaParseReply(work, form, remove, r.v);
  return r;
}

// A reply that holds fewer numbers than its form asks: reported, and the
// stored value stands.
bool Usable(const Reply& r, int wanted) {
  // Silence is not reported here; Ask has already cleared the enabled field if an exchange failed.
  if (!r.asked) return false;
  if (r.count >= wanted) return true;
  ReportError(err::kLockInInvalidReply);
  return false;
}

// A number that maps to no value: traced, reported, and the default given.
void Unknown(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Unknown(const char* format, ...) {
  char line[256];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  TracePrintf("%s", line);
  ReportError(err::kLockInInvalidReply);
}

// A coded getter over a table of replies 0..count-1.
template <typename T>
T CodedGet(const char* name, i16 n, i16 query, const char* word, T stored, const T* values,
           int count, T fallback, const char* remove = nullptr) {
  // Three outcomes are kept apart: no usable reply gives the stored value, a number inside the
  // table gives its entry, and a number outside it is reported and gives the fall-back. For DR a
  // reply of 0 picks the first entry, 3.
  if (query == 0) return stored;
  const Reply r = Query(n, word, LiaReplyForm::kOneNumber, remove);
  if (!Usable(r, 1)) return stored;
  if (r.v[0] >= 0 && r.v[0] < count) return values[r.v[0]];
  Unknown("%s Read %d %d '%s'\n", name, n, r.v[0], r.text);
  return fallback;
}

// --- Auto adjustments -----------------------------------------------------

// The port's time-outs raised for an adjustment the instrument takes long
// over, and put back when the adjustment ends (not for the simulation).
class LongTimeouts {
 public:
  // The old time-out is saved before the body changes it. It is read from LockInLink, which both
  // lock-ins share, so their time-outs change together.
  explicit LongTimeouts(i16 n) : n_(n), saved_(LockInLink.readTimeoutMs) {
    if (!Simulated() && LockInLink.port[n_] != kLiaPortClosed) {
      LockInLink.readTimeoutMs = 30000;
      vorlan::platform::SerialSetTimeouts(static_cast<int>(LockInLink.port[n_]), 30000, 1000);
    }
  }
  // Restoring in the destructor covers the early returns after a failed adjustment too.
  ~LongTimeouts() {
    if (!Simulated() && LockInLink.port[n_] != kLiaPortClosed) {
      LockInLink.readTimeoutMs = saved_;
      vorlan::platform::SerialSetTimeouts(static_cast<int>(LockInLink.port[n_]), saved_, 1000);
    }
  }
  // A copy would restore the time-out a second time when it ends.
  LongTimeouts(const LongTimeouts&) = delete;
  LongTimeouts& operator=(const LongTimeouts&) = delete;

 private:
  i16 n_;
  int saved_;
};

// The adjustment word, its terminator and the reply; 0 when all succeeded.
i16 Adjust(i16 n, const char* word) {
  char reply[kLiaReplyMax + 1];
  i16 status = static_cast<i16>(lia_SendStr(n, word) | lia_SendStr(n, "\r\n"));
  // A reply is awaited once both sends succeeded. Its text is dropped: the status alone tells that
  // the instrument finished.
  if (status == 0) status = lia_ReceiveStr(n, reply, kLiaReplyMax);
  return status;
}

bool PortOpen(i16 n) { return LockInLink.open != 0 && LockInLink.port[n] != kLiaPortClosed; }

// The setters of a code 1..last, sent as code - 1 after their command word,
// and of a switch, sent as 0 or 1 (without a word: stored only).
struct CodeSetter {
  const char* name;
  // The pointer to a member lets SetCode write whichever setting the entry names, so a new coded
  // setting needs just a table entry and its thin public setter.
  u32 LockInSettings::*field;
  i32 last;
  const char* word;
};
struct SwitchSetter {
  const char* name;
  u16 LockInSettings::*field;
  const char* word;
};
constexpr CodeSetter kLineReject{"lia_setLineReject", &LockInSettings::lineRejection, 4, "LF"};
constexpr CodeSetter kFilterType{"lia_setFilterType", &LockInSettings::filterType, 3, "FLT"};
constexpr SwitchSetter kExpand{"lia_setExpand", &LockInSettings::expand, nullptr};
constexpr SwitchSetter kSlope12DB{"lia_setSlope12DB", &LockInSettings::slope12dB, "XDB"};
constexpr SwitchSetter kTrack{"lia_setTrack", &LockInSettings::autoTracking, "ATC"};

i32 SetCode(const CodeSetter& s, i16 n, i32 value) {
  n = Checked(s.name, n);
  value = CodeInRange(s.name, n, value, s.last);
  // Stored values count from 1 and the instrument's codes from 0: filter type 3 is stored as 3 and
  // sent as "FLT 2". The getters' tables turn the code back.
  Live(n).*s.field = static_cast<u32>(value);
  Send(n, "%s %d", s.word, value - 1);
  return value;
}

i16 SetSwitch(const SwitchSetter& s, i16 n, i16 on) {
  n = Checked(s.name, n);
  Live(n).*s.field = on != 0 ? 1 : 0;
  if (s.word != nullptr) Send(n, "%s %d", s.word, on != 0 ? 1 : 0);
  // The stored and sent value is 0 or 1, while the caller gets its own argument back: 5 is stored
  // as 1 and returned as 5.
  return on;
}

}  // namespace

// --- Coded setters --------------------------------------------------------

i32 lia_setDynamicRes(i16 n, i32 value) {
  n = Checked("lia_setDynamicRes", n);
  i32 code = 0, stored = 1;
  // The instrument's order differs from ours: 1 is sent as 1, 2 as 2 and 3 as 0. The table in
  // lia_getDynamicRes is the inverse, so the two must be changed together.
  switch (value) {
    case 1: code = 1; break;
    case 2: code = 2, stored = 2; break;
    case 3: code = 0, stored = 3; break;
    default: ReportError(kInternalError, "lia_setDynamicRes %d %d", n, value);
  }
  Live(n).dynamicReserve = static_cast<u32>(stored);
  Send(n, "DR %d", code);
  return stored;
}

i32 lia_setLineReject(i16 n, i32 value) { return SetCode(kLineReject, n, value); }

i32 lia_setFilterType(i16 n, i32 value) { return SetCode(kFilterType, n, value); }

i32 lia_setOutputType(i16 n, i32 value) {
  n = Checked("lia_setOutputType", n);
  value = CodeInRange("lia_setOutputType", n, value, 2);
  Live(n).outputType = static_cast<u32>(value);
  if (Is5110()) {
    Send(n, "D2 %d", value == 1 ? 0 : 2);
    return value;
  }
  // Type 1 sends the pair 0 and 1 and type 2 the pair 2 and 3; lia_getOutputType recognises type 2
  // by exactly that second pair.
  Send(n, "CH 1 %d", value == 1 ? 0 : 2);
  Send(n, "CH 2 %d", value == 1 ? 1 : 3);
  // The row is the output type less 1 and the column the number of the output.
  static constexpr int kOutputs[2][4] = {{9, 5, 7, 10}, {11, 3, 4, 7}};
  for (int output = 0; output < 4; ++output)
    Send(n, "DISPOUT %d %d", output, kOutputs[value - 1][output]);
  return value;
}

i32 lia_setRefInternal(i16 n, i32 value) {
  n = Checked("lia_setRefInternal", n);
  Live(n).referenceSource = static_cast<u32>(value);
  if (value < 1 || value > 3) {
    ReportError(kInternalError, "lia_setRefInternal %d %d", n, value);
    Send(n, "IE %d", 0);
    return 1;
  }
  // The codes are the values less 1, as the table in lia_getRefInternal expects.
  Send(n, "IE %d", value - 1);
  return value;
}

i16 lia_setExpand(i16 n, i16 on) { return SetSwitch(kExpand, n, on); }

i16 lia_setSlope12DB(i16 n, i16 on) { return SetSwitch(kSlope12DB, n, on); }

i32 lia_setMode_2F(i16 n, i32 value) {
  n = Checked("lia_setMode_2F", n);
  if (Is5110()) {
    const u16 on = static_cast<i16>(value) != 0 ? 1 : 0;
    Live(n).mode2F = on;
    Send(n, "F2F %d", on);
    return on;
  }
  // Here 0, 1 and 2 are stored and sent one higher, so 2 becomes "REFN 3". Any other value counts
  // as 0. The 5110 knows just on and off.
  const u16 harmonic = value == 1 || value == 2 ? static_cast<u16>(value) : 0;
  Live(n).mode2F = harmonic;
  Send(n, "REFN %d", harmonic + 1);
  return harmonic;
}

i16 lia_setTrack(i16 n, i16 on) { return SetSwitch(kTrack, n, on); }

// --- Physical setters -----------------------------------------------------

f64 lia_setTimeConstant(i16 n, f64 seconds) {
  n = Checked("lia_setTimeConstant", n);
  const TimeConstantTable t = TimeConstants();
  i32 key = 0;
  int code = -1;
  // A value that gives no key leaves the code at -1, as one missing from the table does, so both
  // end in the fall-back.
  if (Key(seconds, t.scale, &key))
    for (int i = 0; i < t.count; ++i)
      if (t.keys[i] == key) code = i;
  f64 stored;
  if (code < 0) {
    ReportError(kInternalError, "lia_setTimeConstant %d %f", n, seconds);
    code = t.fallbackCode;
    stored = t.fallbackSeconds;
  } else {
    stored = t.seconds[code];
    // Seconds are taken by position before the code is shifted. For 0.02 s in the 7265's slow
    // table the key 20 is at position 2 and the code sent is 9; on the 5110, 0.03 s has the key 30
    // and is sent as "TC 4".
    code += t.firstCode;
  }
  Live(n).timeConstant = stored;
  Send(n, "TC %d", code);
  return stored;
}

f64 lia_setSensitivity(i16 n, f64 volts) {
  n = Checked("lia_setSensitivity", n);
  const bool m5110 = Is5110();
  const f64 unit = m5110 ? kSens5110Unit : kSens7265Unit;
  i32 key = 0;
  // For 1 mV the 5110's key is 10000, position 12, and the 7265's key is 1000000, position 18. The
  // key is rounded first, so small errors of the division do not matter.
  int code = Key(volts, 1.0 / unit, &key)
                 ? SequencePosition(key, m5110 ? kSens5110Last : kSens7265Last)
                 : -1;
  // The 7265 has no 1 nV range.
  if (!m5110 && code == 0) code = -1;
  if (code < 0) {
    ReportError(kInternalError, "lia_setSenitivity %d %f", n, volts);
    // The fall-back range is the one sent, and the value stored with it.
    code = m5110 ? 10 : 13;
  }
  // The stored value is computed back from the code, so it matches the range sent exactly. The
  // fall-back code 10 gives 2000 x 100 nV = 0.2 mV, and 13 gives 20000 x 1 nV = 0.02 mV.
  const f64 stored = Sequence125(code) * unit;
  Live(n).sensitivity = stored;
  Send(n, "SEN %d", code);
  return stored;
}

f64 lia_setFilterFreq(i16 n, f64 khz) {
  n = Checked("lia_setFilterFreq", n);
  // The limits are the ends of the range table below in kHz, so after this a range is found for
  // every value.
  khz = Clamp(khz, 0.0005, 105.0);
  Live(n).filterFrequency = khz;
  const f64 f = khz * 1000.0;
  struct Range {
    f64 low, high, scale;
    bool closed;
  };
  // Neighbouring ranges overlap and the first that fits is taken, which gives the finest step. The
  // last one is closed so that 105 kHz itself still fits.
  static constexpr Range kRanges[] = {{0.5, 12.0, 1000.0, false},
                                      {10.0, 120.0, 100.0, false},
                                      {100.0, 1200.0, 10.0, false},
                                      {1000.0, 12000.0, 1.0, false},
                                      {10000.0, 105000.0, 0.1, true}};
  for (int r = 0; r < 5; ++r) {
    const Range& range = kRanges[r];
    if (f >= range.low && (f < range.high || (range.closed && f <= range.high))) {
      // For 0.05 kHz, f is 50 Hz, range 1 applies and "FF 5000 1" is sent; lia_getFilterFreq
      // divides 5000 by 1e5 and is back at 0.05.
      Send(n, "FF %d %d", Truncate(f * range.scale), r);
      break;
    }
  }
  return khz;
}

namespace {

f64 SetOffset(i16 n, i16 on, f64 fraction, bool second) {
  fraction = Clamp(fraction, -1.0, 1.0);
  LockInSettings& s = Live(n);
  // The settings have one on switch for both channels, so the last call decides it, whichever
  // channel it was for.
  s.offsetOn = on != 0 ? 1 : 0;
  (second ? s.offset2 : s.offset1) = fraction;
  // The offset travels in thousandths: -0.25 with the switch on is sent as "1 -250" after the
  // channel's command word.
  Send(n, second ? "YOF %c %d" : "XOF %c %d", on != 0 ? '1' : '0', Truncate(fraction * 1000.0));
  return fraction;
}

}  // namespace

f64 lia_setOffsetCh1(i16 n, i16 on, f64 fraction) {
  return SetOffset(Checked("lia_setOffsetCh1", n), on, fraction, false);
}

f64 lia_setOffsetCh2(i16 n, i16 on, f64 fraction) {
  return SetOffset(Checked("lia_setOffsetCh2", n), on, fraction, true);
}

f64 lia_setRefPhase(i16 n, f64 degrees) {
  n = Checked("lia_setRefPhase", n);
  // The 7265 takes the whole angle in thousandths of a degree: 45 is sent as "REFP 45000".
  if (!Is5110()) {
    degrees = Clamp(degrees, -180.0, 180.0);
    Live(n).referencePhase = degrees;
    lia_setDisplay(7);
    Send(n, "REFP %d", Truncate(degrees * 1000.0));
    return degrees;
  }
  degrees = Clamp(degrees, -179.9, 180.0);
  Live(n).referencePhase = degrees;
  int q = 0;
  i32 m = 0;
  // The 5110 wants a quadrant and a remainder: -90 is handled as 270 and sent as quadrant 2 with
  // 90000.
  LiaPhaseQuadrant(degrees, &q, &m);
  Send(n, "P %d %d", q, m);
  return degrees;
}

f64 lia_setOscFreq(i16 n, f64 khz) {
  n = Checked("lia_setOscFreq", n);
  if (!Is5110()) {
    khz = Clamp(khz, 0.0, 250.0);
    Live(n).oscFrequency = khz;
    if (!LockInLink.noReply) lia_setDisplay(1);
    // The unit is a thousandth of a hertz, so 1.5 kHz is sent as 1500000 and the upper limit of
    // 250 kHz still fits 32 bits.
    Send(n, "OF %d", Truncate(khz * 1e6));
    return khz;
  }
  khz = Clamp(khz, 0.0005, 105.0);
  Live(n).oscFrequency = khz;
  const f64 f = khz * 1000.0;
  struct Range {
    f64 low, high, scale;
  };
  static constexpr Range kRanges[] = {{0.5, 2.0, 10000.0},    {1.8, 20.0, 1000.0},
                                      {18.0, 200.0, 100.0},   {180.0, 2000.0, 10.0},
                                      {1800.0, 20000.0, 1.0}, {18000.0, 105000.0, 0.1}};
  // As for the filter, the first range that fits wins and the last includes its upper end. For
  // 0.01 kHz, f is 10 Hz, so range 1 applies and "OF 10000 1" is sent.
  for (int r = 0; r < 6; ++r) {
    const Range& range = kRanges[r];
    if (f >= range.low && (f < range.high || (r == 5 && f <= range.high))) {
      Send(n, "OF %d %d", Truncate(f * range.scale), r);
      break;
    }
  }
  return khz;
}

f64 lia_setOscLevel(i16 n, f64 volts) {
  n = Checked("lia_setOscLevel", n);
  // The models differ in limit and unit: 1.5 V is sent as 1500 to the 5110 and as 1500000 to the
  // 7265. lia_getOscLevel divides by the same factors.
  if (Is5110()) {
    volts = Clamp(volts, 0.0, 2.0);
    Live(n).oscLevel = volts;
    Send(n, "OA %d", Truncate(volts * 1000.0));
    return volts;
  }
  volts = Clamp(volts, 0.0, 5.0);
  Live(n).oscLevel = volts;
  lia_setDisplay(0);
  Send(n, "OA %d", Truncate(volts * 1e6));
  return volts;
}

// --- Getters --------------------------------------------------------------

i32 lia_getDynamicRes(i16 n, i16 query) {
  n = Checked("lia_getDynamicRes", n);
  static constexpr i32 kValues[] = {3, 1, 2};
  return CodedGet<i32>("lia_getDynamicRes", n, query, "DR",
                       static_cast<i32>(Live(n).dynamicReserve), kValues, 3, 1);
}

i32 lia_getLineReject(i16 n, i16 query) {
  n = Checked("lia_getLineReject", n);
  static constexpr i32 kValues[] = {1, 2, 3, 4};
  return CodedGet<i32>("lia_getLineReject", n, query, "LF", static_cast<i32>(Live(n).lineRejection),
                       kValues, 4, 1);
}

i32 lia_getFilterType(i16 n, i16 query) {
  n = Checked("lia_getFilterType", n);
  static constexpr i32 kValues[] = {1, 2, 3};
  return CodedGet<i32>("lia_getFilterType", n, query, "FLT", static_cast<i32>(Live(n).filterType),
                       kValues, 3, 1);
}

i32 lia_getOutputType(i16 n, i16 query) {
  n = Checked("lia_getOutputType", n);
  const i32 stored = static_cast<i32>(Live(n).outputType);
  if (Is5110()) {
    static constexpr i32 kValues[] = {1, 1, 2};  // only 0 and 2 are answers
    if (query == 0) return stored;
    const Reply r = Query(n, "D2", LiaReplyForm::kOneNumber, "D2");
    if (!Usable(r, 1)) return stored;
    if (r.v[0] == 0 || r.v[0] == 2) return kValues[r.v[0]];
    Unknown("lia_getOutputType Read %d %d '%s'\n", n, r.v[0], r.text);
    return 1;
  }
  if (query == 0) return stored;
  const Reply r = Query(n, "CH", LiaReplyForm::kTwoNumbers);
  if (!Usable(r, 2)) return stored;
  // Any readable pair other than 2 and 3 counts as type 1 and is not reported.
  return r.v[0] == 2 && r.v[1] == 3 ? 2 : 1;
}

i32 lia_getRefInternal(i16 n, i16 query) {
  n = Checked("lia_getRefInternal", n);
  static constexpr i32 kValues[] = {1, 2, 3};
  // Unlike the other coded getters, a number outside the table gives the last value, 3.
  return CodedGet<i32>("lia_getRefInternal", n, query, "IE",
                       static_cast<i32>(Live(n).referenceSource), kValues, 3, 3);
}

// The query argument has no effect: the setter sends no command for this switch, so the stored
// value is all there is.
i16 lia_getExpand(i16 n, i16) {
  n = Checked("lia_getExpand", n);
  return static_cast<i16>(Live(n).expand);
}

i16 lia_getSlope12DB(i16 n, i16 query) {
  n = Checked("lia_getSlope12DB", n);
  static constexpr i16 kValues[] = {0, 1};
  return CodedGet<i16>("lia_getSlope12DB", n, query, "XDB", static_cast<i16>(Live(n).slope12dB),
                       kValues, 2, 0);
}

i16 lia_getMode_2F(i16 n, i16 query) {
  n = Checked("lia_getMode_2F", n);
  const i16 stored = static_cast<i16>(Live(n).mode2F);
  if (Is5110()) {
    static constexpr i16 kValues[] = {0, 1};
    return CodedGet<i16>("lia_getMode_2F", n, query, "F2F", stored, kValues, 2, 0, "F2F");
  }
  // The 7265 answers the harmonic 1..3.
  static constexpr i16 kValues[] = {-1, 0, 1, 2};
  if (query == 0) return stored;
  const Reply r = Query(n, "REFN", LiaReplyForm::kOneNumber, "REFN");
  if (!Usable(r, 1)) return stored;
  // The reply serves as the index, so entry 0 of the table is a filler that this test keeps out of
  // reach.
  if (r.v[0] >= 1 && r.v[0] <= 3) return kValues[r.v[0]];
  Unknown("lia_getMode_2F(7265) Read %d %d '%s'\n", n, r.v[0], r.text);
  return 0;
}

i16 lia_getTrack(i16 n, i16 query) {
  n = Checked("lia_getTrack", n);
  static constexpr i16 kValues[] = {0, 1};
  return CodedGet<i16>("lia_getTrack", n, query, "ATC", static_cast<i16>(Live(n).autoTracking),
                       kValues, 2, 0);
}

f64 lia_getTimeConstant(i16 n, i16 query) {
  n = Checked("lia_getTimeConstant", n);
  const TimeConstantTable t = TimeConstants();
  if (query == 0) return Live(n).timeConstant;
  const Reply r = Query(n, "TC", LiaReplyForm::kOneNumber);
  if (!Usable(r, 1)) return Live(n).timeConstant;
  // The instrument's code becomes a position: in the 7265's slow table code 9 is position 2, 0.02
  // s. Codes 0 to 6 turn negative there and end in the fall-back.
  const i32 index = r.v[0] - t.firstCode;
  if (index >= 0 && index < t.count) return t.seconds[index];
  // The default of the table is its fall-back value.
  Unknown("lia_getTimeConstant Read %d %d '%s'\n", n, r.v[0], r.text);
  return t.fallbackSeconds;
}

f64 lia_getSensitivity(i16 n, i16 query) {
  n = Checked("lia_getSensitivity", n);
  if (query == 0) return Live(n).sensitivity;
  const Reply r = Query(n, "SEN", LiaReplyForm::kOneNumber);
  if (!Usable(r, 1)) return Live(n).sensitivity;
  // LiaSensitivityVolts gives 0.0 for a code out of range; no valid range is 0 V, so the test
  // tells them apart.
  if (const f64 volts = LiaSensitivityVolts(r.v[0]); volts > 0.0) return volts;
  Unknown("lia_getSensitivity Read %d %d '%s'\n", n, r.v[0], r.text);
  return 0.1;
}

f64 lia_getFilterFreq(i16 n, i16 query) {
  n = Checked("lia_getFilterFreq", n);
  if (query == 0) return Live(n).filterFrequency;
  const Reply r = Query(n, "FF", LiaReplyForm::kTwoNumbers);
  if (!Usable(r, 2)) return Live(n).filterFrequency;
  // Each divisor is the setter's scale for that range times 1000, because the result is in kHz.
  // The table has to follow kRanges in lia_setFilterFreq.
  static constexpr f64 kDivisors[] = {1e6, 1e5, 1e4, 1000.0, 100.0};
  if (r.v[1] >= 0 && r.v[1] <= 4) return r.v[0] / kDivisors[r.v[1]];
  Unknown("lia_getFilterFreq Read %d %d %d '%s'\n", n, r.v[0], r.v[1], r.text);
  return 1000.0;
}

i16 lia_getOffset(i16 n, i16 query) {
  n = Checked("lia_getOffset", n);
  if (query == 0) return static_cast<i16>(Live(n).offsetOn);
  const Reply r = Query(n, "XOF", LiaReplyForm::kTwoNumbers);
  if (!Usable(r, 2)) return static_cast<i16>(Live(n).offsetOn);
  // The XOF reply holds the switch first and the offset in thousandths second; lia_getOffsetCh1
  // uses the other half of the same reply.
  if (r.v[0] == 0 || r.v[0] == 1) return static_cast<i16>(r.v[0]);
  Unknown("lia_getOffset Read %d %d %d '%s'\n", n, r.v[0], r.v[1], r.text);
  return 0;
}

f64 lia_getOffsetCh1(i16 n, i16 query) {
  n = Checked("lia_getOffsetCh1", n);
  if (query == 0) return Live(n).offset1;
  const Reply r = Query(n, "XOF", LiaReplyForm::kTwoNumbers);
  return Usable(r, 2) ? r.v[1] / 1000.0 : Live(n).offset1;
}

f64 lia_getOffsetCh2(i16 n, i16 query) {
  n = Checked("lia_getOffsetCh2", n);
  if (query == 0) return Live(n).offset2;
  const Reply r = Query(n, "YOF", LiaReplyForm::kTwoNumbers);
  return Usable(r, 2) ? r.v[1] / 1000.0 : Live(n).offset2;
}

f64 lia_getRefPhase(i16 n, i16 query) {
  n = Checked("lia_getRefPhase", n);
  if (query == 0) return Live(n).referencePhase;
  f64 degrees;
  if (Is5110()) {
    const Reply r = Query(n, "P", LiaReplyForm::kTwoNumbers);
    if (!Usable(r, 2)) return Live(n).referencePhase;
    if (r.v[0] < 0 || r.v[0] > 3) {
      Unknown("lia_getRefPhase Read %d %d %d '%s'\n", n, r.v[0], r.v[1], r.text);
      return 0.0;
    }
    // The remainder may exceed 90 degrees, so quadrant 0 with 95000 and quadrant 1 with 5000 both
    // read as 95.
    degrees = r.v[1] / 1000.0 + 90.0 * r.v[0];
  } else {
    const Reply r = Query(n, "REFP", LiaReplyForm::kOneNumber);
    if (!Usable(r, 1)) return Live(n).referencePhase;
    degrees = r.v[0] / 1000.0;
  }
  // Brings the angle back to the setters' range: 270 becomes -90, while 180 stays.
  return degrees > 180.0 ? degrees - 360.0 : degrees;
}

f64 lia_getOscFreq(i16 n, i16 query) {
  n = Checked("lia_getOscFreq", n);
  if (query == 0) return Live(n).oscFrequency;
  if (!Is5110()) {
    const Reply r = Query(n, "OF", LiaReplyForm::kOneNumber);
    return Usable(r, 1) ? r.v[0] / 1e6 : Live(n).oscFrequency;
  }
  const Reply r = Query(n, "OF", LiaReplyForm::kTwoNumbers);
  if (!Usable(r, 2)) return Live(n).oscFrequency;
  // The setter's scales times 1000, one for each of its six ranges, for a result in kHz.
  static constexpr f64 kDivisors[] = {1e7, 1e6, 1e5, 1e4, 1000.0, 100.0};
  if (r.v[1] >= 0 && r.v[1] <= 5) return r.v[0] / kDivisors[r.v[1]];
  Unknown("lia_getOscFreq Read %d %d %d '%s'\n", n, r.v[0], r.v[1], r.text);
  return 1.0;
}

f64 lia_getOscLevel(i16 n, i16 query) {
  n = Checked("lia_getOscLevel", n);
  if (query == 0) return Live(n).oscLevel;
  const Reply r = Query(n, "OA", LiaReplyForm::kOneNumber);
  if (!Usable(r, 1)) return Live(n).oscLevel;
  return r.v[0] / (Is5110() ? 1000.0 : 1e6);
}

void LiaPhaseQuadrant(f64 degrees, int* q, i32* m) {
  const f64 p = degrees < 0.0 ? degrees + 360.0 : degrees;
  f64 base;
  // The borders lie 10 degrees beyond each quarter turn, so a remainder goes up to 100 degrees.
  // For example 95 gives quadrant 0 with 95000, 150 gives quadrant 1 with 60000, and -45, taken as
  // 315, gives quadrant 3 with 45000.
  if (p <= 100.0) {
    *q = 0, base = 0.0;
  } else if (p <= 190.0) {
    *q = 1, base = 90.0;
  } else if (p <= 280.0) {
    *q = 2, base = 180.0;
  } else {
    *q = 3, base = 270.0;
  }
  *m = Truncate((p - base) * 1000.0);
}

f64 LiaSensitivityVolts(int code) {
  // The limits depend on the model in use, so one code can be valid for one model and give 0.0 for
  // the other.
  if (code < LiaFirstSensitivityCode() || code > LiaLastSensitivityCode()) return 0.0;
  return Sequence125(code) * (Is5110() ? kSens5110Unit : kSens7265Unit);
}
// Code 0 would be the 1 nV entry of the sequence, which lia_setSensitivity refuses for the 7265 as
// well.
int LiaFirstSensitivityCode() { return Is5110() ? 0 : 1; }
int LiaLastSensitivityCode() { return Is5110() ? kSens5110Last : kSens7265Last; }

// --- Other operations -----------------------------------------------------

void lia_setDisplay(i16 page) { Send(0, "DISP 3 %d", page); }

void lia_SetupForMode(u32 mode) {
  StatusPrintf("%s", "Now communicating");
  lia_setOutputType(0, 1);
  // Mode 30 asks for 2, which the 7265 gets as "REFN 3" and the 5110 as "F2F 1". Every other mode
  // sets it back to 0.
  lia_setMode_2F(0, mode == 30 ? 2 : 0);
  StatusClear();
}

void lia_AutoConfigure(i16 n, i16 mode) {
  // Here a wrong number ends the call instead of falling back to lock-in 0, so the wrong
  // instrument is not adjusted.
  if (n < 0 || n > 1 || !PortOpen(n)) {
    ReportError(kInternalError, "lia_AutoConfigure n=%d", n);
    return;
  }
  const LiaTransaction transaction;
  if (!transaction.held()) return;
  {
    // The inner block ends the long time-outs before the read-back, so the getters below wait no
    // longer than usual.
    const LongTimeouts timeouts(n);
    // Mode 0 runs both adjustments, phase before sensitivity, mode 2 just AQN and mode 1 just AS.
    // Any other mode goes straight to the read-back. A failure leaves the stored settings as they
    // were.
    if ((mode == 0 || mode == 2) && Adjust(n, "AQN") != 0) return;
    if ((mode == 0 || mode == 1) && Adjust(n, "AS") != 0) return;
  }
  LockInSettings& s = Live(n);
  // The getters do not store what they read, so it is done here. If a query gets no usable reply,
  // the getter gives the stored value and the assignment changes nothing.
  s.referencePhase = lia_getRefPhase(n, 1);
  s.sensitivity = lia_getSensitivity(n, 1);
  s.slope12dB = static_cast<u16>(lia_getSlope12DB(n, 1));
}

void lia_AutoSensitivityConfigure() {
  if (!PortOpen(0)) {
    ReportError(kInternalError, "%s", "lia_AutoConfigure n=0");
    return;
  }
  const LiaTransaction transaction;
  if (!transaction.held()) return;
  // Declared after the transaction, so the time-outs are put back before the link is released.
  // They also cover the read-back here.
  const LongTimeouts timeouts(0);
  if (Adjust(0, "AS") != 0) return;
  // The pause lies between the answer to AS and the query for the new range; the transaction stays
  // held meanwhile.
  Delay_ms(1000);
  // In the simulation the stored sensitivity is kept as it is.
  if (!Simulated()) Live(0).sensitivity = lia_getSensitivity(0, 1);
}

void lia_AutoPhaseConfigure() {
  if (!PortOpen(0)) {
    ReportError(kInternalError, "%s", "lia_AutoPhaseConfigure n=0");
    return;
  }
  const LiaTransaction transaction;
  if (!transaction.held()) return;
  const LongTimeouts timeouts(0);
  if (Adjust(0, "AQN") != 0) return;
  // Reached after a successful adjustment alone; the phase is stored in the range of -180 to 180
  // that the getter gives.
  Live(0).referencePhase = lia_getRefPhase(0, 1);
}
