// The host's entry points to the colour-table operations and the
// histogram, with the questions for the table arithmetic's constants.
#include "base/errors.h"
#include "proc/imaging/lut_operations.h"
#include "proc/imaging/operation_frame.h"
#include "proc/interface/contrast_sliders.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/value_prompts.h"
#include "vorlan/proclib_lut.h"

using vorlan::proc::TraceExport;

void dl_AdjustLUT() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_AdjustLUT  ");
  ShowLUTSliders();
}

void dl_DisplayImageLUT() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_DisplayImageLUT        ");
  DisplayLUT();
}

void dl_LineariseImageLUT() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_LineariseImageLUT      ");
  LineariseLUT();
}

void dl_MathLUT(std::uint16_t op) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_MathLUT                ");
  // Read as signed, so 65535 becomes -1 and is reported as an internal error instead of reaching
  // the arithmetic.
  const i16 operation = static_cast<i16>(op);
  // With no usable image the call ends here, before the range test and the questions.
  if (CheckedCurrentImage(false) == nullptr) return;
  if (operation < 1 || operation > 8) {
    ReportError(kInternalError, "%s", "Math LUT");
    return;
  }
  i32 c = 0;
  f64 k = 1.0;
  // Operations 3 to 6 ask for a whole number in c, 7 and 8 for a real one in k, and 1 and 2 ask
  // nothing. What was not asked for keeps its start value, c 0 or k 1.0. A question that returns
  // false ends the call with the table arithmetic not run.
  if (operation >= 3 && operation <= 6 && !AskNumber("Enter constant (0-255) : ", 3, &c)) return;
  if (operation >= 7 && !AskValue("Enter constant : ", "1.0", &k)) return;
  MathLUTWith(operation, c, k);
}

void dl_HistEqualise() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_HistEqualise           ");
  HistogramEqualise();
}

void dl_DisplayHistogram() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_DisplayHistogram       ");
  DisplayHistogram();
}
