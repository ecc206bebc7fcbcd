// The X titles of the spectrum plot as each library words them: scanlib
// writes its units without a space before the bracket, knows only the
// curves it acquires itself and answers an empty text where it has none;
// proclib also titles the curves of mapping items and of the LMC sub-modes
// and answers "au". The tables are the library's part of spec_axis_titles.
#pragma once
#include <span>

#include "base/types.h"

// The calibration switch that turns a histogram's volts into a force.
enum class ForceSwitch : u8 { kNone, kForce, kFriction, kAmplitude };

struct SpecModeTitle {
  u32 mode;
  const char* title;
};
struct SpecSourceTitle {
  u32 source;
  const char* title;
  ForceSwitch forceSwitch;  // kNone: the title as it stands
};

struct SpecXTitleTexts {
  std::span<const SpecModeTitle> curves;        // kind 2 by acquisition mode
  std::span<const SpecSourceTitle> histograms;  // kind 4 by data source
  const char* none;                             // no title for the kind or mode
  const char* distance;                         // kind 3
  const char* frequency;                        // kind 5
  const char* phase;                            // kind 7
  const char* force;                            // a histogram of calibrated force
  const char* volts;                            // the same uncalibrated
  bool curvesOfMappingItems;                    // kind 1 and the LMC sub-modes
};

// The library's own texts (display/scanlib/ or display/proclib/).
extern const SpecXTitleTexts kSpecXTitleTexts;
