/*
 * Runs the median and convolution kernels on the current image and puts each result into a new
 * item that becomes current. The medians do the whole sequence in one function, from wait text to
 * process code. The convolutions split it: an engine filters and makes the item current, then its
 * caller fetches that item again to log it, add its process code and refresh the information
 * panel. A kind number selects both the kernel and its text, so the two sets of tables must keep
 * the same order.
 */
#include "proc/imaging/filters.h"

#include <cmath>
#include <cstddef>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/item_view.h"
#include "base/messages.h"
#include "proc/imaging/filter_kernels.h"
#include "proc/imaging/operation_frame.h"

namespace {

using PlaneKernel = void (*)(ImageView, u16*);

i32 Median(PlaneKernel kernel, const char* waitText, const char* sentence, u8 code) {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return 0;
  StatusPrintf("%s", waitText);
  ImageHeaderType* im = CopyNewHEader(src);
  // The wait text is already up here, unlike at the return above, so it has to be cleared.
  if (im == nullptr) {
    StatusClear();
    return 0;
  }
  // The kernel reads neighbours from the source while it writes, so the output needs pixels of its
  // own.
  kernel(ViewOfImage(src), im->pixelData);
  DrawNewRows(src, im);
  TracePrintf("%s '%s'\n", sentence, ItemTitle(im).c_str());
  MakeNewItemCurrent(im, code);
  StatusClear();
  return 1;
}

// Leaves the wait text, log and process code to the caller; on 0 no new item has been made
// current.
i32 ConvolveKernel(const i8* kernel, i32 size) {
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return 0;
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return 0;
  ConvolvePixels(ViewOfImage(src), kernel, size, im->pixelData);
  DrawNewRows(src, im);
  SetCurrentData(im);
  DisplayImageFrame();
  SetFSContents(im, 1);
  return 1;
}

// The process code and the log sentence (before the title) of each kind.
struct KindText {
  u8 code;
  const char* sentence;
};

// Indexed by kind - 1: the first five follow the rows of kKernels3x3, the last two the user
// kernels.
constexpr KindText k3x3Kinds[7] = {
    {1, "Apply low pass 3x3 to"},        {2, "Apply medium pass 3x3 to"},
    {3, "Apply high pass 3x3 to"},       {4, "Apply horizontal 3x3 smooth to"},
    {5, "Apply vertical 3x3 smooth to"}, {73, "Apply 3x3 filter User 1 to"},
    {74, "Apply 3x3 filter User 2 to"},
};

constexpr KindText k5x5Kinds[7] = {
    {6, "Apply low pass 5x5 to"},         {7, "Apply medium pass 5x5 to"},
    {8, "Apply high pass 5x5 to"},        {9, "Apply horizontal 5x5 smooth to"},
    {10, "Apply vertical 5x5 smooth to"}, {75, "Apply 5x5 filter User 1 to"},
    {76, "Apply 5x5 filter User 2 to"},
};

constexpr KindText kEdgeKinds[5] = {
    {11, "Apply Vertical edge enhance to"},
    {12, "Apply Horizontal edge enhance to"},
    {13, "Apply Diagonal (/) edge enhance to"},
    {14, "Apply Diagonal (\\) edge enhance to"},
    {15, "Apply Laplace filter to"},
};

// The callers' frame: wait text, the engine and, when it made the item, the
// sentence, the code and the information panel.
void RunKind(const char* waitText, const i8* kernel, i32 size, const KindText& kind) {
  StatusPrintf("%s", waitText);
  // Only a nonzero result means that the current item is the filtered one; after 0 it must not be
  // logged or given the code.
  if ((size == 3 ? Convolve3x3Kernel(kernel) : Convolve5x5Kernel(kernel)) != 0) {
    ImageHeaderType* im = GetCurrentData();
    TracePrintf("%s '%s'\n", kind.sentence, ItemTitle(im).c_str());
    AddImProc2List(im, kind.code);
    DisplayImageInformation(im);
  }
  StatusClear();
}

// Kinds 1 to 5 from the built-in table, 6 and 7 the user's kernels.
template <std::size_t N>
void ConvolveKind(const char* name, i16 kind, const i8 (&builtIn)[kBuiltInKernelKinds][N],
                  const i8 (&user)[2][N], const KindText (&kinds)[7], const char* waitText) {
  // Keeps the subscripts below in range: kind - 1 for the tables, kind - 6 for the user kernels.
  if (kind < 1 || kind > 7) {
    ReportError(kInternalError, "%s %d", name, kind);
    return;
  }
  // Kind 5 takes builtIn[4], kind 6 user[0] and kind 7 user[1].
  const i8* kernel = kind <= kBuiltInKernelKinds ? builtIn[kind - 1] : user[kind - 6];
  RunKind(waitText, kernel, N == 9 ? 3 : 5, kinds[kind - 1]);
}

}  // namespace

i32 MedianFilter5() {
  return Median(MedianFilter5Pixels, "Please wait while applying 5 point median filter",
                "Apply 5 point median filter to", kCodeMedian5);
}

i32 MedianFilter9() {
  return Median(MedianFilter9Pixels, "Please wait while applying 9 point median filter",
                "Apply 9 point median filter to", kCodeMedian9);
}

i32 Convolve3x3Kernel(const i8 kernel[9]) { return ConvolveKernel(kernel, 3); }
i32 Convolve5x5Kernel(const i8 kernel[25]) { return ConvolveKernel(kernel, 5); }

void Convolve3x3(i16 kind, const i8 (&user)[2][9]) {
  ConvolveKind("Convolve3x3", kind, kKernels3x3, user, k3x3Kinds,
               "Please wait while performing 3x3 convolution");
}

void Convolve5x5(i16 kind, const i8 (&user)[2][25]) {
  ConvolveKind("Convolve5x5", kind, kKernels5x5, user, k5x5Kinds,
               "Please wait while performing 5x5 convolution");
}

void EdgeEnhance3x3(i16 kind) {
  // There are no user kernels here, so the range ends at 5.
  if (kind < 1 || kind > kBuiltInKernelKinds) {
    ReportError(kInternalError, "%s %d", "EdgeEnhance3x3", kind);
    return;
  }
  RunKind("Please wait while performing edge enhancement", kEdgeKernels3x3[kind - 1], 3,
          kEdgeKinds[kind - 1]);
}

void DifferentiateImageAt(i32 angle) {
  StatusPrintf("%s", "Processing - Please wait");
  const f64 radians = angle * 3.14159 / 180.0;
  // At 45 degrees both products are about 22.6 and truncate to 22, giving a centre entry of -44;
  // the entries fit i8 at any angle.
  const i32 s = static_cast<i32>(std::sin(radians) * 32.0);
  const i32 c = static_cast<i32>(std::cos(radians) * 32.0);
  // c x (right - pixel) + s x (above - pixel).
  const i8 kernel[9] = {
      0, static_cast<i8>(s), 0, 0, static_cast<i8>(-s - c), static_cast<i8>(c), 0, 0, 0};
  // The entries sum to 0, so the convolution divides by 1, zeroes the border and limits negative
  // derivatives to 0. At 0 degrees a right neighbour 10 higher gives 320.
  if (Convolve3x3Kernel(kernel) != 0) {
    ImageHeaderType* im = GetCurrentData();
    TracePrintf("Differentiate '%s' at %d degrees to x-axis\n", ItemTitle(im).c_str(), angle);
    AddImProc2List(im, kCodeDifferentiate);
    DisplayImageInformation(im);
  }
  StatusClear();
}
