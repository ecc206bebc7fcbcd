// The lock-in amplifier's replies, which the instrument on the serial line
// sends as it likes: read by the reply parser in both forms, and by every
// getter of the 7265 and the 5110 as the simulated instrument's answer. The
// first byte picks the model and the getter; the rest is the reply text.
#include <cstring>
#include <string>

#include "fuzz/scan_fuzz_support.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/option_flags.h"
#include "scan/lockin/lockin_commands.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"
#include "scan/lockin/lockin_replies.h"
#include "scan/lockin/lockin_sim.h"

namespace {

struct Getter {
  const char* prefix;  // the set command that stores the reply
  void (*read)();
};

constexpr Getter kGetters[] = {
    {"DR", [] { lia_getDynamicRes(0, 1); }},   {"LF", [] { lia_getLineReject(0, 1); }},
    {"FLT", [] { lia_getFilterType(0, 1); }},  {"D2", [] { lia_getOutputType(0, 1); }},
    {"CH", [] { lia_getOutputType(0, 1); }},   {"IE", [] { lia_getRefInternal(0, 1); }},
    {"XDB", [] { lia_getSlope12DB(0, 1); }},   {"F2F", [] { lia_getMode_2F(0, 1); }},
    {"REFN", [] { lia_getMode_2F(0, 1); }},    {"ATC", [] { lia_getTrack(0, 1); }},
    {"TC", [] { lia_getTimeConstant(0, 1); }}, {"SEN", [] { lia_getSensitivity(0, 1); }},
    {"FF", [] { lia_getFilterFreq(0, 1); }},   {"XOF", [] { lia_getOffset(0, 1); }},
    {"XOF", [] { lia_getOffsetCh1(0, 1); }},   {"YOF", [] { lia_getOffsetCh2(0, 1); }},
    {"P", [] { lia_getRefPhase(0, 1); }},      {"REFP", [] { lia_getRefPhase(0, 1); }},
    {"OF", [] { lia_getOscFreq(0, 1); }},      {"OA", [] { lia_getOscLevel(0, 1); }},
};
constexpr int kGetterCount = static_cast<int>(sizeof kGetters / sizeof kGetters[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = [] {
    vorlan::fuzz::StartScanLibrary();
    IntLiaFlag = 1;
    return true;
  }();
  (void)started;
  if (size == 0) return 0;
  const unsigned pick = data[0];
  ++data;
  --size;

  // The parser alone, on the whole input as one reply buffer.
  char reply[kLiaReplyMax + 1] = {};
  std::memcpy(reply, data, size < kLiaReplyMax ? size : kLiaReplyMax);
  i32 numbers[2];
  char copy[kLiaReplyMax + 1];
  std::memcpy(copy, reply, sizeof copy);
  LiaParseReply(copy, LiaReplyForm::kOneNumber, "REFN", numbers);
  LiaParseReply(reply, LiaReplyForm::kTwoNumbers, nullptr, numbers);

  // A getter reading it from the instrument.
  LockInModelFlag = (pick & 0x80) != 0 ? 5110 : 7265;
  OptionFlag.Option7265 = (pick & 0x40) != 0 ? 1 : 0;
  const Getter& getter = kGetters[(pick & 0x3F) % kGetterCount];
  ResetLockInLink();
  LiaSimReset();
  if (OpenLockInAmp() == 1) {
    const std::string command =
        std::string(getter.prefix) + std::string(reinterpret_cast<const char*>(data), size);
    lia_SendCommand(0, command.c_str());
    getter.read();
  }
  vorlan::fuzz::EndScanInput();
  return 0;
}
