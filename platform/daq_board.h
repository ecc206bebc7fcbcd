// The data-acquisition board SDK as the libraries use it: boards, subsystems,
// single values, channel and gain lists, clocks, trigger, buffers, queueing,
// start, abort, flush and window-message notification. Behind it sits one
// simulated board, chosen by VORLAN_DAQ: "sim" (default, a DT3016),
// "sim:DT2821" and the like for the other models, or "none" (no board found).
// Buffers complete on the clock service (DaqService), so runs are repeatable.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim_controller.h"

namespace vorlan::platform {

using OlStatus = std::uint32_t;
using OlHandle = std::uint32_t;  // device, subsystem or buffer; 0 = none

// Statuses the simulated board returns (the SDK's numbers).
enum : OlStatus {
  kOlSuccess = 0,
  kOlBadCapability = 0x01,
  kOlBadChannel = 0x07,
  kOlBadListSize = 0x05,
  kOlBadListEntry = 0x06,
  kOlBadDataFlow = 0x12,
  kOlDataFlowMismatch = 0x1B,
  kOlNotConfigured = 0x1A,
  kOlNoChannelList = 0x17,
  kOlSubsystemInUse = 0x14,
  kOlAlreadyRunning = 0x16,
  kOlNotRunning = 0x1C,
  kOlNotSupported = 0x24,
  kOlBadDeviceHandle = 0x27,
  kOlBadSubsystemHandle = 0x28,
  kOlOverrun = 0x3D,
  kOlCannotInitialize = 0x43,
  kOlNoBoards = 0x4E,
  kOlNoCommandResponse = 0x5B,
  kOlCannotAllocBuffer = 0xC9,
  kOlBadBufferHandle = 0xCA,
  kOlBufferNotLocked = 0xCB,
  kOlBufferOnList = 0xCD,
  kOlBadSampleSize = 0xD0,
};

// Subsystem types and the SDK's setting values.
enum : std::uint32_t {
  kOlSsAd = 0,
  kOlSsDa = 1,
  kOlSsDout = 3,
  kOlSingleEnded = 100,
  kOlDifferential = 101,
  kOlOffsetBinary = 200,
  kOlTwosComplement = 201,
  kOlSoftwareTrigger = 300,
  kOlExternalTrigger = 301,
  kOlInternalClock = 400,
  kOlExternalClock = 401,
  kOlContinuous = 800,
  kOlSingleValue = 801,
  kOlWrapNone = 1000,
  kOlCapMaxThroughput = 61,
};

// Window messages posted for an acquisition (message base 1024 + 100..111).
enum : std::uint32_t {
  kOlMsgOverrun = 1126,
  kOlMsgBufferDone = 1127,
  kOlMsgQueueDone = 1128,
};

// Enumeration callback: board name, driver name, caller's data; return
// non-zero to go on.
using OlEnumProc = int (*)(const char* board, const char* driver, void* data);

OlStatus olDaEnumBoards(OlEnumProc proc, void* data);
OlStatus olDaInitialize(const char* board, OlHandle* device);
OlStatus olDaTerminate(OlHandle device);
OlStatus olDaGetDASS(OlHandle device, std::uint32_t type, std::uint32_t element, OlHandle* ss);
OlStatus olDaReleaseDASS(OlHandle ss);
OlStatus olDaGetErrorString(OlStatus status, char* text, std::uint32_t size);
OlStatus olDaGetSSCapsEx(OlHandle ss, std::uint32_t cap, double* value);
OlStatus olDaReset(OlHandle ss);
OlStatus olDaSetDataFlow(OlHandle ss, std::uint32_t flow);
OlStatus olDaConfig(OlHandle ss);
OlStatus olDaSetResolution(OlHandle ss, std::uint32_t bits);
OlStatus olDaGetResolution(OlHandle ss, std::uint32_t* bits);
OlStatus olDaSetChannelType(OlHandle ss, std::uint32_t type);
OlStatus olDaSetClockSource(OlHandle ss, std::uint32_t source);
OlStatus olDaSetTrigger(OlHandle ss, std::uint32_t trigger);
OlStatus olDaSetRange(OlHandle ss, double max_v, double min_v);
OlStatus olDaGetRange(OlHandle ss, double* max_v, double* min_v);
OlStatus olDaSetEncoding(OlHandle ss, std::uint32_t encoding);
OlStatus olDaGetEncoding(OlHandle ss, std::uint32_t* encoding);
OlStatus olDaGetSingleValue(OlHandle ss, std::int32_t* value, std::uint32_t channel, double gain);
OlStatus olDaPutSingleValue(OlHandle ss, std::int32_t value, std::uint32_t channel, double gain);
OlStatus olDaSetWndHandle(OlHandle ss, std::uint32_t window, std::uint32_t tag);
OlStatus olDaSetWrapMode(OlHandle ss, std::uint32_t mode);
OlStatus olDaSetClockFrequency(OlHandle ss, double hz);
OlStatus olDaSetDmaUsage(OlHandle ss, std::uint32_t channels);
OlStatus olDaSetChannelListSize(OlHandle ss, std::uint32_t size);
OlStatus olDaSetChannelListEntry(OlHandle ss, std::uint32_t entry, std::uint32_t channel);
OlStatus olDaSetGainListEntry(OlHandle ss, std::uint32_t entry, double gain);
OlStatus olDaPutBuffer(OlHandle ss, OlHandle buffer);
// Takes the oldest done buffer back; *buffer = 0 when there is none.
OlStatus olDaGetBuffer(OlHandle ss, OlHandle* buffer);
OlStatus olDaFlushBuffers(OlHandle ss);
OlStatus olDaStart(OlHandle ss);
OlStatus olDaAbort(OlHandle ss);
OlStatus olDaStop(OlHandle ss);
OlStatus olDmAllocBuffer(std::uint32_t win_flags, std::uint32_t ex_flags, std::uint32_t samples,
                         std::uint32_t sample_size, OlHandle* buffer);
OlStatus olDmGetBufferPtr(OlHandle buffer, void** data);
OlStatus olDmGetValidSamples(OlHandle buffer, std::uint32_t* samples);
OlStatus olDmFreeBuffer(OlHandle buffer);

// ---- Driving and observing the simulated board ----

// Where the board's window messages go (the host installs its queue).
using DaqMessageSink = std::function<void(std::uint32_t window, std::uint32_t message,
                                          std::uint32_t wparam, std::uint32_t lparam)>;
void SetDaqMessageSink(DaqMessageSink sink);
// Posts a window message through the same sink (what PostMessage does for
// the libraries' own notices to the host's windows); dropped without a sink.
void PostHostMessage(std::uint32_t window, std::uint32_t message, std::uint32_t wparam,
                     std::uint32_t lparam);

// The host's window-message queue as a modal loop inside a library reads it
// (a peek with removal): the oldest message for `window` numbered first ..
// last. The host installs its queue; without one nothing is pending.
using HostMessagePeek =
    std::function<bool(std::uint32_t window, std::uint32_t first, std::uint32_t last,
                       std::uint32_t* message, std::uint32_t* wparam, std::uint32_t* lparam)>;
void SetHostMessagePeek(HostMessagePeek peek);
// Lets the board complete what is due, then takes one message; false when
// none is pending.
bool PeekHostMessage(std::uint32_t window, std::uint32_t first, std::uint32_t last,
                     std::uint32_t* message, std::uint32_t* wparam, std::uint32_t* lparam);

// Completes the queued buffers whose samples are due by the clock service and
// posts their messages. Every buffer operation runs it first as well.
void DaqService();

// Operations that a test can make fail.
enum class DaqOp {
  kEnum,
  kInitialize,
  kTerminate,
  kGetDass,
  kReleaseDass,
  kCaps,
  kReset,
  kDataFlow,
  kConfig,
  kSetResolution,
  kGetResolution,
  kChannelType,
  kClockSource,
  kTrigger,
  kSetRange,
  kGetRange,
  kSetEncoding,
  kGetEncoding,
  kGetSingle,
  kPutSingle,
  kWndHandle,
  kWrapMode,
  kClockFrequency,
  kDmaUsage,
  kListSize,
  kListEntry,
  kGainEntry,
  kPutBuffer,
  kGetBuffer,
  kFlush,
  kStart,
  kAbort,
  kStop,
  kAlloc,
  kBufferPtr,
  kValidSamples,
  kFreeBuffer,
  kCount
};

struct DaqWrite {
  std::uint32_t type;  // subsystem type (kOlSsDa or kOlSsDout)
  std::uint32_t channel;
  std::int32_t value;
};

// Forgets every device, buffer, fault and journal and chooses the board from
// VORLAN_DAQ again. The simulated controller's registers are cleared too.
void DaqSimReset();
// Chooses the board (as VORLAN_DAQ would): "" for none, or a board name.
void DaqSimSetBoard(const std::string& name);
std::string DaqSimBoardName();
// After `skip` further calls of `op` succeed as usual, the next `count`
// calls return `status` and do nothing else.
void DaqSimFail(DaqOp op, OlStatus status, int count = 1, int skip = 0);
// Calls of `op` that reached the board since DaqSimReset (an injected
// failure counts): a test finds a fault point within a run from a clean run.
int DaqSimCalls(DaqOp op);
// Each single-value A/D read takes this long on the clock service (0, the
// default: no time).
void DaqSimSetSingleValueUs(std::uint32_t us);
// olDaAbort waits this long on the clock service before it returns.
void DaqSimSetAbortDelayMs(std::uint32_t ms);
// A running acquisition converts `scale` times as fast as its clock says
// (1, the default: in real time), so that a long run of scans on the
// simulated instrument takes minutes instead of hours. A scale below 1 is
// taken as 1.
void DaqSimSetTimeScale(double scale);
// The next service of a running A/D posts an over-run and stops it.
void DaqSimForceOverrun();
// Faults of a running acquisition, each at a point the test chooses:
// after `skip` further buffers complete, the next queued buffer sticks (it
// never completes, the A/D stays running and nothing more is posted) until
// the acquisition is stopped, aborted or flushed. A negative `skip` takes
// the fault back.
void DaqSimStickBuffer(int skip);
// After `skip` further window messages numbered `message` are posted, the
// next `count` are lost (the buffer completes, its notice never arrives).
void DaqSimLoseMessages(std::uint32_t message, int skip, int count = 1);
// Messages lost since the last DaqSimLoseMessages.
int DaqSimLostMessages();
// Successful single-value writes to D/A and digital output, in order.
std::vector<DaqWrite> DaqSimWrites();
void DaqSimClearWrites();
// The last value written to a D/A channel (0 before any write).
std::int32_t DaqSimDacValue(std::uint32_t channel);
// True while the A/D subsystem acquires continuously.
bool DaqSimAdRunning();
// Drives an A/D input channel from a test: conversion number (counted from
// the start of the acquisition; 0 for single values) to volts at the input,
// in place of the simulated sample. An empty function gives the channel back
// to the sample; DaqSimReset gives back all.
using DaqInputSignal = std::function<double(std::uint64_t conversion)>;
void DaqSimSetInput(std::uint32_t channel, DaqInputSignal volts);
// Buffers allocated and not yet freed.
int DaqSimBufferCount();
// Number of devices currently open.
int DaqSimOpenDevices();
// The word form of the board that owns a digital-output subsystem.
bool DaqPortFormOf(OlHandle ss, PortForm* form);

}  // namespace vorlan::platform
