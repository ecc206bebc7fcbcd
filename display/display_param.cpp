/*
 * Moves display settings between the host's display record and the live display.
 * SetDisplayParamRecord applies a record field by field through the setters, and
 * GetDisplayParamRecord builds one back from the live settings, with g_kept holding values that
 * are only stored and answered. The compile-time switch kDisplayRecordDrivesImageDisplay decides
 * whether the image fields reach the display at all; the overlay, scale label and fonts are
 * handled either way.
 */
#include "display/display_param.h"

#include <cstring>

#include "base/errors.h"
#include "base/flavour.h"
#include "display/board.h"
#include "display/display_list.h"
#include "display/display_settings.h"
#include "display/frame_store.h"
#include "display/image_layout.h"

namespace {

using vorlan::flavour::kDisplayRecordDrivesImageDisplay;

constexpr int kRecordFontFirst = 4;  // display fonts 4 to 6
constexpr u32 kRenderModes = 5;
constexpr u32 kMaxDisplaySize = 512;
constexpr f32 kMinFactor = 1.0f, kMaxFactor = 10.0f;

// The packed annotation options of each text-overlay value.
constexpr i16 kOverlayOptions[] = {0, 16, 17};

DisplayParamValues g_kept;

// Keeps the record's factor within 1 .. 10; a value that is not a number
// takes the lower end.
f32 ClampFactor(f32 value) {
  if (!(value >= kMinFactor)) return kMinFactor;
  return value > kMaxFactor ? kMaxFactor : value;
}

// Values 0, 1 and 2 become options 0, 16 and 17; a larger one is reported and leaves the options
// alone.
void SetOverlay(u32 overlay) {
  if (overlay >= std::size(kOverlayOptions)) {
    ReportError(kInternalError, "%s", "wint_TextOverlay");
    return;
  }
  SetDisplayOptions(kOverlayOptions[overlay]);
}

// The way back from SetOverlay; options that match neither 16 nor 17 answer as 0.
u32 OverlayFromOptions() {
  const i16 options = GetDisplayOptions();
  return options == kOverlayOptions[1] ? 1u : options == kOverlayOptions[2] ? 2u : 0u;
}

void GetImageDisplayFields(wint_DisplayParamType* r) {
  r->displaySize = static_cast<u32>(GetDisplayMode());
  u32 mode = DisplayState.renderModeSetting;
  if (mode >= kRenderModes) {
    ReportError(kInternalError, "dl_GetDisplayParam DispMode=%d", static_cast<int>(mode));
    mode = 0;
  }
  r->displayMode = mode;
  r->hostValue = g_kept.hostValue;
  r->displayFlag = 0;
  r->answered20 = 2;
  const i32 divisor = DisplaySettings().displayDivisor;
  // Capped because the field has 16 bits: 40000 is answered as 32767 instead of wrapping to a
  // negative number.
  r->shadingDivisor = static_cast<i16>(divisor > INT16_MAX ? INT16_MAX : divisor);
  r->factor = g_kept.factor;
  r->answered34 = 2;
  std::memcpy(r->overlayTexts, g_kept.overlayTexts, sizeof r->overlayTexts);
  r->answered193 = 2;
  r->fullDisplay = static_cast<u32>(DisplaySettings().fullDisplayOption);
}

}  // namespace

void SetDisplayParamRecord(const wint_DisplayParamType& r) {
  constexpr bool kDrives = kDisplayRecordDrivesImageDisplay;
  if constexpr (kDrives) {
    SetDisplayFlag(0);
    // A size above 512 is refused and reported, yet the rest of the record is still applied.
    if (r.displaySize <= kMaxDisplaySize)
      (void)SetDisplayMode(static_cast<i16>(r.displaySize));
    else
      ReportError(kInternalError, "dl_SetDisplayParam DispSize=%u", r.displaySize);
    (void)SetDisplayDivisor(r.shadingDivisor);
  } else {
    g_kept.displaySize = r.displaySize;
  }
  SetOverlay(r.textOverlay);
  if constexpr (kDrives) {
    // An unknown mode is reported and replaced by 0, whereas a refused size leaves the display
    // mode as it was.
    if (r.displayMode < kRenderModes) {
      (void)SetRenderMode(r.displayMode);
    } else {
      ReportError(kInternalError, "dl_SetDisplayParam DispMode=%d",
                  static_cast<int>(r.displayMode));
      (void)SetRenderMode(0);
    }
    g_kept.hostValue = r.hostValue;
    g_kept.factor = ClampFactor(r.factor);
    SetMarkerSwitch(1);
    SetFullDisplayOption(static_cast<i32>(r.fullDisplay));
    for (int i = 0; i < 5; ++i) {
      // Copies all but the last byte and ends the text there, so an unterminated host text cannot
      // run past its field.
      std::memcpy(g_kept.overlayTexts[i], r.overlayTexts[i], sizeof g_kept.overlayTexts[i] - 1);
      g_kept.overlayTexts[i][sizeof g_kept.overlayTexts[i] - 1] = '\0';
    }
  }
  SetScaleBarStyle(static_cast<i32>(r.scaleLabelStyle));
  // Record fonts 0 to 2 are display fonts 4 to 6; TakeHostFont multiplies the height by 6 and
  // GiveHostFont divides it again on the way out.
  for (int i = 0; i < 3; ++i)
    TakeHostFont(DisplayFonts[kRecordFontFirst + i], r.fonts[i], r.fontValues[i]);
}

void GetDisplayParamRecord(wint_DisplayParamType* r) {
  if (r == nullptr) return;
  if constexpr (kDisplayRecordDrivesImageDisplay) {
    SetDisplayFlag(0);
    GetImageDisplayFields(r);
  } else {
    r->displaySize = g_kept.displaySize;
    r->displayMode = 0;
    r->hostValue = 1;
    r->factor = 5.0f;
    r->fullDisplay = 0;
  }
  r->textOverlay = OverlayFromOptions();
  r->scaleLabelStyle = static_cast<u32>(DisplaySettings().scaleBarStyle);
  for (int i = 0; i < 3; ++i)
    GiveHostFont(DisplayFonts[kRecordFontFirst + i], r->fonts[i], &r->fontValues[i]);
  r->answered389 = 1;
}

const DisplayParamValues& DisplayParamKept() { return g_kept; }

// Resets only the kept values; settings already applied to the display stay.
void ResetDisplayParamRecord() { g_kept = DisplayParamValues{}; }
