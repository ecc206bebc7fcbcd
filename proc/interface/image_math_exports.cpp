// The host's entry points to the point operations on image data, with the
// questions for their constants.
#include "base/errors.h"
#include "proc/imaging/image_math.h"
#include "proc/imaging/operation_frame.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/value_prompts.h"
#include "vorlan/proclib_image_math.h"

using vorlan::proc::TraceExport;

void dl_SingleImageMath(std::uint16_t op) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_SingleImageMath");
  // The unsigned argument is read as signed, so 65535 becomes -1 and fails the range test below.
  const i16 operation = static_cast<i16>(op);
  // Checked before any question, so the user is not asked for a constant when there is no image to
  // use it on.
  if (CheckedCurrentImage(false) == nullptr) return;
  if (operation < 1 || operation > 8) {
    ReportError(kInternalError, "SingleImageMath %d", operation);
    return;
  }
  f64 k = 0.0;
  i32 c = 0;
  // Operations 2 and 3 take a real constant in k, 4 to 8 a whole number in c, and 1 asks nothing.
  // The constant not asked for is passed on as 0.
  if (operation == 2 || operation == 3) {
    if (!AskValue("Enter constant", "1.0", &k)) return;
  } else if (operation >= 4) {
    if (!AskNumber("Enter constant (0-65535) : ", 5, &c)) return;
  }
  SingleImageMathWith(operation, k, c);
}

void dl_DoubleImageMath(std::uint16_t op) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_DoubleImageMath");
  DoubleImageMath(static_cast<i16>(op));
}

void dl_NormaliseImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_NormaliseImage ");
  NormaliseImage();
}

void dl_NormaliseSD() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("DLL_NormaliseSD ");
  f64 mean = 0.0, sd = 0.0, k = 0.0;
  // The mean and deviation found here are what the last step uses.
  if (!NormaliseSDPlot(&mean, &sd)) return;
  if (!AskValue("Enter s.d.'s range to keep data ", "3.0", &k)) return;
  NormaliseSDWith(mean, sd, k);
}
