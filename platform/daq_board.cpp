/*
 * Simulates a data acquisition board behind an SDK-style C interface, with time taken from the
 * clock service. A client opens a device, gets a subsystem, sets and configures it, then converts
 * single values, or queues buffers and starts an acquisition. State sits in one Board under one
 * mutex, and most calls run through OnSubsystem, which also injects test faults. Buffers complete
 * when DaqService runs, which olDaGetBuffer and PeekHostMessage do first; it works out from
 * elapsed time which are due and fills them from the simulated controller or a test's signal.
 * Messages are gathered under the mutex and delivered after its release.
 */
#include "platform/daq_board.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "platform/sim_controller.h"

namespace vorlan::platform {

namespace {

// Time a single-value conversion takes on the clock service (us); 0 unless
// a test sets it.
std::atomic<std::uint32_t> g_single_value_us{0};
// Single-value conversions so far: each draws its own noise of the sample.
std::atomic<std::uint64_t> g_single_conversions{0};

struct BoardModel {
  // Kept exactly as given to ModelFor; olDaInitialize compares the caller's board name with it.
  std::string name;
  std::uint32_t ad_bits;
  double max_hz;
  PortForm form;
  std::uint32_t dout_bits;  // resolution of the digital output after reset
};

// Matches by substring but keeps the whole string as the name. A name with none of the known parts
// gets the same figures as a DT2827 under its own name.
BoardModel ModelFor(const std::string& name) {
  if (name.find("DT2827") != std::string::npos) return {name, 16, 100000.0, PortForm::kPlain, 16};
  if (name.find("DT2821") != std::string::npos) return {name, 12, 50000.0, PortForm::kPlain, 16};
  if (name.find("DT3016") != std::string::npos) return {name, 16, 250000.0, PortForm::kInverted, 8};
  if (name.find("DT3034") != std::string::npos) return {name, 16, 500000.0, PortForm::kInverted, 8};
  return {name, 16, 100000.0, PortForm::kPlain, 16};
}

struct Buffer {
  // Sized once at allocation and not resized later, so the pointer from olDmGetBufferPtr stays
  // good until the buffer goes.
  std::vector<std::uint16_t> data;
  // Samples filled: 0 from the moment the buffer is queued until Fill has written all of it.
  std::uint32_t valid = 0;
  // True while the buffer waits in a subsystem's queue; it blocks a second put and a free.
  bool on_list = false;
};

struct Subsystem {
  OlHandle device = 0;
  std::uint32_t type = 0;
  std::uint32_t flow = kOlContinuous;
  // Cleared by each setting that affects conversions; olDaStart and the single-value calls refuse
  // until olDaConfig sets it again.
  bool configured = false;
  std::uint32_t resolution = 16;
  std::uint32_t encoding = kOlOffsetBinary;
  std::uint32_t clock = kOlInternalClock;
  std::uint32_t trigger = kOlSoftwareTrigger;
  std::uint32_t channel_type = kOlSingleEnded;
  double max_v = 10.0, min_v = -10.0;
  double hz = 1000.0;
  // Window 0 means that no messages are posted; the tag comes back as the last message argument.
  std::uint32_t window = 0, tag = 0;
  // Channel and gain of each list entry. The two lists may differ in length; an entry without a
  // gain counts as gain 1.
  std::vector<std::uint32_t> channels;
  std::vector<double> gains;
  // Continuous acquisition.
  bool running = false;
  std::uint64_t start_us = 0;
  // Conversions completed since the start, over the whole channel list rather than per channel.
  std::uint64_t samples_done = 0;
  // Handles in the order they were put: queued ones wait to be filled, done ones wait for
  // olDaGetBuffer.
  std::deque<OlHandle> queued, done;
};

// A message held back until the mutex is free, with its fields in the order the sink takes them.
struct Message {
  std::uint32_t window, message, wparam, lparam;
};

struct Board {
  std::mutex mutex;
  bool chosen = false;
  bool present = false;
  BoardModel model{"DT3016", 16, 250000.0, PortForm::kInverted, 8};
  std::map<OlHandle, bool> devices;
  std::map<OlHandle, Subsystem> subsystems;
  std::map<OlHandle, Buffer> buffers;
  // Shared by devices, subsystems and buffers, so one number does not name two things. DaqSimReset
  // leaves it running, so a handle from before the reset is not found instead of naming something
  // new.
  OlHandle next_handle = 0x100;
  // Lets `skip` calls through, then fails the next `count` with `status`.
  struct FaultPlan {
    OlStatus status = 0;
    int count = 0;
    int skip = 0;
  };
  std::array<FaultPlan, static_cast<std::size_t>(DaqOp::kCount)> faults{};
  std::array<int, static_cast<std::size_t>(DaqOp::kCount)> calls{};
  std::uint32_t abort_delay_ms = 0;
  double time_scale = 1.0;  // conversions per clock period's worth of time
  bool force_overrun = false;
  // Buffers left to complete before the queue sticks; -1: none sticks.
  int stick_after = -1;
  // While set, no buffer of any A/D completes; MoveQueuedToDone clears it.
  bool stuck = false;
  struct MessageLoss {
    std::uint32_t message = 0;
    int skip = 0;
    int count = 0;
  } loss;
  int lost = 0;
  std::vector<DaqWrite> writes;
  // Last value written to each D/A channel; a channel not yet written has no entry.
  std::map<std::uint32_t, std::int32_t> dac;
  std::map<std::uint32_t, DaqInputSignal> inputs;
  DaqMessageSink sink;
};

Board& TheBoard() {
  static Board board;
  return board;
}

// Chooses the board from VORLAN_DAQ once; the caller holds the mutex.
void Choose(Board& b) {
  // DaqSimSetBoard sets the flag too, so a board picked by a test is not overridden by the
  // environment.
  if (b.chosen) return;
  b.chosen = true;
  const char* env = std::getenv("VORLAN_DAQ");
  const std::string v = env ? env : "";
  if (v == "none") {
    b.present = false;
  } else {
    b.present = true;
    // "sim:DT2821" loses its four-character prefix and gives the 12-bit, 50 kHz model. A value
    // without the prefix, or an unset variable, gives the DT3016.
    b.model = ModelFor(v.rfind("sim:", 0) == 0 ? v.substr(4) : "DT3016");
  }
}

// The injected status of an operation, or 0.
OlStatus Fault(Board& b, DaqOp op) {
  // Counted before the plan is looked at, so failed calls count too. With skip 1 and count 2, four
  // calls give success, failure, failure, success.
  ++b.calls[static_cast<std::size_t>(op)];
  auto& f = b.faults[static_cast<std::size_t>(op)];
  if (f.count <= 0) return kOlSuccess;
  if (f.skip > 0) {
    --f.skip;
    return kOlSuccess;
  }
  --f.count;
  return f.status;
}

// The pointer leads into a map node: adding other subsystems does not move it, but erasing this
// one ends it, so use it under the mutex.
Subsystem* Find(Board& b, OlHandle ss) {
  auto it = b.subsystems.find(ss);
  return it == b.subsystems.end() ? nullptr : &it->second;
}

// The controller's step (us): its clock, or during a curve the sweep
// generator's step.
double ControllerStepUs(const SimController& c) {
  return c.SweepCode() && !(c.Register(50) & 8) ? c.SweepStepUs() : c.PixelPeriodUs();
}

// Sample period (us) of a running A/D: on the external clock every
// controller step makes one conversion.
double SamplePeriodUs(const Subsystem& s, const SimController& c) {
  if (s.clock == kOlExternalClock) return ControllerStepUs(c);
  // The floor keeps the division finite for a zero or negative rate. 1000 Hz gives 1000 us per
  // conversion.
  return 1e6 / std::max(s.hz, 1e-3);
}

// Turns volts into the raw code of the set range, resolution and encoding. With 12 bits and
// -10..10 V, 0 V gives 10 / 20 * 4096 = 2048 in offset binary and 0 in two's complement, while -10
// V gives 0 and -2048, the latter stored as 0xF800.
std::uint16_t Code(const Subsystem& s, double volts) {
  const double full = std::ldexp(1.0, static_cast<int>(s.resolution));
  double code = std::floor((volts - s.min_v) / (s.max_v - s.min_v) * full);
  // The top of the range computes to one past the last code: 10 V gives 4096 at 12 bits and must
  // become 4095. Volts outside the range saturate the same way.
  code = std::clamp(code, 0.0, full - 1.0);
  auto c = static_cast<std::int32_t>(code);
  if (s.encoding == kOlTwosComplement) c -= static_cast<std::int32_t>(full / 2);
  return static_cast<std::uint16_t>(c);
}

// The controller step at conversion k when the A/D runs at `ratio` steps per
// conversion; an A/D clock set from a single-float period still counts whole
// steps.
std::uint64_t StepAt(std::uint64_t k, double ratio) {
  const double r = std::round(ratio);
  // A ratio within a millionth of a whole number is multiplied as an integer. With 3.9999999 and k
  // = 1000, the floor below would give step 3999 where 4000 is meant.
  if (r >= 1.0 && std::fabs(ratio - r) < 1e-6 * r) return k * static_cast<std::uint64_t>(r);
  // Other ratios round down to the step already begun: ratio 2.5 puts conversion 3 at step 7.
  return static_cast<std::uint64_t>(std::floor(static_cast<double>(k) * ratio));
}

// The volts at an A/D input: a test's signal when one drives the channel,
// else the simulated sample at the probe.
double InputVolts(const Board& b, std::uint32_t ch, std::uint64_t conversion,
                  const SimProbe& probe) {
  // The signal is looked up by channel number, not by position in the channel list, and its volts
  // still pass through gain and Code.
  auto it = b.inputs.find(ch);
  if (it != b.inputs.end()) return it->second(conversion);
  return SimControllerInstance().SignalVolts(static_cast<int>(ch), probe, conversion);
}

// Writes `count` samples, numbered on from s.samples_done. The caller must hold the mutex, pass no
// more than the buffer's size, and advance samples_done afterwards.
void Fill(Board& b, Subsystem& s, Buffer& buf, std::uint32_t count) {
  const SimController& c = SimControllerInstance();
  // At least 1, because the entry below is taken modulo this number.
  const std::size_t nch = std::max<std::size_t>(1, s.channels.size());
  const double dt = SamplePeriodUs(s, c), pixel = ControllerStepUs(c);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Counted from the start of the acquisition, not of the buffer, so the channel order carries
    // over. With 3 channels and 4-sample buffers, the second buffer begins at k = 4, which is list
    // entry 1.
    const std::uint64_t k = s.samples_done + i;
    const std::size_t entry = k % nch;
    // The controller's step at this conversion: its clock ticks once per
    // conversion on the external clock, else runs beside the A/D clock.
    const std::uint64_t step = s.clock == kOlExternalClock ? k : StepAt(k, dt / pixel);
    // Sweeps advance one point per conversion of the whole channel list.
    const std::uint64_t point =
        c.SweepCode() ? (s.clock == kOlExternalClock ? k / nch : step) : c.RasterPoint(step);
    // In a sweep on the external clock with 2 channels, conversions 4 and 5 both read point 2, so
    // the channels of one point belong together.
    const SimProbe probe = c.ProbeAt(point);
    const std::uint32_t ch = s.channels.empty() ? 0 : s.channels[entry];
    const double gain = entry < s.gains.size() ? s.gains[entry] : 1.0;
    buf.data[i] = Code(s, InputVolts(b, ch, k, probe) * gain);
  }
  buf.valid = count;
}

// True when an injected loss takes this message; the caller holds the mutex.
bool LoseMessage(Board& b, std::uint32_t msg) {
  auto& l = b.loss;
  // Messages of another kind pass without using up the skip count.
  if (l.count <= 0 || l.message != msg) return false;
  if (l.skip > 0) {
    --l.skip;
    return false;
  }
  --l.count;
  ++b.lost;
  return true;
}

void Post(Board& b, std::vector<Message>& out, const Subsystem& s, OlHandle ss, std::uint32_t msg) {
  // The window is tested first, so a message that has no receiver does not use up an injected
  // loss.
  if (s.window && !LoseMessage(b, msg)) out.push_back({s.window, msg, ss, s.tag});
}

// True when the next buffer must stick; the caller holds the mutex.
bool Sticks(Board& b) {
  // Uses one count per call, so call it once for each buffer that is due. With stick_after 2, two
  // buffers complete and the third sticks; from then on this returns true until `stuck` is
  // cleared.
  if (b.stuck) return true;
  if (b.stick_after < 0) return false;
  if (b.stick_after > 0) {
    --b.stick_after;
    return false;
  }
  b.stick_after = -1;
  b.stuck = true;
  return true;
}

// Completes due buffers of every running A/D; the caller holds the mutex.
void ServiceLocked(Board& b, std::vector<Message>& out) {
  const std::uint64_t now = GetClock().Microseconds();
  for (auto& [ss, s] : b.subsystems) {
    if (s.type != kOlSsAd || !s.running) continue;
    if (b.force_overrun) {
      // One request stops one A/D. Its unfilled buffers stay queued and no queue-done message
      // follows; olDaFlushBuffers can then hand them back.
      b.force_overrun = false;
      s.running = false;
      Post(b, out, s, ss, kOlMsgOverrun);
      continue;
    }
    const double dt = SamplePeriodUs(s, SimControllerInstance());
    // Recomputed from the start time on each pass, so rounding does not add up between passes.
    // 50,000 us at 1000 Hz make 50 conversions due, or 100 with a time scale of 2.
    const auto due =
        static_cast<std::uint64_t>(static_cast<double>(now - s.start_us) * b.time_scale / dt);
    // One late pass completes every buffer that has come due, so a caller that polls rarely still
    // gets them in order.
    while (!s.queued.empty()) {
      // The lookup finds an existing buffer, since olDmFreeBuffer refuses one that is still
      // queued.
      Buffer& buf = b.buffers[s.queued.front()];
      const auto n = static_cast<std::uint32_t>(buf.data.size());
      // Buffers complete whole or not at all: 100 samples at 1000 Hz need 100,000 us. Sticks comes
      // second so that passes before a buffer is due do not use up its count.
      if (s.samples_done + n > due || Sticks(b)) break;
      // Must come before samples_done moves on, because Fill numbers its conversions from it.
      Fill(b, s, buf, n);
      s.samples_done += n;
      s.done.push_back(s.queued.front());
      s.queued.pop_front();
      buf.on_list = false;
      Post(b, out, s, ss, kOlMsgBufferDone);
    }
    // An empty queue ends the acquisition. To keep it going a client must put buffers back in
    // time; putting one later does not resume it without a new olDaStart.
    if (s.queued.empty()) {
      s.running = false;
      Post(b, out, s, ss, kOlMsgQueueDone);
    }
  }
}

// Calls a copy of the sink with the mutex free, so the sink may call back into the functions here.
// The caller must not hold the mutex. A sink replaced meanwhile can still receive this batch.
void Deliver(Board& b, const std::vector<Message>& out) {
  DaqMessageSink sink;
  {
    std::lock_guard<std::mutex> hold(b.mutex);
    sink = b.sink;
  }
  if (!sink) return;
  for (const Message& m : out) sink(m.window, m.message, m.wparam, m.lparam);
}

// Runs one SDK operation on a subsystem under the board's mutex.
template <typename Fn>
OlStatus OnSubsystem(DaqOp op, OlHandle ss, Fn fn) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  Choose(b);
  // The injected status comes before the handle check, so a planned failure shows even with a bad
  // handle.
  if (const OlStatus f = Fault(b, op)) return f;
  Subsystem* s = Find(b, ss);
  if (!s) return kOlBadSubsystemHandle;
  // The body runs with the mutex held, which is not recursive: it must not call DaqService or
  // another function that locks the board.
  return fn(b, *s);
}

// Hands unfilled buffers back behind the ones already done, in order. Their valid count is still 0
// from olDaPutBuffer, which is how a client tells them from full ones.
void MoveQueuedToDone(Board& b, Subsystem& s) {
  b.stuck = false;  // a stop, abort or flush frees the stuck buffer
  while (!s.queued.empty()) {
    b.buffers[s.queued.front()].on_list = false;
    s.done.push_back(s.queued.front());
    s.queued.pop_front();
  }
}

const char* StatusText(OlStatus status) {
  switch (status) {
    case kOlSuccess: return "No Error";
    case kOlBadChannel: return "Invalid Channel";
    case kOlNoChannelList: return "No channel list";
    case kOlSubsystemInUse: return "Subsystem in use";
    case kOlAlreadyRunning: return "Subsystem already running";
    case kOlNotConfigured: return "Subsystem Not configured";
    case kOlDataFlowMismatch: return "Data flow mismatch";
    case kOlNotRunning: return "Subsystem not running";
    case kOlBadDeviceHandle: return "Invalid Device Handle";
    case kOlBadSubsystemHandle: return "Invalid Subsystem Handle";
    case kOlOverrun: return "A/D Overrun Error";
    case kOlCannotInitialize: return "Driver cannot be initialized";
    case kOlNoBoards: return "No DT-Open Layers boards intalled";
    case kOlNoCommandResponse: return "No Command Response from Hardware";
    case kOlBadBufferHandle: return "Invalid buffer handle";
    default: return "Unknown error";
  }
}

}  // namespace

// Reports at most one board. Having none is a success without a callback, so the caller must
// notice that the callback did not run.
OlStatus olDaEnumBoards(OlEnumProc proc, void* data) {
  Board& b = TheBoard();
  std::string name;
  {
    std::lock_guard<std::mutex> hold(b.mutex);
    Choose(b);
    if (const OlStatus f = Fault(b, DaqOp::kEnum)) return f;
    if (!b.present) return kOlSuccess;
    // Copied so that the callback runs with the mutex free and can itself call olDaInitialize.
    name = b.model.name;
  }
  if (proc) proc(name.c_str(), "SimDaq", data);
  return kOlSuccess;
}

OlStatus olDaInitialize(const char* board, OlHandle* device) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  Choose(b);
  // Cleared before the first check that can fail, so a failed call leaves handle 0.
  if (device) *device = 0;
  if (const OlStatus f = Fault(b, DaqOp::kInitialize)) return f;
  if (!board || !device || !b.present || b.model.name != board) return kOlCannotInitialize;
  *device = b.next_handle++;
  b.devices[*device] = true;
  // Each successful open resets the simulated port to the form this model uses.
  SimControllerInstance().ResetPort(b.model.form);
  return kOlSuccess;
}

OlStatus olDaTerminate(OlHandle device) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  if (const OlStatus f = Fault(b, DaqOp::kTerminate)) return f;
  if (!b.devices.erase(device)) return kOlBadDeviceHandle;
  // erase returns the next iterator; the erased one may not be advanced.
  for (auto it = b.subsystems.begin(); it != b.subsystems.end();)
    it = it->second.device == device ? b.subsystems.erase(it) : std::next(it);
  return kOlSuccess;
}

// Hands out one subsystem of each type per device, element 0 alone. A second request reports it in
// use until olDaReleaseDASS.
OlStatus olDaGetDASS(OlHandle device, std::uint32_t type, std::uint32_t element, OlHandle* ss) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  if (ss) *ss = 0;
  if (const OlStatus f = Fault(b, DaqOp::kGetDass)) return f;
  if (!b.devices.count(device)) return kOlBadDeviceHandle;
  if (!ss || element != 0 || (type != kOlSsAd && type != kOlSsDa && type != kOlSsDout))
    return 0x03;  // invalid subsystem
  for (auto& [h, s] : b.subsystems)
    if (s.device == device && s.type == type) return kOlSubsystemInUse;
  // Starts with continuous flow whatever the type, so D/A and digital output need olDaSetDataFlow
  // and olDaConfig before their first put.
  Subsystem s;
  s.device = device;
  s.type = type;
  // On a DT3016 this gives 16 bits for the A/D, 8 for the digital output and 16 for the D/A.
  s.resolution = type == kOlSsAd ? b.model.ad_bits : type == kOlSsDout ? b.model.dout_bits : 16;
  *ss = b.next_handle++;
  b.subsystems[*ss] = s;
  return kOlSuccess;
}

// Ends a running acquisition without a message. The buffers stay allocated and can be freed or put
// on another subsystem, but finished ones not yet fetched can no longer be had from olDaGetBuffer.
OlStatus olDaReleaseDASS(OlHandle ss) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  if (const OlStatus f = Fault(b, DaqOp::kReleaseDass)) return f;
  Subsystem* s = Find(b, ss);
  if (!s) return kOlBadSubsystemHandle;
  MoveQueuedToDone(b, *s);
  for (OlHandle h : s->done) b.buffers[h].on_list = false;
  b.subsystems.erase(ss);
  return kOlSuccess;
}

OlStatus olDaGetErrorString(OlStatus status, char* text, std::uint32_t size) {
  if (!text || size == 0) return 0x53;  // null string argument
  // snprintf cuts a long text and still ends it with a zero: size 8 turns "Invalid Channel" into
  // "Invalid".
  std::snprintf(text, size, "%s", StatusText(status));
  return kOlSuccess;
}

OlStatus olDaGetSSCapsEx(OlHandle ss, std::uint32_t cap, double* value) {
  return OnSubsystem(DaqOp::kCaps, ss, [&](Board& b, Subsystem&) -> OlStatus {
    if (cap != kOlCapMaxThroughput || !value) return kOlBadCapability;
    *value = b.model.max_hz;
    return kOlSuccess;
  });
}

// Unlike olDaAbort it also succeeds when nothing runs. The settings stay as they are, so
// olDaConfig alone makes the subsystem ready again.
OlStatus olDaReset(OlHandle ss) {
  return OnSubsystem(DaqOp::kReset, ss, [](Board& b, Subsystem& s) -> OlStatus {
    s.running = false;
    MoveQueuedToDone(b, s);
    s.configured = false;
    return kOlSuccess;
  });
}

OlStatus olDaSetDataFlow(OlHandle ss, std::uint32_t flow) {
  return OnSubsystem(DaqOp::kDataFlow, ss, [&](Board&, Subsystem& s) -> OlStatus {
    if (flow != kOlContinuous && flow != kOlSingleValue) return kOlBadDataFlow;
    if (s.running) return kOlAlreadyRunning;
    // Continuous flow needs an A/D, as ServiceLocked passes over the other types.
    if (flow == kOlContinuous && s.type != kOlSsAd) return kOlNotSupported;
    s.flow = flow;
    s.configured = false;
    return kOlSuccess;
  });
}

OlStatus olDaConfig(OlHandle ss) {
  return OnSubsystem(DaqOp::kConfig, ss, [](Board&, Subsystem& s) -> OlStatus {
    if (s.running) return kOlAlreadyRunning;
    s.configured = true;
    return kOlSuccess;
  });
}

// The setters below take effect at the next configure, like the SDK's.
#define VORLAN_DAQ_SETTER(fn, op, type_, field)                        \
  OlStatus fn(OlHandle ss, type_ v) {                                  \
    return OnSubsystem(op, ss, [&](Board&, Subsystem& s) -> OlStatus { \
      if (s.running) return kOlAlreadyRunning;                         \
      s.field = v;                                                     \
      s.configured = false;                                            \
      return kOlSuccess;                                               \
    });                                                                \
  }
// Each setter refuses while an acquisition runs and otherwise stores the value as given;
// SamplePeriodUs deals with a frequency of zero or less.
VORLAN_DAQ_SETTER(olDaSetChannelType, DaqOp::kChannelType, std::uint32_t, channel_type)
VORLAN_DAQ_SETTER(olDaSetClockSource, DaqOp::kClockSource, std::uint32_t, clock)
VORLAN_DAQ_SETTER(olDaSetTrigger, DaqOp::kTrigger, std::uint32_t, trigger)
VORLAN_DAQ_SETTER(olDaSetEncoding, DaqOp::kSetEncoding, std::uint32_t, encoding)
VORLAN_DAQ_SETTER(olDaSetClockFrequency, DaqOp::kClockFrequency, double, hz)
#undef VORLAN_DAQ_SETTER

OlStatus olDaSetResolution(OlHandle ss, std::uint32_t bits) {
  return OnSubsystem(DaqOp::kSetResolution, ss, [&](Board&, Subsystem& s) -> OlStatus {
    if (bits != 8 && bits != 12 && bits != 16) return 0x0B;  // invalid resolution
    // Sets the scale of the codes for an A/D and the mask of the written bits for a digital
    // output.
    s.resolution = bits;
    s.configured = false;
    return kOlSuccess;
  });
}

OlStatus olDaGetResolution(OlHandle ss, std::uint32_t* bits) {
  return OnSubsystem(DaqOp::kGetResolution, ss, [&](Board&, Subsystem& s) -> OlStatus {
    if (bits) *bits = s.resolution;
    return kOlSuccess;
  });
}

OlStatus olDaSetRange(OlHandle ss, double max_v, double min_v) {
  return OnSubsystem(DaqOp::kSetRange, ss, [&](Board&, Subsystem& s) -> OlStatus {
    // Written as a negation so that NaN is refused too. Code divides by this span, so it must be
    // above zero.
    if (!(max_v > min_v)) return 0x1D;  // invalid range
    s.max_v = max_v;
    s.min_v = min_v;
    s.configured = false;
    return kOlSuccess;
  });
}

OlStatus olDaGetRange(OlHandle ss, double* max_v, double* min_v) {
  return OnSubsystem(DaqOp::kGetRange, ss, [&](Board&, Subsystem& s) -> OlStatus {
    if (max_v) *max_v = s.max_v;
    if (min_v) *min_v = s.min_v;
    return kOlSuccess;
  });
}

OlStatus olDaGetEncoding(OlHandle ss, std::uint32_t* encoding) {
  return OnSubsystem(DaqOp::kGetEncoding, ss, [&](Board&, Subsystem& s) -> OlStatus {
    if (encoding) *encoding = s.encoding;
    return kOlSuccess;
  });
}

OlStatus olDaGetSingleValue(OlHandle ss, std::int32_t* value, std::uint32_t channel, double gain) {
  // A single conversion may take its time on the clock service, so that
  // loops that read until a time has passed end on a test's manual clock.
  if (const std::uint32_t us = g_single_value_us.load()) GetClock().BusyWaitUs(us);
  // The wait above is done before the mutex is taken, so other threads can use the board
  // meanwhile; it is spent even when the call then fails.
  return OnSubsystem(DaqOp::kGetSingle, ss, [&](Board& b, Subsystem& s) -> OlStatus {
    if (s.type != kOlSsAd) return kOlNotSupported;
    if (s.flow != kOlSingleValue) return kOlDataFlowMismatch;
    if (!s.configured) return kOlNotConfigured;
    if (channel > 15) return kOlBadChannel;
    const SimController& c = SimControllerInstance();
    // A test's signal sees conversion 0; the sample's noise differs from
    // one conversion to the next.
    const auto it = b.inputs.find(channel);
    // The channel is read directly, without the channel list, with the probe at its parked place.
    const double volts =
        it != b.inputs.end()
            ? it->second(0)
            : c.SignalVolts(static_cast<int>(channel), c.ProbeParked(), ++g_single_conversions);
    // Gain applies before the conversion, so 2 V at gain 4 is coded as 8 V and a product beyond
    // the range saturates.
    const std::uint16_t code = Code(s, volts * gain);
    // Two's-complement codes come back sign-extended, offset-binary ones not.
    if (value)
      *value = s.encoding == kOlTwosComplement ? static_cast<std::int16_t>(code)
                                               : static_cast<std::int32_t>(code);
    return kOlSuccess;
  });
}

OlStatus olDaPutSingleValue(OlHandle ss, std::int32_t value, std::uint32_t channel, double) {
  return OnSubsystem(DaqOp::kPutSingle, ss, [&](Board& b, Subsystem& s) -> OlStatus {
    if (s.type == kOlSsAd) return kOlNotSupported;
    if (s.flow != kOlSingleValue) return kOlDataFlowMismatch;
    if (!s.configured) return kOlNotConfigured;
    if (s.type == kOlSsDa) {
      if (channel > 1) return kOlBadChannel;
      // Stored as the raw code, without scaling or masking, for DaqSimDacValue.
      b.dac[channel] = value;
    } else {
      if (channel != 0) return kOlBadChannel;
      // Keeps the bits the output has: at 8 bits, 0x1FF reaches the port as 0xFF. The resolution
      // is at most 16, so the shift stays in range.
      const auto mask = static_cast<std::uint32_t>((1u << s.resolution) - 1u);
      SimControllerInstance().PortWrite(
          static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & mask), b.model.form);
    }
    // Logs successful writes alone, with the value as the caller passed it, before the mask.
    b.writes.push_back({s.type, channel, value});
    return kOlSuccess;
  });
}

OlStatus olDaSetWndHandle(OlHandle ss, std::uint32_t window, std::uint32_t tag) {
  return OnSubsystem(DaqOp::kWndHandle, ss, [&](Board&, Subsystem& s) -> OlStatus {
    // 0 is what Post takes as "no window", so it cannot be set as one.
    if (window == 0) return 0x13;  // invalid window handle
    // Leaves `configured` alone, so the window can change without a new olDaConfig, even during an
    // acquisition.
    s.window = window;
    s.tag = tag;
    return kOlSuccess;
  });
}

OlStatus olDaSetWrapMode(OlHandle ss, std::uint32_t mode) {
  return OnSubsystem(DaqOp::kWrapMode, ss, [&](Board&, Subsystem&) -> OlStatus {
    return mode == kOlWrapNone ? OlStatus{kOlSuccess}
                               : OlStatus{0x23};  // only "no wrap" is simulated
  });
}

OlStatus olDaSetDmaUsage(OlHandle ss, std::uint32_t channels) {
  return OnSubsystem(DaqOp::kDmaUsage, ss, [&](Board&, Subsystem&) -> OlStatus {
    return channels <= 2 ? OlStatus{kOlSuccess} : OlStatus{0x04};  // not enough DMA channels
  });
}

OlStatus olDaSetChannelListSize(OlHandle ss, std::uint32_t size) {
  return OnSubsystem(DaqOp::kListSize, ss, [&](Board&, Subsystem& s) -> OlStatus {
    if (size < 1 || size > 16) return kOlBadListSize;
    if (s.running) return kOlAlreadyRunning;
    // Entries that remain keep their values; new ones read channel 0 at gain 1.
    s.channels.resize(size, 0);
    s.gains.resize(size, 1.0);
    s.configured = false;
    return kOlSuccess;
  });
}

OlStatus olDaSetChannelListEntry(OlHandle ss, std::uint32_t entry, std::uint32_t channel) {
  return OnSubsystem(DaqOp::kListEntry, ss, [&](Board&, Subsystem& s) -> OlStatus {
    if (entry >= 16) return kOlBadListEntry;
    if (channel > 15) return kOlBadChannel;
    // Setting an entry past the end grows the list: entry 3 on an empty list makes four entries,
    // the first three on channel 0.
    if (s.channels.size() <= entry) s.channels.resize(entry + 1, 0);
    s.channels[entry] = channel;
    s.configured = false;
    return kOlSuccess;
  });
}

OlStatus olDaSetGainListEntry(OlHandle ss, std::uint32_t entry, double gain) {
  return OnSubsystem(DaqOp::kGainEntry, ss, [&](Board&, Subsystem& s) -> OlStatus {
    if (entry >= 16) return kOlBadListEntry;
    // Written as a negation so that NaN is refused along with zero and negative gains.
    if (!(gain > 0.0)) return 0x56;  // invalid gain
    if (s.gains.size() <= entry) s.gains.resize(entry + 1, 1.0);
    s.gains[entry] = gain;
    s.configured = false;
    return kOlSuccess;
  });
}

OlStatus olDaPutBuffer(OlHandle ss, OlHandle buffer) {
  return OnSubsystem(DaqOp::kPutBuffer, ss, [&](Board& b, Subsystem& s) -> OlStatus {
    auto it = b.buffers.find(buffer);
    if (it == b.buffers.end()) return kOlBadBufferHandle;
    // The flag belongs to the buffer, so one queued on any subsystem is refused here. Putting
    // buffers during an acquisition is allowed and keeps it supplied.
    if (it->second.on_list) return kOlBufferOnList;
    it->second.on_list = true;
    it->second.valid = 0;
    s.queued.push_back(buffer);
    return kOlSuccess;
  });
}

OlStatus olDaGetBuffer(OlHandle ss, OlHandle* buffer) {
  // Completes due buffers first, so polling this call is enough to drive an acquisition. It locks
  // the board itself and may call the sink on this thread, so it must stay outside OnSubsystem.
  DaqService();
  return OnSubsystem(DaqOp::kGetBuffer, ss, [&](Board&, Subsystem& s) -> OlStatus {
    if (!buffer) return 0x53;
    *buffer = 0;
    // Success with handle 0 means that nothing is finished yet; real handles start at 0x100.
    if (!s.done.empty()) {
      *buffer = s.done.front();
      s.done.pop_front();
    }
    return kOlSuccess;
  });
}

OlStatus olDaFlushBuffers(OlHandle ss) {
  return OnSubsystem(DaqOp::kFlush, ss, [](Board& b, Subsystem& s) -> OlStatus {
    // Needs a stopped A/D. The flushed buffers are then fetched with olDaGetBuffer.
    if (s.running) return kOlAlreadyRunning;
    MoveQueuedToDone(b, s);
    return kOlSuccess;
  });
}

OlStatus olDaStart(OlHandle ss) {
  return OnSubsystem(DaqOp::kStart, ss, [](Board&, Subsystem& s) -> OlStatus {
    if (s.type != kOlSsAd || s.flow != kOlContinuous) return kOlDataFlowMismatch;
    if (s.running) return kOlAlreadyRunning;
    if (!s.configured) return kOlNotConfigured;
    if (s.channels.empty()) return kOlNoChannelList;
    if (s.queued.empty()) return 0x40;  // no ready buffers
    s.running = true;
    s.start_us = GetClock().Microseconds();
    // Counts from 0 again together with start_us, so the first sample belongs to list entry 0.
    // Finished buffers of an earlier run stay in the done list.
    s.samples_done = 0;
    return kOlSuccess;
  });
}

OlStatus olDaAbort(OlHandle ss) {
  std::uint32_t delay = 0;
  const OlStatus st = OnSubsystem(DaqOp::kAbort, ss, [&](Board& b, Subsystem& s) -> OlStatus {
    if (!s.running) return kOlNotRunning;
    s.running = false;
    MoveQueuedToDone(b, s);
    delay = b.abort_delay_ms;
    return kOlSuccess;
  });
  // Sleeps after the mutex is released, so other threads are not held up. The delay stays 0 when
  // the abort failed.
  if (delay) GetClock().SleepMs(delay);
  return st;
}

OlStatus olDaStop(OlHandle ss) {
  return OnSubsystem(DaqOp::kStop, ss, [](Board& b, Subsystem& s) -> OlStatus {
    if (!s.running) return kOlNotRunning;
    s.running = false;
    // A buffer whose time had partly passed is not filled in part; it comes back with 0 valid
    // samples.
    MoveQueuedToDone(b, s);
    return kOlSuccess;
  });
}

OlStatus olDmAllocBuffer(std::uint32_t, std::uint32_t, std::uint32_t samples,
                         std::uint32_t sample_size, OlHandle* buffer) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  if (buffer) *buffer = 0;
  if (const OlStatus f = Fault(b, DaqOp::kAlloc)) return f;
  if (!buffer) return 0x53;
  // Samples are 16-bit codes, so other sizes are refused.
  if (sample_size != 2) return kOlBadSampleSize;
  // Accepts 1 to 16,777,216 samples.
  if (samples == 0 || samples > (1u << 24)) return kOlCannotAllocBuffer;
  *buffer = b.next_handle++;
  b.buffers[*buffer].data.assign(samples, 0);
  return kOlSuccess;
}

OlStatus olDmGetBufferPtr(OlHandle buffer, void** data) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  if (data) *data = nullptr;
  if (const OlStatus f = Fault(b, DaqOp::kBufferPtr)) return f;
  auto it = b.buffers.find(buffer);
  if (it == b.buffers.end() || !data) return kOlBadBufferHandle;
  *data = it->second.data.data();
  return kOlSuccess;
}

OlStatus olDmGetValidSamples(OlHandle buffer, std::uint32_t* samples) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  if (samples) *samples = 0;
  if (const OlStatus f = Fault(b, DaqOp::kValidSamples)) return f;
  auto it = b.buffers.find(buffer);
  if (it == b.buffers.end() || !samples) return kOlBadBufferHandle;
  *samples = it->second.valid;
  return kOlSuccess;
}

OlStatus olDmFreeBuffer(OlHandle buffer) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  if (const OlStatus f = Fault(b, DaqOp::kFreeBuffer)) return f;
  auto it = b.buffers.find(buffer);
  if (it == b.buffers.end()) return kOlBadBufferHandle;
  if (it->second.on_list) return kOlBufferOnList;
  // Takes the handle out of the done lists, so olDaGetBuffer cannot return a buffer that is gone.
  for (auto& [h, s] : b.subsystems) std::erase(s.done, buffer);
  b.buffers.erase(it);
  return kOlSuccess;
}

void SetDaqMessageSink(DaqMessageSink sink) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  b.sink = std::move(sink);
}

void PostHostMessage(std::uint32_t window, std::uint32_t message, std::uint32_t wparam,
                     std::uint32_t lparam) {
  // Goes straight to the sink without LoseMessage, so injected losses do not touch these messages.
  Deliver(TheBoard(), {Message{window, message, wparam, lparam}});
}

namespace {
// Guards g_peek alone, apart from the board's mutex.
std::mutex g_peek_mutex;
HostMessagePeek g_peek;
}  // namespace

void SetHostMessagePeek(HostMessagePeek peek) {
  std::lock_guard<std::mutex> hold(g_peek_mutex);
  g_peek = std::move(peek);
}

bool PeekHostMessage(std::uint32_t window, std::uint32_t first, std::uint32_t last,
                     std::uint32_t* message, std::uint32_t* wparam, std::uint32_t* lparam) {
  // Messages of buffers now due reach the sink before the peek function looks for them.
  DaqService();
  HostMessagePeek peek;
  {
    std::lock_guard<std::mutex> hold(g_peek_mutex);
    peek = g_peek;
  }
  // Runs on a copy with the lock free, so it may install another function. With none installed the
  // result is false and the outputs are not written.
  return peek && peek(window, first, last, message, wparam, lparam);
}

void DaqService() {
  Board& b = TheBoard();
  std::vector<Message> out;
  {
    std::lock_guard<std::mutex> hold(b.mutex);
    ServiceLocked(b, out);
  }
  Deliver(b, out);
}

// Clears the board's state, test settings included, but keeps the message sink, the peek function
// and the handle counter.
void DaqSimReset() {
  g_single_value_us = 0;
  g_single_conversions = 0;
  Board& b = TheBoard();
  {
    std::lock_guard<std::mutex> hold(b.mutex);
    // Makes the call below read VORLAN_DAQ again, which undoes DaqSimSetBoard.
    b.chosen = false;
    b.devices.clear();
    b.subsystems.clear();
    b.buffers.clear();
    b.faults = {};
    b.calls = {};
    b.abort_delay_ms = 0;
    b.time_scale = 1.0;
    b.force_overrun = false;
    b.stick_after = -1;
    b.stuck = false;
    b.loss = {};
    b.lost = 0;
    b.writes.clear();
    b.dac.clear();
    b.inputs.clear();
    Choose(b);
  }
  SimControllerInstance().Reset();
}

void DaqSimSetBoard(const std::string& name) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  b.chosen = true;
  // An empty name takes the board away; olDaInitialize then fails and olDaEnumBoards reports
  // nothing.
  b.present = !name.empty();
  if (b.present) b.model = ModelFor(name);
}

std::string DaqSimBoardName() {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  Choose(b);
  return b.present ? b.model.name : "";
}

void DaqSimFail(DaqOp op, OlStatus status, int count, int skip) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  // Replaces the operation's earlier plan; a count of 0 or less cancels it.
  b.faults[static_cast<std::size_t>(op)] = {status, count, skip};
}

int DaqSimCalls(DaqOp op) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  return b.calls[static_cast<std::size_t>(op)];
}

void DaqSimSetSingleValueUs(std::uint32_t us) { g_single_value_us = us; }

void DaqSimSetAbortDelayMs(std::uint32_t ms) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  b.abort_delay_ms = ms;
}

void DaqSimSetTimeScale(double scale) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  // Values below 1, and NaN, become 1, so simulated conversions can run faster than the clock but
  // not slower.
  b.time_scale = scale > 1.0 ? scale : 1.0;
}

void DaqSimForceOverrun() {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  // Stays armed until a service pass finds a running A/D.
  b.force_overrun = true;
}

void DaqSimStickBuffer(int skip) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  // 0 sticks the next buffer that comes due; a negative value cancels the plan.
  b.stick_after = std::max(skip, -1);
  b.stuck = false;
}

void DaqSimLoseMessages(std::uint32_t message, int skip, int count) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  b.loss = {message, std::max(skip, 0), count};
  // The loss count starts over with each new plan.
  b.lost = 0;
}

int DaqSimLostMessages() {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  return b.lost;
}

std::vector<DaqWrite> DaqSimWrites() {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  return b.writes;
}

void DaqSimClearWrites() {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  b.writes.clear();
}

std::int32_t DaqSimDacValue(std::uint32_t channel) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  auto it = b.dac.find(channel);
  return it == b.dac.end() ? 0 : it->second;
}

// Reports the state as of the last service pass: an A/D whose last buffer is already due still
// counts as running until DaqService has run.
bool DaqSimAdRunning() {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  for (auto& [h, s] : b.subsystems)
    if (s.type == kOlSsAd && s.running) return true;
  return false;
}

// An empty function gives the channel back to the simulated sample. A signal is called with the
// board's mutex held, so it must not call functions here that lock the board.
void DaqSimSetInput(std::uint32_t channel, DaqInputSignal volts) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  if (volts)
    b.inputs[channel] = std::move(volts);
  else
    b.inputs.erase(channel);
}

int DaqSimBufferCount() {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  return static_cast<int>(b.buffers.size());
}

int DaqSimOpenDevices() {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  return static_cast<int>(b.devices.size());
}

// Succeeds for digital output subsystems alone and leaves `form` untouched otherwise. It skips
// Fault, so it is neither counted nor made to fail.
bool DaqPortFormOf(OlHandle ss, PortForm* form) {
  Board& b = TheBoard();
  std::lock_guard<std::mutex> hold(b.mutex);
  const Subsystem* s = Find(b, ss);
  if (!s || s->type != kOlSsDout || !form) return false;
  *form = b.model.form;
  return true;
}

}  // namespace vorlan::platform
