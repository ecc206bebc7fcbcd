/*
 * Builds the text panel describing an image item, sending each line to the host overlay and
 * keeping a copy in a fixed table. DisplayImageInformation runs the steps in order, and they share
 * one running row number r, passed by reference, so a block starts relative to where the last one
 * ended. A block usually adds 2 to r for a blank row, then prints its heading at column 2 and its
 * values at column 15, the first on the heading's own row. The header's validity flags, kind and
 * modes decide which lines appear, together with the constants in kStyle.
 */
#include "display/info_panel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_sources.h"
#include "base/flavour.h"
#include "base/history.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/physical_values.h"
#include "base/strings.h"
#include "display/display_settings.h"
#include "display/info_panel_style.h"
#include "display/mode_texts.h"

// Read only in flavours where the panel can be switched; DisplayImageInWindow changes it for the
// length of one display.
u32 InfoPanelSwitch = 1;

namespace {

const InfoPanelStyle& kStyle = kInfoPanelStyle;
// The first g_count entries are in use, in the order printed. Two entries can share a row, such as
// a heading and its first value.
InfoLineType g_lines[kInfoLines];
i16 g_count = 0;

int Prec(f64 v) { return GetDecimalPlaces(v); }

// Whole degrees of a stored angle, truncated; a damaged file's angle beyond
// an int's reach saturates instead of overflowing the conversion, NaN gives 0.
int WholeDegrees(f64 degrees) {
  if (!(degrees == degrees)) return 0;
  return static_cast<int>(std::clamp(degrees, -2147483648.0, 2147483647.0));
}

// Steps 3 to 5: size, height, set-point, bias, points, spectroscopy position.
void SizeAndValues(const ImageHeaderType* h, i16& r) {
  if (h->scanParamsValid) {
    // The prefix and divisor of the image size are kept for the topography height below, which is
    // shown in the same unit. They stay at 0 and 1 when no size is printed.
    i32 p = 0;
    f64 f = 1.0;
    const f64 sx = h->scanSizeX, sy = h->scanSizeY;
    if (sx > 0 && sy >= 0) {
      // The smaller side picks the prefix for both, so the two numbers share one unit.
      const f64 smaller = std::min(sx, sy);
      p = GetUnitPrefixPower(smaller, &f);
      PrintInfoLine(++r, 2, "Image size : %.*f x %.*f %s", Prec(sx / f), sx / f, Prec(sy / f),
                    sy / f, UnitsZ(p, 0));
    }
    if (h->kind == 1) {
      // The two ends of the 16-bit data range, turned into physical values.
      const f64 v0 = GetImageDataValue(1, 0, h), v1 = GetImageDataValue(1, 65535, h);
      if (h->source == srcid::kTopography) {
        // Topography shows the distance between the ends, as its zero level means little; other
        // signals show both ends.
        const f64 height = std::fabs(v0 - v1) / f;
        PrintInfoLine(++r, 2, "Image height : %.*f %-2s", Prec(height), height,
                      GetImageUnitStr(h, p, 1));
      } else {
        // One prefix serves both ends, picked from the larger value: -3 and 5 give m = 5.
        const f64 m = std::fabs(v0) > v1 ? std::fabs(v0) : v1;
        f64 g = 1.0;
        const i32 q = GetUnitPrefixPower(m, &g);
        PrintInfoLine(++r, 2, "Image height : %.2f : %.2f %-2s", v0 / g, v1 / g,
                      GetImageUnitStr(h, q, 1));
      }
    }
    // The set-point gets a prefix of its own, independent of the size.
    f64 sf = 1.0;
    const i32 sp = GetUnitPrefixPower(h->setPoint, &sf);
    const f64 set = h->setPoint / sf;
    if (h->spmType == 2)
      PrintInfoLine(++r, 2, "Tunnel Current : %.*f %s", Prec(set), set, UnitsI(sp, 0));
    else
      PrintInfoLine(++r, 2, "Reference : %.*f V", Prec(set), set);
    // The bias line has four forms: mirror images show two voltages, and styles with
    // namesBiasTarget add the text for the bias target.
    if (!kStyle.namesBiasTarget) {
      if (h->mode == acq::kMirrorImage)
        PrintInfoLine(++r, 2, "Bias Voltage : %.3f/%.3f V", static_cast<f64>(h->biasVoltage),
                      static_cast<f64>(h->biasVoltage2));
      else
        PrintInfoLine(++r, 2, "Bias Voltage : %.3f V", static_cast<f64>(h->biasVoltage));
    } else if (h->mode == acq::kMirrorImage) {
      PrintInfoLine(++r, 2, "Bias Voltage : %.3f/%.3f V %s", static_cast<f64>(h->biasVoltage),
                    static_cast<f64>(h->biasVoltage2), GetBiasSelectStr(h->biasTarget));
    } else {
      PrintInfoLine(++r, 2, "Bias Voltage : %.3f V %s", static_cast<f64>(h->biasVoltage),
                    GetBiasSelectStr(h->biasTarget));
    }
  }
  if (h->mappingSet && h->mappingSetData) {
    i16 images;
    // The image count is a 16-bit value at byte 2 of the mapping data. Copying the bytes avoids
    // relying on the alignment of that address.
    std::memcpy(&images, reinterpret_cast<const u8*>(h->mappingSetData) + 2, sizeof images);
    PrintInfoLine(++r, 2, "No of pixels (%3d,%3d,%3d)", h->nx, h->ny, images);
  } else if (kStyle.fullViewRow && DisplaySettings().fullDisplayOption == 1) {
    // The row is left empty but still counted, so the lines below keep their places.
    ++r;
  } else if (h->ny < 2) {
    // An item of a single row is described by points instead of pixels.
    PrintInfoLine(++r, 2, "No of points : %3d", h->nx);
  } else {
    PrintInfoLine(++r, 2, "No of pixels (%3d,%3d)", h->nx, h->ny);
  }
  // A negative coordinate means that no position is stored. A route end of -1 on both axes means a
  // single point, otherwise a scan route is printed.
  if (h->stsPointX >= 0 && h->stsPointY >= 0) {
    if (h->routeEndX == -1 && h->routeEndY == -1)
      PrintInfoLine(++r, 2, "STS taken over image at (%d,%d)", h->stsPointX, h->stsPointY);
    else
      PrintInfoLine(++r, 2, "Scan Route (%d, %d)-(%d, %d)", h->stsPointX, h->stsPointY,
                    h->routeEndX, h->routeEndY);
  }
}

// Steps 6 to 9: AFM signal, file and dates, comments, selections.
void FileAndComments(const ImageHeaderType* h, i16& r) {
  if (h->afmSignalValid) {
    r += 2;
    PrintInfoLine(r, 2, "%s", kStyle.afmHeading);
    // The first value printed shares the heading's row, whichever it is, because r only moves on
    // after a value has been printed.
    if (h->afmConversion != 0) {
      if (h->afmMode == afm::kNcAfm)
        PrintInfoLine(r, 15, "Frequency Shift %.3f [Hz]", h->afmConversion);
      else
        PrintInfoLine(r, 15, "Conversion value %.3f [nN]", h->afmConversion);
      ++r;
    }
    if (h->cantileverAmplitude != 0) {
      PrintInfoLine(r, 15, "Cantilever Amplitude %.3f [nm]", h->cantileverAmplitude);
      ++r;
    }
    if (h->standardSignal != 0) {
      PrintInfoLine(r, 15, "Standard frequency signal %.3f [V]", h->standardSignal);
      // With spacedBlocks r moves past this line, so the filename follows after two blank rows
      // instead of one.
      if (kStyle.spacedBlocks) ++r;
    }
  }
  // The stored path may fill its field without a terminator. The zeroed buffer is one byte longer,
  // so the copy always ends in one; title and comments are handled the same way.
  char path[sizeof h->path + 1] = {};
  std::memcpy(path, h->path, sizeof h->path);
  r += 2;
  PrintInfoLine(r, 2, "Filename :  %s", path);
  PrintInfoLine(++r, 2, "Created on %02d-%02d-%02d at %02d:%02d:%02d ", h->createdDate.year,
                h->createdDate.month, h->createdDate.day, h->createdTime.hour,
                h->createdTime.minute, h->createdTime.second);
  PrintInfoLine(++r, 2, "Saved on %02d-%02d-%02d at %02d:%02d:%02d ", h->savedDate.year,
                h->savedDate.month, h->savedDate.day, h->savedTime.hour, h->savedTime.minute,
                h->savedTime.second);
  if (h->comment[0][0] != 0) {
    r += 2;
    PrintInfoLine(r, 2, "%s", "General :      ");
    // Stops at the first empty comment, so later ones behind a gap are not shown. Each pass leaves
    // r one row past the text.
    for (int i = 0; i < 5 && h->comment[i][0] != 0; ++i) {
      char line[sizeof h->comment[i] + 1] = {};
      std::memcpy(line, h->comment[i], sizeof h->comment[i]);
      PrintInfoLine(r, 15, "%s", line);
      ++r;
    }
    // Takes that extra row back, so that the next block's step of 2 leaves one blank row and not
    // two.
    if (kStyle.spacedBlocks) --r;
  }
  if (h->kind == 2 && h->selX[0] != 0) {
    r += kStyle.spacedBlocks ? 2 : 1;
    PrintInfoLine(r, 2, "%s", "Selected Areas/Points ");
    for (int k = 1; k <= 5; ++k) {
      // Each selection uses two neighbouring entries: k = 3 reads 4 and 5.
      const int i = 2 * k - 2;
      ++r;
      // Coordinates are stored plus one so that 0 can mean unset: a stored 11 prints as 10. An
      // unset second x makes the selection a single point.
      if (h->selX[i + 1] == 0)
        PrintInfoLine(r, 2, " %d:(%d,%d)", k, h->selX[i] - 1, h->selY[i] - 1);
      else
        PrintInfoLine(r, 2, " %d:(%d,%d)-(%d,%d)", k, h->selX[i] - 1, h->selY[i] - 1,
                      h->selX[i + 1] - 1, h->selY[i + 1] - 1);
    }
  }
}

// Step 10: scan parameters (and the montage).
void ScanParameters(const ImageHeaderType* h, i16& r) {
  const f64 clock = h->clockPeriod;
  // Kind 5 items never get this block. Styles with clockOnlyWhenSet also need a positive clock
  // period, and a NaN fails that comparison.
  const bool shown = (!kStyle.clockOnlyWhenSet || (clock > FLT_MIN && clock != 0)) && h->kind != 5;
  if (!shown) return;
  r += 2;
  PrintInfoLine(r, 2, "%s", kStyle.spmHeading);
  // The period is held in milliseconds: 0.05 prints as 50.00 us.
  if (clock < 1)
    PrintInfoLine(r, 15, "Clock speed : %.2f us", clock * 1000);
  else
    PrintInfoLine(r, 15, "Clock speed : %.2f ms", clock);
  if (h->kind == 1) PrintInfoLine(++r, 15, "Image Angle : %ddeg", WholeDegrees(h->scanAngle));
  PrintInfoLine(++r, 15, "Feedback Filter : %.2f Hz", static_cast<f64>(h->feedbackFilter));
  // These two filters are shown only for items below revision 500.
  if (h->acqRevNo < 500) {
    PrintInfoLine(++r, 15, "Z Filter : %.1f kHz", static_cast<f64>(h->zFilter));
    PrintInfoLine(++r, 15, "Preamp Filter : %.1f kHz", static_cast<f64>(h->preampFilter));
  }
  // The gain is shown for spmType 2 and for items whose signal is itself a current.
  if (h->spmType == 2 || h->source == srcid::kLinearCurrent || h->source == srcid::kLogCurrent)
    PrintInfoLine(++r, 15, "Preamp gain  : %.2f V/nA", static_cast<f64>(h->preampGain));
  PrintInfoLine(++r, 15, "Loop gain : %d", h->loopGain);
  const f64 ox = h->offsetX, oy = h->offsetY;
  // A larger unit is used only when both axes reach it, so 2000 by 500 stays in nm.
  if (std::fabs(ox) >= 1000000 && std::fabs(oy) >= 1000000)
    PrintInfoLine(++r, 15, "Image Offset : %.*f x %.*f mm", Prec(ox / 1e6), ox / 1e6,
                  Prec(oy / 1e6), oy / 1e6);
  else if (ox >= 1000 && oy >= 1000)
    PrintInfoLine(++r, 15, "Image Offset : %.*f x %.*f um", Prec(ox / 1e3), ox / 1e3,
                  Prec(oy / 1e3), oy / 1e3);
  else
    PrintInfoLine(++r, 15, "Image Offset : %.*f x %.*f nm", Prec(ox), ox, Prec(oy), oy);
  // Requiring positive counts also guards the divisions below.
  if (kStyle.montage && h->montageFlag && h->montageSetId > 0 && h->montageImageNo > 0 &&
      h->montageCols > 0 && h->montageRows > 0) {
    const int n = h->montageImageNo, cols = h->montageCols, rows = h->montageRows;
    // Order 1 numbers the images along the columns first, any other order down the rows first.
    // With 3 columns and 2 rows, image 5 is at column 2, row 2 in order 1, and at column 3, row 1
    // otherwise.
    const int c = h->montageOrder == 1 ? (n - 1) % cols : (n - 1) / rows;
    const int w = h->montageOrder == 1 ? (n - 1) / cols : (n - 1) % rows;
    r += 2;
    PrintInfoLine(r, 2, "%s", "Montage");
    PrintInfoLine(r, 15, "Image #%d. (%d/%d) of (%d,%d)", n, c + 1, w + 1, cols, rows);
    const f64 shx = h->montageShiftX, shy = h->montageShiftY;
    f64 f = 1.0;
    // Shifts can be negative, so the prefix is picked from their magnitudes, and the smaller one
    // decides for both.
    const i32 p = GetUnitPrefixPower(std::min(std::fabs(shx), std::fabs(shy)), &f);
    PrintInfoLine(++r, 15, "Shift : %.*f x %.*f %s", Prec(shx / f), shx / f, Prec(shy / f), shy / f,
                  UnitsZ(p, 0));
  }
}

// Step 11: the curve fit of a noise item.
void CurveFit(const ImageHeaderType* h, i16& r) {
  // Leaves r untouched for every other item, so no gap appears in the panel.
  if (!kStyle.noiseCurveFit || h->source != srcid::kNoise) return;
  r += 2;
  PrintInfoLine(r, 2, "%s", "CURVE FIT:");
  PrintInfoLine(r, 15, "Temperature : %.1lf K", h->fitTemperature);
  PrintInfoLine(++r, 15, "Instrument noise : %.3lf", h->fitNoise * 1000000);
  PrintInfoLine(++r, 15, "Q : %.3lf", h->fitQ);
  PrintInfoLine(++r, 15, "Frequency : %.0lf Hz", h->fitFrequency);
  PrintInfoLine(++r, 15, "Spring Constant : %.3lf N/m", h->fitSpringConstant);
  PrintInfoLine(++r, 15, "Conversion ratio : %.3lf nm/V", h->fitConversion);
}

void CantileverLines(const ImageHeaderType* h, i16& r) {
  r += 2;
  PrintInfoLine(r, 2, "%s", "CANTILEVER :");
  // Zero stands for a value that was never determined, here and for the Q factor.
  if (h->cantileverPeakFreq == 0)
    PrintInfoLine(r, 15, "%s", "Peak Frequency : Unknown");
  else
    PrintInfoLine(r, 15, "Peak Frequency : %.3lf [kHz]", static_cast<f64>(h->cantileverPeakFreq));
  if (h->cantileverQ == 0)
    PrintInfoLine(++r, 15, "%s", "Q Factor : Unknown");
  else
    PrintInfoLine(++r, 15, "Q Factor : %.3f", static_cast<f64>(h->cantileverQ));
}

void LmLines(const ImageHeaderType* h, i16& r) {
  // Both oscillator forms also call this when the cantilever switch is off, so the test is
  // repeated here and nothing is printed in that case.
  if (h->cantileverSwitch == 0 || h->lmSubMode == 0) return;
  r += 2;
  PrintInfoLine(r, 2, "%s", "LM PARAMs :");
  PrintInfoLine(r, 15, "LM Frequency : %.3lf [Hz]", h->lmFrequency);
  PrintInfoLine(++r, 15, "LM Amplitude : %.3lf [nm]", h->lmAmplitude);
}

const char* Polarity(const ImageHeaderType* h) {
  return h->phasePolarity ? "Phase Polarity : Reverse" : "Phase Polarity : Normal";
}

// Prints a line in either state, so callers advance r before the call.
void BandPass(const ImageHeaderType* h, i16 r) {
  if (h->bandPassOn)
    PrintInfoLine(r, 15, "Band Pass Filter : %ld [kHz]", static_cast<long>(h->bandPassFilter));
  else
    PrintInfoLine(r, 15, "%s", "Band Pass Filter : OFF");
}

// Takes r by reference because the row is used only when the line is printed.
void AddOscillator(const ImageHeaderType* h, i16& r) {
  if (h->externalOsc) PrintInfoLine(++r, 15, "%s", "Add OSC : ON");
}

// Step 12, form A: the oscillator settings of older items.
void OscillatorA(ImageHeaderType* h, i16& r) {
  // With an external oscillator the internal settings do not apply, so only the cantilever data
  // and this note are shown.
  if (h->externalOsc) {
    CantileverLines(h, r);
    r += 2;
    PrintInfoLine(r, 2, "%s", "OSC PARAMs :");
    PrintInfoLine(r, 15, "%s", "External OSC : ON");
    return;
  }
  // The LM lines take the place of the cantilever and oscillator blocks.
  if (h->cantileverSwitch == 0 || h->lmSubMode != 0) {
    LmLines(h, r);
    return;
  }
  // A shift this close to zero is shown as 0.000. The zero is written into the header itself, so
  // the item in memory changes; this is why form A cannot take a const header.
  if (h->phaseShift > -0.044 && h->phaseShift < 0.043) h->phaseShift = 0;
  CantileverLines(h, r);
  r += 2;
  PrintInfoLine(r, 2, "%s", "OSC PARAMs :");
  // Kind 5 items show no oscillator frequency. NC-AFM items show the same field as the centre
  // frequency of the PLL block, and the rest show it first.
  if (h->kind == 5) {
    PrintInfoLine(r, 15, "Output Amp. : %.3lf [V]", h->oscAmplitude);
    PrintInfoLine(++r, 15, "Phase Shifter : %.3lf [deg]", h->phaseShift);
    PrintInfoLine(++r, 15, "%s", Polarity(h));
    PrintInfoLine(++r, 15, "High Pass Filter : %d [kHz]", h->highPassFilter);
    PrintInfoLine(++r, 15, "Low Pass Filter : %d [kHz]", h->lowPassFilter);
  } else if (h->afmMode == afm::kNcAfm) {
    PrintInfoLine(r, 15, "Output Amp. : %.3lf [V]", h->oscAmplitude);
    PrintInfoLine(++r, 15, "High Pass Filter : %d [kHz]", h->highPassFilter);
    PrintInfoLine(++r, 15, "Low Pass Filter : %d [kHz]", h->lowPassFilter);
    r += 2;
    PrintInfoLine(r, 2, "%s", "PLL Control :");
    PrintInfoLine(r, 15, "Center Freq. : %.3lf [kHz]", h->oscFrequency);
    PrintInfoLine(++r, 15, "Phase Shifter : %.3lf [deg]", h->phaseShift);
    PrintInfoLine(++r, 15, "%s", Polarity(h));
    PrintInfoLine(++r, 15, "Dynamic Range : %d [Hz]", h->dynamicRange);
    PrintInfoLine(++r, 15, "Loop Gain : %d", h->pllLoopGain);
    PrintInfoLine(++r, 15, "%s", h->pllExcitation ? "PLL Excitation : ON" : "PLL Excitation : OFF");
    PrintInfoLine(++r, 15, "%s", h->beatNoise ? "Beat Noise : ON" : "Beat Noise : OFF");
  } else {
    PrintInfoLine(r, 15, "OSC Frequency : %.3lf [kHz]", h->oscFrequency);
    PrintInfoLine(++r, 15, "Output Amp. : %.3lf [V]", h->oscAmplitude);
    PrintInfoLine(++r, 15, "Phase Shifter : %.3lf [deg]", h->phaseShift);
    PrintInfoLine(++r, 15, "%s", Polarity(h));
    PrintInfoLine(++r, 15, "High Pass Filter : %d [kHz]", h->highPassFilter);
    PrintInfoLine(++r, 15, "Low Pass Filter : %d [kHz]", h->lowPassFilter);
    PrintInfoLine(++r, 15, "RMS-DC Output : %ld", static_cast<long>(h->rmsDcOutput));
    PrintInfoLine(++r, 15, "%s", h->rmsFilterHigh ? "RMS Filter : High" : "RMS Filter : Normal");
  }
}

// Step 12, form B: the oscillator settings of current items.
void OscillatorB(const ImageHeaderType* h, i16& r) {
  // Printed ahead of the LM test, so it also appears for items that then show only LM lines.
  if (h->afmMode == afm::kNcAfm && h->kind != 5) {
    r += 2;
    PrintInfoLine(r, 2, "%s", "Feedback Mode :");
    PrintInfoLine(r, 15, "%s", h->fmdPositive ? "Positive FMD" : "Negative FMD");
  }
  if (h->cantileverSwitch == 0 || h->lmSubMode != 0) {
    LmLines(h, r);
    return;
  }
  CantileverLines(h, r);
  // The row where the next block would start; each branch below sets r from it.
  const i16 n = static_cast<i16>(r + 2);
  if (h->kind == 5) {
    r = n;
    PrintInfoLine(r, 2, "%s", "OSC PARAMs :");
    PrintInfoLine(r, 15, "Output Amp. : %.3lf [V]", h->oscAmplitude);
    PrintInfoLine(++r, 15, "Phase Shifter : %.3lf [deg]", h->phaseShift);
    BandPass(h, ++r);
    AddOscillator(h, r);
  } else if ((h->afmMode == 0 || h->afmMode == afm::kNcAfm) && h->pllSwitch == 0) {
    r = n;
    PrintInfoLine(r, 2, "%s", "PLL Control :");
    PrintInfoLine(r, 15, "%s", "PLL : OFF");
  } else if (h->afmMode == 0 || h->afmMode == afm::kNcAfm) {
    // Starts two rows lower than the other branches do.
    r = static_cast<i16>(n + 2);
    PrintInfoLine(r, 2, "%s", "PLL Control :");
    PrintInfoLine(r, 15, "%s", "PLL : ON");
    PrintInfoLine(++r, 15, "Center Freq. : %.3lf [kHz]", h->oscFrequency);
    PrintInfoLine(++r, 15, "Phase Shifter : %.3lf [deg]", h->phaseShift);
    PrintInfoLine(++r, 15, "Phase Detector Gain : x%.2f", static_cast<f64>(h->phaseDetectorGain));
    // The plus-minus sign in the library's code page.
    const char* pm = kStyle.plusMinus;
    // The code counts steps of 47.7 over the full range, halved for the plus-minus form and cut to
    // a whole number: code 10 gives 477, then 238.5, printed as 238.
    PrintInfoLine(++r, 15, "Dynamic Range : %s%d [Hz]", pm,
                  static_cast<int>(h->pllRangeCode * 47.7 / 2));
    BandPass(h, ++r);
    if (h->pllFilterSwitch == 0) {
      PrintInfoLine(++r, 15, "%s", "PLL Filter : 2nd LPF");
    } else {
      static const char* const filters[] = {"fp=6Hz, fz=16Hz", "fp=13Hz, fz=34Hz",
                                            "fp=29Hz, fz=72Hz", "fp=64Hz, fz=159Hz"};
      // An index outside the table prints nothing, and as r is advanced inside the test no empty
      // row is left.
      if (h->pllFilter >= 0 && h->pllFilter <= 3)
        PrintInfoLine(++r, 15, "PLL Filter : Lag/Leed Filter(%s)", filters[h->pllFilter]);
    }
    r += 2;
    PrintInfoLine(r, 15, "Output Amp. : %.3lf [V]", h->oscAmplitude);
    PrintInfoLine(++r, 15, "RMS-DC Output : %ld", static_cast<long>(h->rmsDcOutput));
    PrintInfoLine(++r, 15, "A-B Signal Gain : x%ld", static_cast<long>(h->abSignalGain));
    if (h->agcSwitch) {
      PrintInfoLine(++r, 15, "%s", "AGC : ON");
      PrintInfoLine(++r, 15, "AGC Reference : %.3lf [V]", h->agcReference);
      PrintInfoLine(++r, 15, "AGC Feedback Gain : %d", h->agcGain);
    } else {
      PrintInfoLine(++r, 15, "%s", "AGC : OFF");
    }
    AddOscillator(h, r);
  } else if (h->afmMode == afm::kContact || h->afmMode == afm::kAc || h->afmMode == afm::kPhase) {
    r = n;
    PrintInfoLine(r, 2, "%s", "OSC PARAMs :");
    PrintInfoLine(r, 15, "OSC Frequency : %.3lf [kHz]", h->oscFrequency);
    PrintInfoLine(++r, 15, "Phase Shifter : %.3lf [deg]", h->phaseShift);
    BandPass(h, ++r);
    r += 2;
    PrintInfoLine(r, 15, "Output Amp. : %.3lf [V]", h->oscAmplitude);
    PrintInfoLine(++r, 15, "RMS-DC Output : %ld", static_cast<long>(h->rmsDcOutput));
    PrintInfoLine(++r, 15, "A-B Signal Gain : x%ld", static_cast<long>(h->abSignalGain));
    PrintInfoLine(++r, 15, "%s", h->rmsFilterHigh ? "RMS Filter : High" : "RMS Filter : Normal");
    AddOscillator(h, r);
  } else {
    // A mode with no lines of its own still takes up the spacing.
    r = n;
  }
}

// Steps 13 to 16: lock-in, LMC thresholds, temperature control, history.
void Settings(const ImageHeaderType* h, i16& r) {
  const u32 s = h->source;
  // The lock-in settings are shown only for these signal sources, even when the header holds valid
  // ones.
  if (h->lockInValid &&
      (s == 4 || s == 5 || s == 6 || s == 13 || s == 14 || s == 15 || s == 16 || s == 20)) {
    r += 2;
    PrintInfoLine(r, 2, "%s", "LIA PARAMs :");
    PrintInfoLine(r, 15, "Model name MODEL %d", h->lockInModel);
    PrintInfoLine(++r, 15, "Sensitivity %s", SensitivityText(h->lockInSensitivity));
    PrintInfoLine(++r, 15, "Time Constant %s", TimeConstantText(h->lockInTimeConstant));
    PrintInfoLine(++r, 15, "Reference Phase %.3f", h->lockInPhase);
    // Only this model prints a harmonic. Stored values count from 0, so 1 prints 2F, and a value
    // outside 0 to 2 leaves the text empty.
    if (h->lockInModel == 7265) {
      const char* harmonic = h->lockInHarmonic == 0   ? "1F"
                             : h->lockInHarmonic == 1 ? "2F"
                             : h->lockInHarmonic == 2 ? "3F"
                                                      : "";
      PrintInfoLine(++r, 15, "Reference Frequency %s", harmonic);
    }
    if (h->lockInOutput == 1) PrintInfoLine(++r, 15, "%s", "Output Type Acos/Asin");
    if (h->lockInOutput == 2) PrintInfoLine(++r, 15, "%s", "Output Type Mag/Phase");
    // In an LM sub-mode the modulation lines are left out; LmLines prints that mode's frequency
    // and amplitude.
    if (h->lmSubMode == 0) {
      PrintInfoLine(++r, 15, "Modulation Frequency %.3f [kHz]", h->modulationFrequency);
      PrintInfoLine(++r, 15, "Modulation Amplitude %.3f [V]", h->modulationAmplitude);
    }
  }
  // The style decides whether the mapping mode or the measurement mode is compared.
  if ((kStyle.lmcByMappingMode ? h->mappingMode : h->mode) == 51) {
    // One blank row serves both thresholds, whether one or two are on. In each, kind 3 prints as
    // below and any other kind as above.
    if (h->lmcThreshold1On || h->lmcThreshold2On) ++r;
    if (h->lmcThreshold1On)
      PrintInfoLine(++r, 2, "LMC Threshold 1 enabled (%s) : %.3lf",
                    h->lmcThreshold1Kind == 3 ? "<" : ">", h->lmcThreshold1);
    if (h->lmcThreshold2On)
      PrintInfoLine(++r, 2, "LMC Threshold 2 enabled (%s) : %.3lf",
                    h->lmcThreshold2Kind == 3 ? "<" : ">", h->lmcThreshold2);
  }
  if (h->tempValid) {
    r += 2;
    PrintInfoLine(r, 2, "%s", kStyle.tempHeading);
    // An unknown holder type leaves the heading's row without a value; the temperatures start one
    // row lower in any case.
    if (h->holderType == 0) PrintInfoLine(r, 15, "%s", "Holder Type Heating Holder");
    if (h->holderType == 1) PrintInfoLine(r, 15, "%s", "Holder Type Cooling Holder");
    PrintInfoLine(++r, 15, "Specimen Temperature %s",
                  TemperatureText(h->tempSpecimen, h->tempUnit, false).c_str());
    PrintInfoLine(++r, 15, "Target Temperature %s",
                  TemperatureText(h->tempTarget, h->tempUnit, false).c_str());
    PrintInfoLine(++r, 15, "Offset Temperature %s",
                  TemperatureText(h->tempOffset, h->tempUnit, true).c_str());
    PrintInfoLine(++r, 15, "Control Stop %s", h->tempControlStop ? "ON" : "OFF");
    PrintInfoLine(++r, 15, "PID Gains P:%.1f I:%d D:%d", static_cast<f64>(h->pidP),
                  static_cast<int>(h->pidI), static_cast<int>(h->pidD));
  }
  // Entries hold the process number plus one, so 0 can end the list: a stored 3 asks for the name
  // of process 2. A 255 in the last of the 50 entries suppresses the whole list.
  if (h->history[0] != 0 && h->history[49] != 255) {
    r += 2;
    PrintInfoLine(r, 2, "%s", kStyle.processingHeading);
    for (int i = 0; i < 50 && h->history[i] != 0; ++i) {
      PrintInfoLine(r, 15, "%s", GetImProcName(h->history[i] - 1));
      ++r;
    }
  }
}

}  // namespace

// Formats once and uses the text twice, for the overlay and for the table. Text beyond 511
// characters is cut.
void PrintInfoLine(i16 row, i16 column, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // A negative row would turn into a large one in the unsigned cast below.
  if (row < 0) row = 0;
  // The host gets the column reduced to two thirds, so 15 becomes 10 and 2 becomes 1, while the
  // table keeps the unreduced column.
  HostDrawText(static_cast<u16>(row), static_cast<u16>(column * 2 / 3), text);
  // Once the table is full, further lines still reach the overlay but are not kept.
  if (g_count >= kInfoLines) return;
  InfoLineType& line = g_lines[g_count++];
  line.row = row;
  line.column = column;
  // The table's text field can be shorter than the formatted line, so the copy is bounded by the
  // field's size.
  strncpy0(line.text, text, sizeof line.text);
}

// Empties the table only; what is already on the overlay stays until ClearInfoLines.
void ResetInfoLines() {
  g_count = 0;
  std::memset(g_lines, 0, sizeof g_lines);
}

void ClearInfoLines() {
  ResetInfoLines();
  HostClearOverlay();
}

i16 InfoLineCount() { return g_count; }
const InfoLineType* InfoLines() { return g_lines; }
// The pointer leads into the table, so its text changes once the lines are reset and printed
// again. An index out of range gives an empty string.
const char* InfoLineText(i16 index) {
  return index >= 0 && index < g_count ? g_lines[index].text : "";
}

void DisplayImageInformation(ImageHeaderType* h) {
  // Returns before clearing, so with the switch off the panel of an earlier item stays as it is. A
  // null header, by contrast, leaves an empty panel.
  if (vorlan::flavour::kInfoPanelSwitchable && InfoPanelSwitch == 0) return;
  ClearInfoLines();
  if (h == nullptr) return;
  i16 r = 0;
  char title[sizeof h->title + 1] = {};
  std::memcpy(title, h->title, sizeof h->title);
  if (kStyle.titleNumbersItem)
    PrintInfoLine(r, 2, "(No.%d) %s", static_cast<int>(h->itemId), title);
  else
    PrintInfoLine(r, 2, "%s", title);
  std::string mode;
  GetMeasurementModeStr(h, mode);
  r += 2;
  PrintInfoLine(r, 2, "%s", mode.c_str());
  SizeAndValues(h, r);
  FileAndComments(h, r);
  ScanParameters(h, r);
  CurveFit(h, r);
  // Items without the newer oscillator data take form A, all others form B.
  if (h->oscValid == 0)
    OscillatorA(h, r);
  else
    OscillatorB(h, r);
  Settings(h, r);
}
