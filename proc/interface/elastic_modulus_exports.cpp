// The host's entry points to the elastic-modulus calculator: the stage
// exports keep the chain of stage flags (reference curve, Calculate, Apply1,
// Apply2, Apply3), the record exports exchange the parameters and the
// results' texts.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/elastic_modulus_state.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/settings_blocks.h"
#include "vorlan/proclib_elastic_modulus.h"

using vorlan::proc::TraceExport;

namespace {

// Runs the calculator in stages, each allowed only when the flags of the stages before it are set.
// A stage clears its own flag and the later ones before it runs and sets its own only on result 0,
// so a failed rerun locks what depends on it. Choosing a curve or calculating again resets the
// whole chain. The record exports share ElasticModulusParam with the calculator and turn the flags
// into statuses and texts for the host.
void ClearApplied(ContactCalculator& c) { c.applied1 = c.applied2 = c.applied3 = false; }

// selectedCurve is left alone, so Calculate can run again on the same reference curve.
void ClearStages(ContactCalculator& c) {
  c.calculated = false;
  ClearApplied(c);
  c.ClearResults(0);
}

void InvalidText(char* text, std::size_t size, i32 count, const ImageHeaderType* im) {
  if (count == 0) {
    std::snprintf(text, size, "%s", "All points valid.");
    return;
  }
  // Multiplying by 100.0 first keeps the division in floating point: 128 invalid points of 256 x
  // 256 give 0.20%. An image without area gives 0.
  const f64 share = im->nx > 0 && im->ny > 0 ? count * 100.0 / im->nx / im->ny : 0.0;
  std::snprintf(text, size, "%d (%.2f%%) invalid points", count, share);
}

// The window the modulus image appears in, then the previous one again.
void ShowModulusImage(ImageHeaderType* im) {
  const VFSType* before = CurrentVFS();
  const i32 previous = before != nullptr ? before->number : -1;
  ap_OpenGraphWindow(512, 512, "Elastic Modulus Image");
  (void)DisplayImageInWindow(im, 0, 1);
  SelectHostWindow(previous);
}

}  // namespace

ContactCalculator& TheContactCalculator() {
  static ContactCalculator calculator(&ElasticModulusParam);
  // The static initializer installs the plot callback once, on the first call, after the
  // calculator above has been built.
  static const bool plots = (InstallElasticModulusDebugPlot(calculator), true);
  (void)plots;
  return calculator;
}

void ResetElasticModulus() {
  ContactCalculator& c = TheContactCalculator();
  c.FreeBuffers();
  ClearStages(c);
  c.selectedCurve = -1;
}

std::int32_t dl_ElasticModulus_SelectFC(HostString* title) {
  if (!vorlan::proc::LibraryReady()) return -1;
  TraceExport("dl_ElasticModulus_SelectFC");
  ContactCalculator& c = TheContactCalculator();
  // The id stays -1 when the choice is cancelled or the curve has no data. It is stored all the
  // same, so cancelling also drops the earlier curve and its stages.
  i32 id = -1;
  const i32 index = ap_SelectDataItem(0, kItemsForceCurves);
  if (index >= 0) {
    ImageHeaderType* curve =
        GetPtr2DataItem(index, false, kItemsForceCurves, false, false, GetCurrentData());
    if (curve != nullptr && curve->specData != nullptr) {
      id = static_cast<i32>(curve->itemId);
      if (title != nullptr) {
        char text[64];
        // The title is a fixed-size array, so the precision stops the read at its end even without
        // a terminator.
        std::snprintf(text, sizeof text, "%d) %.*s", id, int(sizeof curve->title), curve->title);
        title->Assign(text);
      }
      // The X values start at index nx. The largest becomes the new threshold: X values of 0, 5
      // and 20 give 20.
      f32 largest = curve->specData[curve->nx];
      for (i32 i = 1; i < curve->nx; ++i)
        largest = std::fmax(largest, curve->specData[curve->nx + i]);
      ElasticModulusParam.threshold = largest;
    }
  }
  c.selectedCurve = id;
  ClearStages(c);
  return id;
}

std::int32_t dl_ElasticModulus_Calculate() {
  if (!vorlan::proc::LibraryReady()) return -1;
  ContactCalculator& c = TheContactCalculator();
  ClearStages(c);
  const i32 result = c.Calculate();
  c.calculated = result == 0;
  if (result == 0) DebugSlopePlot(c, ElasticModulusParam);
  return result;
}

std::int32_t dl_ElasticModulus_Apply1() {
  if (!vorlan::proc::LibraryReady()) return -1;
  ContactCalculator& c = TheContactCalculator();
  if (!c.calculated) return -1;
  // The calculated flag stays, so Apply1 can be repeated without a new Calculate.
  ClearApplied(c);
  const i32 result = c.Apply1();
  c.applied1 = result == 0;
  return result;
}

std::int32_t dl_ElasticModulus_Apply2() {
  if (!vorlan::proc::LibraryReady()) return -1;
  ContactCalculator& c = TheContactCalculator();
  if (!c.calculated || !c.applied1) return -1;
  c.applied2 = c.applied3 = false;
  const i32 result = c.Apply2();
  c.applied2 = result == 0;
  return result;
}

std::int32_t dl_ElasticModulus_Apply3() {
  if (!vorlan::proc::LibraryReady()) return -1;
  ContactCalculator& c = TheContactCalculator();
  if (!c.calculated || !c.applied1 || !c.applied2) return -1;
  c.applied3 = false;
  ImageHeaderType* made = nullptr;
  const i32 result = c.Apply3(&made);
  // Success may come without an image, so the pointer is checked as well as the result.
  if (result == 0 && made != nullptr) ShowModulusImage(made);
  c.applied3 = result == 0;
  return result;
}

void dl_ElasticModulus_CloseDlg() {
  if (!vorlan::proc::LibraryReady()) return;
  ContactCalculator& c = TheContactCalculator();
  // The calculated flag and the selected curve survive closing; only the applied stages, their
  // buffers and the results go.
  c.FreeBuffers();
  c.ClearResults(0);
  ClearApplied(c);
}

std::int32_t dl_GetElasticModulusParam(wint_ElasticModulusType* rec) {
  if (!vorlan::proc::LibraryReady()) return 1;
  TraceExport("dl_GetElasticModulusParam");
  const ImageHeaderType* im = GetCurrentData();
  if (im == nullptr || !CheckHeaderIsImageType(im)) {
    ReportError(err::kNoImages);
    return 1;
  }
  ContactCalculator& c = TheContactCalculator();
  wint_ElasticModulusType& p = ElasticModulusParam;
  // The host's status values are 1 for done and 2 for not done.
  auto status = [](bool on) { return on ? 1 : 2; };
  if (im->mappingSetData != nullptr) {
    p.curveStatus = status(c.selectedCurve >= 0);
    p.calculateStatus = status(c.calculated);
    p.apply1Status = status(c.applied1);
    p.apply2Status = status(c.applied2);
    std::memset(p.apply1Text, 0, sizeof p.apply1Text);
    std::memset(p.apply2Text, 0, sizeof p.apply2Text);
    std::memset(p.apply3Text, 0, sizeof p.apply3Text);
    if (c.applied1) InvalidText(p.apply1Text, sizeof p.apply1Text, c.CntCalcParamInvalid1(im), im);
    if (c.applied2) InvalidText(p.apply2Text, sizeof p.apply2Text, c.CntCalcParamInvalid2(im), im);
    if (c.applied3)
      std::snprintf(p.apply3Text, sizeof p.apply3Text, "Min=%.3f. Max=%.3f. Avrg=%.3f",
                    c.ModulusMinimum(), c.ModulusMaximum(), c.ModulusAverage());
  } else {
    p.curveStatus = p.calculateStatus = p.apply1Status = 2;
  }
  // A null record still refreshes the held block and counts as success.
  if (rec != nullptr) *rec = p;
  return 0;
}

std::int32_t dl_SetElasticModulusParam(wint_ElasticModulusType* rec) {
  if (!vorlan::proc::LibraryReady()) return 1;
  TraceExport("dl_SetElasticModulusParam");
  const ImageHeaderType* im = GetCurrentData();
  if (im == nullptr || !CheckHeaderIsImageType(im)) {
    ReportError(err::kNoImages);
    return 1;
  }
  if (im->mappingSetData == nullptr) {
    ReportError(err::kNotMappingImage);
    return 1;
  }
  if (rec == nullptr) return 1;
  ContactCalculator& c = TheContactCalculator();
  wint_ElasticModulusType& p = ElasticModulusParam;
  // The width is forced to an odd number from 5 to 25: 8 becomes 9, 30 becomes 31 and then 25, and
  // 2 becomes 3 and then 5.
  i32 w = (rec->derivativePoints / 2) * 2 + 1;
  if (w > 25) w = 25;
  if (w <= 5) w = 5;
  rec->derivativePoints = w;
  // This compares against the held values, so it must come before they are overwritten. A new
  // threshold or minimum mode makes the applied results stale but keeps Calculate's; differences
  // up to 0.001 count as unchanged.
  if (std::fabs(rec->threshold - p.threshold) > 0.001 || rec->minimumMode != p.minimumMode) {
    ClearApplied(c);
    c.ClearResults(0);
  }
  // A value that is not positive falls back to the held one, and to 1.0 if that is not positive
  // either: 0 asked with 0.3 held gives 0.3.
  auto positive = [](f64 asked, f64 held) { return asked > 0 ? asked : held > 0 ? held : 1.0; };
  rec->springConstant = positive(rec->springConstant, p.springConstant);
  rec->tipRadius = positive(rec->tipRadius, p.tipRadius);
  rec->poissonRatio = positive(rec->poissonRatio, p.poissonRatio);
  // The corrections were made in the host's record, so the caller sees the values actually kept.
  p = *rec;
  // The texts come back terminated whatever the host held.
  p.apply1Text[sizeof p.apply1Text - 1] = '\0';
  p.apply2Text[sizeof p.apply2Text - 1] = '\0';
  p.apply3Text[sizeof p.apply3Text - 1] = '\0';
  return 0;
}
