/*
 * Checks the titles built for data windows in long and short form. Image titles depend on the
 * mode, signal and mapping mode in the item's header, spectrum titles first on the live
 * acquisition mode in qvSTM. When no name is known, the caller's buffer is left untouched.
 */
#include "scan/engine/window_titles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/image_header.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/spm_condition.h"

namespace {

// The preset text "kept" reveals whether the function wrote anything.
std::string Title(const ImageHeaderType& item, u8 long_form) {
  char title[80] = "kept";
  GetDataWindowTitle(&item, title, sizeof title, long_form);
  return title;
}

TEST(WindowTitles, ImagesByModeAndSignal) {
  ImageHeaderType im{};
  im.kind = kKindImage;
  // The long form needs a known mode as well as a signal, so mode 17 gives only a short title. In
  // mode 11 the mapping mode alone decides.
  const struct {
    u32 mode, source, mapping;
    const char* long_title;
    const char* short_title;
  } cases[] = {
      {1, 1, 0, "Line(1024) : Topography", "Topography"},
      {26, 16, 0, "SKPM : Surface Potential", "Surface Potential"},
      {24, 12, 0, "MFM(L-L) : Magnetic", "Magnetic"},
      {11, 1, 15, "Force Curve Mapping", "FC Mapping"},
      {11, 1, 12, "I-V Mapping(CITS)", "I-V Mapping(CITS)"},
      {11, 1, 99, "kept", "kept"},       // unlisted mapping mode
      {3, 22, 0, "kept", "kept"},        // signal without a name
      {17, 1, 0, "kept", "Topography"},  // unlisted image mode
  };
  for (const auto& c : cases) {
    im.mode = c.mode;
    im.source = c.source;
    im.mappingMode = c.mapping;
    EXPECT_EQ(Title(im, 1), c.long_title) << c.mode << " " << c.source;
    EXPECT_EQ(Title(im, 0), c.short_title) << c.mode << " " << c.source;
  }
  LiftFlag = 1;
  im.mode = 24;
  im.source = 12;
  EXPECT_EQ(Title(im, 1), "MFM(P-P) : Magnetic");
  // LiftFlag is global, so it is put back for later tests.
  LiftFlag = 0;
}

TEST(WindowTitles, SpectraByLiveMode) {
  ImageHeaderType sp{};
  sp.kind = kKindCurve;
  // Live modes 12, 16 and 60 name the curve by themselves. Mode 51 also needs the sub-mode, and
  // mode 3 falls back on the mode in the header.
  const struct {
    u32 live, mode, lmc;
    const char* title;
  } cases[] = {
      {12, 0, 0, "I-V"},  {16, 0, 0, "Friction Force Curve"},
      {60, 0, 0, "F-V"},  {51, 0, 2, "LMC-Frequency Sweep"},
      {51, 0, 3, "kept"}, {3, 41, 0, "Line Trace"},
      {3, 52, 0, "DPAT"}, {3, 7, 0, "Frequency Sweep"},
  };
  for (const auto& c : cases) {
    qvSTM.acqMode = c.live;
    sp.mode = c.mode;
    sp.lmSubMode = c.lmc;
    EXPECT_EQ(Title(sp, 1), c.title) << c.live << " " << c.mode;
    EXPECT_EQ(Title(sp, 0), "  ");
  }
  qvSTM = SPMCondition{};
}

}  // namespace
