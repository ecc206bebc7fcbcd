// The host's entry points to the neighbourhood filters and the kernel
// exchange of its filter dialog.
#include <cstdio>

#include "base/errors.h"
#include "proc/imaging/filter_kernels.h"
#include "proc/imaging/filters.h"
#include "proc/imaging/operation_frame.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/prompts.h"
#include "proc/interface/settings_blocks.h"
#include "vorlan/proclib_filters.h"

using vorlan::proc::TraceExport;

namespace {

// Kinds 6 and 7 select the user's kernels and map to indexes 0 and 1 of the user array.
constexpr i16 kFirstUserKind = 6;
constexpr i16 kLastUserKind = 7;

void Widen(const i8* kernel, i32 n, std::int16_t* values) {
  for (i32 i = 0; i < n; ++i) values[i] = kernel[i];
}

// The kernel of `kind` from the built-in table or the user's two, widened
// into the host's values; another kind is reported under `name`.
template <std::size_t N>
void CopyKernelOut(i16 kind, const i8 (&builtIn)[kBuiltInKernelKinds][N],
                   const i8 (&user)[kUserKernels][N], const char* name, std::int16_t* values) {
  // Built-in kinds count from 1, so kind 1 reads row 0. The table's type fixes N, the number of
  // entries values must have room for; a rejected kind leaves values untouched.
  if (kind >= 1 && kind <= kBuiltInKernelKinds)
    Widen(builtIn[kind - 1], N, values);
  else if (kind >= kFirstUserKind && kind <= kLastUserKind)
    Widen(user[kind - kFirstUserKind], N, values);
  else
    ReportError(kInternalError, "%s %d", name, kind);
}

// Replaces one user kernel; the built-in tables cannot be changed this way. A value is kept
// exactly from -128 to 127: -3 is 0xFFFD and its low byte 0xFD reads as -3 again, while 200 is
// 0xC8 and becomes -56.
template <std::size_t N>
void StoreUserKernel(i16 kind, const std::int16_t* values, i8 (&user)[kUserKernels][N],
                     const char* name) {
  if (kind < kFirstUserKind || kind > kLastUserKind) {
    ReportError(kInternalError, "%s %d", name, kind);
    return;
  }
  // The low byte of each value, as a signed byte.
  for (std::size_t i = 0; i < N; ++i)
    user[kind - kFirstUserKind][i] = static_cast<i8>(static_cast<u8>(values[i] & 0xFF));
}

// The kernel filters' traces name the kind, built in an 80-byte buffer.
void TraceKind(const char* name, std::uint16_t kind) {
  char text[80];
  std::snprintf(text, sizeof text, "%s: %u", name, static_cast<unsigned>(kind));
  TraceExport(text);
}

}  // namespace

// As in the other entry points here, the readiness test comes before the trace and the work, so a
// call made too early reaches neither.
void dl_ImageMedianFilter5() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_ImageMedianFilter5");
  MedianFilter5();
}

void dl_ImageMedianFilter9() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_ImageMedianFilter9");
  MedianFilter9();
}

void dl_DifferentiateImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_DifferentiateImage");
  // The image is checked before the question, so nobody is asked for an angle when there is no
  // image to work on. A zero return from the prompt also ends the call before the operation.
  if (CheckedCurrentImage(false) == nullptr) return;
  i32 angle = 0;
  if (PromptNumber(0, "Enter angle [degrees] : ", "", &angle, 4) == 0) return;
  DifferentiateImageAt(angle);
}

// UserKernels.k3x3 is the array that dl_Set3x3KernelParam writes, so a kernel stored there goes
// along with the next call.
void dl_Convolve3x3(std::uint16_t kind) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceKind("dl_Convolve3x3", kind);
  Convolve3x3(static_cast<i16>(kind), UserKernels.k3x3);
}

void dl_Convolve5x5(std::uint16_t kind) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceKind("dl_Convolve5x5", kind);
  Convolve5x5(static_cast<i16>(kind), UserKernels.k5x5);
}

void dl_EdgeEnhance3x3(std::uint16_t kind) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceKind("dl_EdgeEnhance3x3", kind);
  EdgeEnhance3x3(static_cast<i16>(kind));
}

void dl_Get3x3KernelParam(std::uint16_t kind, std::int16_t* values) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("Get3x3KernelParam");
  CopyKernelOut(static_cast<i16>(kind), kKernels3x3, UserKernels.k3x3, "GetKernelParam3x3", values);
}

void dl_Set3x3KernelParam(std::uint16_t kind, const std::int16_t* values) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("Set3x3KernelParam");
  StoreUserKernel(static_cast<i16>(kind), values, UserKernels.k3x3, "SetKernelParam3x3");
}

void dl_Get5x5KernelParam(std::uint16_t kind, std::int16_t* values) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("Get5x5KernelParam");
  CopyKernelOut(static_cast<i16>(kind), kKernels5x5, UserKernels.k5x5, "GetKernelParam5x5", values);
}

// The whole user slot is overwritten, so values must supply a full 5x5 kernel even when one entry
// has changed.
void dl_Set5x5KernelParam(std::uint16_t kind, const std::int16_t* values) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("Set5x5KernelParam");
  StoreUserKernel(static_cast<i16>(kind), values, UserKernels.k5x5, "SetKernelParam5x5");
}

// Edge kernels have no user slots, so a kind is valid from 1 to kBuiltInKernelKinds. The nine
// entries of row k - 1 go to values, which stays untouched when the kind is rejected.
void dl_GetEE3x3KernelParam(std::uint16_t kind, std::int16_t* values) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("GetEEKernelParam");
  const i16 k = static_cast<i16>(kind);
  if (k < 1 || k > kBuiltInKernelKinds)
    ReportError(kInternalError, "%s %d", "GetKernelParamEE3", k);
  else
    Widen(kEdgeKernels3x3[k - 1], 9, values);
}
