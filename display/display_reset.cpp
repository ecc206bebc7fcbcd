/*
 * Chains the display modules' own reset functions into one call, each clearing the state its
 * module owns. The full-view clip marks are a plain record without such a function here, so they
 * are assigned directly.
 */
#include "display/display_reset.h"

#include "display/chart.h"
#include "display/colour_param.h"
#include "display/display_param.h"
#include "display/display_settings.h"
#include "display/frame_store.h"
#include "display/full_view.h"
#include "display/graphics.h"
#include "display/image_layout.h"
#include "display/info_panel.h"
#include "display/pick_dispatch.h"
#include "display/primitives.h"
#include "display/row_renderer.h"
#include "display/spectrum_plot.h"

void ResetDisplay() {
  ResetDisplaySettings();
  ResetDisplayParamRecord();
  ResetColourParam();
  ResetFrameStores();
  ResetPrimitives();
  gr_Reset();
  GraphReset();
  ResetSpecPlot();
  ResetPickDispatch();
  ResetInfoLines();
  ResetImageLayout();
  ResetRowRenderer();
  ContrastClip = ContrastClipMarks{};
}
