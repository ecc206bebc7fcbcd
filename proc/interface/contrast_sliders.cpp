/*
 * Builds the host's slider bars for the current image and turns a threshold slider's value back
 * into a level. Both bar functions fetch the current image, stop without one, and, while the
 * contrast redraw flag is set, also stop when the full-view call returns 0. The threshold sliders
 * run in physical units between the values of raw 0 and raw 65535, which is why ThresholdLevel
 * undoes the unit conversion before it scales.
 */
#include "proc/interface/contrast_sliders.h"

#include <cstdio>
#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/physical_values.h"
#include "display/full_view.h"
#include "proc/imaging/operation_frame.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib_scroll_bars.h"

namespace {

// Fields not set here stay 0. The limits are shown with one decimal, so a limit of 0.04 reads
// "0.0" while the block keeps the exact number.
SliderBlock Slider(const char* caption, f32 minimum, f32 maximum, f32 value, f32 smallStep,
                   f32 largeStep) {
  SliderBlock b{};
  b.minimum = minimum;
  b.maximum = maximum;
  b.value = value;
  std::snprintf(b.caption, sizeof b.caption, "%s", caption);
  std::snprintf(b.minimumText, sizeof b.minimumText, "%.1f", static_cast<f64>(minimum));
  std::snprintf(b.maximumText, sizeof b.maximumText, "%.1f", static_cast<f64>(maximum));
  b.smallStep = smallStep;
  b.largeStep = largeStep;
  b.enabled = 1;
  b.word1 = b.word2 = -1;
  return b;
}

// The unit of the threshold sliders by the item's data source; calibrated
// force data read in their force unit.
const char* ThresholdUnit(const ImageHeaderType* im) {
  const wint_SPMCalType& cal = ConversionCalibration();
  switch (im->source) {
    case 1:
    case 26: return "nm";
    case 2:
    case 3: return "nA";
    case 8:
    case 24: return cal.forceSwitch ? "nN" : "V";
    case 10: return cal.frictionSwitch ? "uN" : "V";
    case 18: return cal.amplitudeSwitch ? "nN" : "V";
    case 11: return "deg";
    case 27: return "Pa";
    default: return "V";
  }
}

}  // namespace

void ShowLUTSliders() {
  ImageHeaderType* im = CheckedCurrentImage(false);
  if (im == nullptr) return;
  if (vorlan::proc::ContrastRedrawFlag() != 0 && DisplayFullViewScale(1) == 0) return;
  // The brightness is kept at 2726, the contrast at 2730.
  SliderBlock brightness = Slider("Brightness", -128.0f, 128.0f, im->contrast, 1.0f, 10.0f);
  SliderBlock contrast = Slider("Contrast", 0.0f, 256.0f, im->brightness, 1.0f, 10.0f);
  SliderBlock gamma = Slider("Gamma", 0.1f, 10.0f, im->gamma, 0.1f, 1.0f);
  ap_CreateSliderTriple(&brightness, &contrast, &gamma, kSliderBarContrast, 1);
}

void SetThresholdWindow() {
  ImageHeaderType* im = CheckedCurrentImage(false);
  if (im == nullptr) return;
  if (vorlan::proc::ContrastRedrawFlag() != 0 && FullDisplay(1) == 0) return;
  const f32 low = GetImageDataValue(1, 0, im), high = GetImageDataValue(1, 65535, im);
  const char* unit = ThresholdUnit(im);
  char lowCaption[80], highCaption[80];
  std::snprintf(lowCaption, sizeof lowCaption, "Low Threshold [%s]", unit);
  std::snprintf(highCaption, sizeof highCaption, "High Threshold [%s]", unit);
  // The small step is one level of ThresholdLevel's scale and the large step ten: a span of 256 nm
  // gives steps of 1 and 10 nm.
  const f32 span = high - low;
  SliderBlock lower = Slider(lowCaption, low, high, low, span / 256.0f, span / 25.6f);
  SliderBlock upper = Slider(highCaption, low, high, high, span / 256.0f, span / 25.6f);
  ap_CreateSliderPair(&lower, &upper, kSliderBarThreshold, 1);
}

f32 ThresholdLevel(const ImageHeaderType* im, f32 value) {
  // Calibrated force values back to the signal the header's range is in.
  const f32 v = static_cast<f32>(ConvertPhysicalUnits(im, value, 1));
  // With a header range of -100 to 100, a value of 0 gives 100 * 65535 / 200 / 256 = 127.998, and
  // the upper end gives 255.996. Values outside the range are not clamped.
  const f32 z0 = im->dataAtRaw0, z1 = im->dataAtRaw65535;
  return static_cast<f32>(static_cast<f64>((v - z0) * 65535.0f) / (z1 - z0) / 256.0);
}
