// proclib's answers to the host's pick and slider reports: each traces its
// name (at level 0, which shows and logs nothing, for the reports that come
// with every pointer or slider movement) and hands the event to the
// operation that asked for it.
#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "display/pick_dispatch.h"
#include "proc/imaging/contrast_adjustment.h"
#include "proc/interface/contrast_sliders.h"
#include "proc/interface/proc_frame.h"
#include "proc/spectra/cross_section.h"
#include "proc/spectra/mapping_replay.h"
#include "vorlan/pick_callbacks.h"
#include "vorlan/proclib_scroll_bars.h"

using vorlan::proc::ContrastRedrawFlag;
using vorlan::proc::TraceExport;

namespace {

// Slider ids and the operations that opened them.
constexpr std::int16_t kSliderMappingReplay = kReplaySliderId;
// Two ids share one operation, which receives the id to tell the sliders apart.
constexpr std::int16_t kSliderCrossSectionX = kCrossSectionSliderX;
constexpr std::int16_t kSliderCrossSectionY = kCrossSectionSliderY;
// Reported by the two-value slider only. The contrast id below arrives from both the two-value and
// the three-value slider.
constexpr std::int16_t kSliderThresholdWindow = kSliderBarThreshold;
constexpr std::int16_t kSliderContrast = kSliderBarContrast;

// Makes the widening to double explicit for the %f arguments of ReportError.
f64 D(float v) { return static_cast<f64>(v); }

}  // namespace

// A plain relay: the operation's answer goes back unchanged, and 1 stands for a library that is
// not ready.
std::int16_t dl_SelectPointInVFS_Callback(std::int16_t type, std::int16_t x, std::int16_t y,
                                          std::int16_t buttons, std::int32_t extra) {
  if (!vorlan::proc::LibraryReady()) return 1;
  TraceExport("DLL_SelectPointInVFS_Callback ", 0);
  return SelectPointInVFS_Callback(type, x, y, buttons, extra);
}

// Once the library is ready the answer is 0, even for an unknown id, which is only reported; the
// two- and three-value sliders answer 1 in that case. Mind the argument order: ReplayCITS takes
// the value before the state, CrossSectionSliderMoved after it.
std::int16_t dl_Horz_Scroll_Bar1_Callback(std::int16_t id, std::int16_t state, float value) {
  if (!vorlan::proc::LibraryReady()) return 1;
  TraceExport("DLL_Horz_Scroll_Bar1_Callback ", 0);
  switch (id) {
    case kSliderMappingReplay: ReplayCITS(value, state); break;
    case kSliderCrossSectionX:
    case kSliderCrossSectionY: CrossSectionSliderMoved(static_cast<u16>(id), state, value); break;
    default:
      ReportError(kInternalError, "dl_Horz_Scroll_Bar1_Callback (%d,%d,%f)", id, state, D(value));
  }
  return 0;
}

std::int16_t dl_Horz_Scroll_Bar2_Callback(std::int16_t id, std::int16_t state, float low,
                                          float high) {
  if (!vorlan::proc::LibraryReady()) return 1;
  TraceExport("DLL_Horz_Scroll_Bar2_Callback ", 0);
  if (id == kSliderThresholdWindow) {
    // Without a current image every item stays as it is.
    const ImageHeaderType* im = GetCurrentData();
    // ThresholdLevel converts the slider values by means of the current image, so the item is
    // checked before either conversion.
    if (im == nullptr || !CheckHeaderIsImageType(im)) return 1;
    return static_cast<std::int16_t>(AdjustContrastBrightnessData(
        ThresholdLevel(im, low), ThresholdLevel(im, high), state, ContrastRedrawFlag()));
  }
  // The two-value form has no gamma, so 1.0 is passed in its place. Its low and high take the
  // positions that brightness and contrast have in the three-value form.
  if (id == kSliderContrast)
    return static_cast<std::int16_t>(
        AdjustContrastBrightness(low, high, 1.0f, state, ContrastRedrawFlag()));
  ReportError(kInternalError, "dl_Horz_Scroll_Bar2_Callback (%d,%d,%f,%f)", id, state, D(low),
              D(high));
  return 1;
}

// Same operation as the contrast branch of the two-value slider, but with the host's own gamma.
// The redraw flag comes from the start-up record, not from the event.
std::int16_t dl_Horz_Scroll_Bar3_Callback(std::int16_t id, std::int16_t state, float brightness,
                                          float contrast, float gamma) {
  if (!vorlan::proc::LibraryReady()) return 1;
  TraceExport("DLL_Horz_Scroll_Bar3_Callback ", 0);
  if (id == kSliderContrast)
    return static_cast<std::int16_t>(
        AdjustContrastBrightness(brightness, contrast, gamma, state, ContrastRedrawFlag()));
  ReportError(kInternalError, "dl_Horz_Scroll_Bar3_Callback (%d,%d,%f,%f %f)", id, state,
              D(brightness), D(contrast), D(gamma));
  return 1;
}

// The values are ignored, and the answer is 1 whether or not the library is ready.
std::int16_t dl_Horz_Vert_Scroll_Bar1_Callback(std::int16_t, std::int16_t, float, float, float,
                                               float) {
  if (!vorlan::proc::LibraryReady()) return 1;
  TraceExport("DLL_Horz_Vert_Scroll_Bar1_Callback ");
  return 1;
}

std::int16_t dl_Horz2_Vert_Scroll_Bar1_Callback(std::int16_t, std::int16_t, float, float, float,
                                                float, float) {
  if (!vorlan::proc::LibraryReady()) return 1;
  TraceExport("DLL_Horz2_Vert_Scroll_Bar1_Callback ");
  return 1;
}

// No id is accepted here: once the library is ready, each call is reported as an internal error.
// The answer is 0 in either case.
std::int16_t dl_Horz_Vert_Scroll_Bar_Callback(std::int16_t id, std::int16_t state, float x1,
                                              float x2) {
  if (!vorlan::proc::LibraryReady()) return 0;
  TraceExport("DLL_Horz_Vert_Scroll_Bar_Callback ");
  ReportError(kInternalError, "dl_Horz_Vert_Scroll_Bar_Callback (%d,%d,%f,%f)", id, state, D(x2),
              D(x1));
  return 0;
}
