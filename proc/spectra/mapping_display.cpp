/*
 * Shows one image of a mapping set together with its text panel, working on the current data item.
 * CurrentMappingImage is the gate: it hands over an item only when that item is an image carrying
 * a set, and reports the reason otherwise. DisplayCurrentCITSImage then brings the set's
 * CurrentImage into range, lets FormatCITSInfo write the panel from that record, and draws the
 * pixel lines and an optional voltage label into the frame store. RangeLine supplies the panel
 * line that depends on the data source and on the conversion calibration.
 */
#include "proc/spectra/mapping_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/host_services.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/physical_values.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/info_panel.h"
#include "display/mapping_montage.h"
#include "display/mode_texts.h"
#include "display/primitives.h"
#include "vorlan/proclib.h"

namespace {

constexpr i16 kRightColumn = 36;

f64 D(f32 v) { return static_cast<f64>(v); }

// A factor of the cantilever calibration that must be positive (or, with
// `nonZero`, not 0) counts as 1 otherwise.
f64 Guard(f64 v, bool nonZero = false) { return (nonZero ? v != 0 : v > 0) ? v : 1.0; }

// The range line of the record's data source at `row`; false when the code
// has none.
bool RangeLine(i16 row, const CITSImageRecordType* r) {
  const f64 lo = r->DataMin, hi = r->DataMax;
  const wint_SPMCalType& cal = ConversionCalibration();
  // The code is compared as a whole, so a value with several source bits set matches no case and
  // prints nothing.
  switch (r->DataSource) {
    case 1: PrintInfoLine(row, 0, "Height %.2f : %.2f nm", lo, hi); return true;
    case 4: PrintInfoLine(row, 0, "Linear I range %.2f : %.2f nA", lo, hi); return true;
    case 8: PrintInfoLine(row, 0, "Log. I range %.2f : %.2f nA", lo, hi); return true;
    case 256: PrintInfoLine(row, 0, "Frequency %.3f : %.3f V", lo, hi); return true;
    case 512: PrintInfoLine(row, 0, "Phase  %.3f : %.3f V", lo, hi); return true;
    case 1024:
    case 2048:
    case 4096: PrintInfoLine(row, 0, "Ext. voltage  %.3f : %.3f V", lo, hi); return true;
    case 16:
    case 0x20000: {
      if (cal.forceSwitch == 0) {
        PrintInfoLine(row, 0, "Force  %.3f : %.3f V", lo, hi);
        return true;
      }
      // The offset is taken off before scaling: with factors 2 and 0 (the 0 counts as 1) and an
      // offset of 0.5, 1.5 V prints as 2.
      const f64 k = Guard(cal.forceFactor1, true) * Guard(cal.forceFactor2);
      PrintInfoLine(row, 0, "Force  %.3f : %.3f %s", k * (lo - cal.forceOffset),
                    k * (hi - cal.forceOffset), UnitsForce(0));
      return true;
    }
    case 32: {
      if (cal.frictionSwitch == 0) {
        PrintInfoLine(row, 0, "Friction Force  %.3f : %.3f V", lo, hi);
        return true;
      }
      // With offset 1, factors 2 and 1e-9 and divisor 4, a value of 3 gives 2 * 2 * 1e-9 / 4 / 2 *
      // 1e9 = 0.5.
      const auto f = [&](f64 v) {
        return ((v - cal.frictionOffset) * Guard(cal.frictionFactor1) * Guard(cal.frictionFactor2) /
                Guard(cal.frictionDivisor, true) / 2) *
               1e9;
      };
      PrintInfoLine(row, 0, "Friction Force  %.3f : %.3f %s", f(lo), f(hi), UnitsFriction(0));
      return true;
    }
    case 128: {
      if (cal.amplitudeSwitch == 0) {
        PrintInfoLine(row, 0, "Amplitude %.3f : %.3f V", lo, hi);
        return true;
      }
      // These four are forced above zero because three of them form the divisor below.
      const f64 a1 = Guard(cal.amplitudeFactor), a2 = Guard(cal.amplitudeScale),
                a3 = Guard(cal.amplitudeDivisor), a4 = Guard(cal.amplitudeReference);
      // The result is 0 at v = a4 and grows with the square of v: with a1 = 1, a2 = 2, a3 = 1 and
      // a4 = 1, v = 3 gives (36 - 4) / 4 = 8.
      const auto f = [&](f64 v) {
        return a1 * ((v * a2) * (v * a2) - (a4 * a2) * (a4 * a2)) / (2 * a4 * a2 * a3);
      };
      PrintInfoLine(row, 0, "Amplitude %.3f : %.3f %s", f(lo), f(hi), UnitsRMS(0));
      return true;
    }
    default: return false;
  }
}

}  // namespace

ImageHeaderType* CurrentMappingImage(bool needImages) {
  // The tests go from the item inwards, since each one reads through what the previous one
  // established.
  ImageHeaderType* im = GetCurrentData();
  if (im == nullptr || !CheckHeaderIsImageType(im)) {
    ReportError(err::kNoImages);
    return nullptr;
  }
  if (im->mappingSetData == nullptr) {
    ReportError(err::kNotMappingImage);
    return nullptr;
  }
  if (needImages && im->mappingSetData->ImageCount < 1) {
    ReportError(err::kNoMappingImages);
    return nullptr;
  }
  return im;
}

void FormatCITSInfo(ImageHeaderType* im) {
  CITSHeaderType* set = im ? im->mappingSetData : nullptr;
  // A CurrentImage outside the set leaves the panel as it was: the lines are cleared only after
  // this test. DisplayCurrentCITSImage corrects the index before it calls here.
  if (set == nullptr || set->CurrentImage < 0 || set->CurrentImage >= set->ImageCount) return;
  const CITSImageRecordType* r = CITSRecord(set, set->CurrentImage);
  ClearInfoLines();
  const char* unit = GetCITSAxisUnitStr(im);
  i16 row = 0;
  PrintInfoLine(row, 0, "Topog. image no %d.", static_cast<int>(im->itemId));
  PrintInfoLine(row, kRightColumn, "SPS Mapping Image (%s) %.3f", unit, D(r->Voltage));
  char title[41] = {}, plane_title[41] = {};
  std::memcpy(title, im->title, sizeof im->title);
  std::memcpy(plane_title, r->Title, sizeof r->Title);
  // Both titles start at one column, set by the longer of them: 20 characters give column 17, 40
  // give column 7.
  const i32 longer = static_cast<i32>(std::max(std::strlen(title), std::strlen(plane_title)));
  const i16 column = static_cast<i16>(27 - longer / 2);
  if (title[0] != '\0') PrintInfoLine(++row, column, "Topog title: %s", title);
  if (plane_title[0] != '\0') PrintInfoLine(++row, column, "SPS Mapping. title: %s", plane_title);
  // Leaves a blank row after the titles. With two titles the range line lands on row 4, with one
  // on row 3, and with none on row 1.
  if (title[0] != '\0' || plane_title[0] != '\0') ++row;
  ++row;
  // The result is not needed, because the image size shares this row and the panel keeps its
  // layout when the source has no range line.
  if (im->scanParamsValid && im->scanSizeX > 0 && im->scanSizeY > 0) RangeLine(row, r);
  if (im->scanParamsValid) {
    f32 lo = 0, hi = 0;
    GetCITSVoltageRange(set, &lo, &hi);
    PrintInfoLine(row, kRightColumn, "ImageSize %.1f x %.1f nm.", D(im->scanSizeX),
                  D(im->scanSizeY));
    PrintInfoLine(++row, 0, "Z Range (%s) %.3f : %.3f.", unit, D(lo), D(hi));
    PrintInfoLine(row, kRightColumn, "Image number %d/%d.", set->CurrentImage + 1,
                  static_cast<int>(set->ImageCount));
    PrintInfoLine(++row, 0, "Sample bias %.3f V.", D(r->Voltage));
    if (im->spmType == 2)
      PrintInfoLine(row, kRightColumn, "Sample current %.2f nA.", D(im->setPoint));
    else
      PrintInfoLine(row, kRightColumn, "Sample reference %.2f V.", D(im->setPoint));
    // Only advanced when the scan block was printed; otherwise the pixel count takes the row that
    // block would have begun on.
    ++row;
  }
  PrintInfoLine(row, 0, "No of pixels (%3d,%3d).", static_cast<int>(set->SizeX),
                static_cast<int>(set->SizeY));
  // One byte longer than the field and zeroed, so a path that fills the field completely still
  // ends in a zero.
  char path[sizeof im->path + 1] = {};
  std::memcpy(path, im->path, sizeof im->path);
  PrintInfoLine(row, kRightColumn, "Filename : %s.", path);
  const DosDateType& cd = im->createdDate;
  const DosTimeType& ct = im->createdTime;
  const DosDateType& sd = im->savedDate;
  const DosTimeType& stime = im->savedTime;
  PrintInfoLine(++row, 0, "Created on %02d-%02d-%02d at %02d:%02d:%02d ", cd.day, cd.month, cd.year,
                ct.hour, ct.minute, ct.second);
  PrintInfoLine(row, kRightColumn, "Saved on %02d-%02d-%02d at %02d:%02d:%02d ", sd.day, sd.month,
                sd.year, stime.hour, stime.minute, stime.second);
  char line[41] = {};
  std::memcpy(line, im->comment[0], sizeof im->comment[0]);
  // An empty first comment line ends the panel, even when later comment lines hold text.
  if (line[0] == '\0') return;
  row = static_cast<i16>(row + 2);
  PrintInfoLine(row, 0, "General : %s", line);
  for (int k = 1; k < 5; ++k) {
    std::memcpy(line, im->comment[k], sizeof im->comment[k]);
    // Empty lines are passed over without using up a row.
    if (line[0] != '\0') PrintInfoLine(++row, 8, "%s", line);
  }
}

void DisplayCurrentCITSImage() {
  // The options are set aside while the image is drawn and put back at the single exit, which is
  // also reached when there is no image to show.
  const i16 options = GetDisplayOptions();
  SetDisplayOptions(0);
  ImageHeaderType* im = CurrentMappingImage(true);
  if (im != nullptr) {
    CITSHeaderType* set = im->mappingSetData;
    // The correction is stored in the set, so later operations see it too. Image 0 exists, because
    // CurrentMappingImage(true) refuses a set without images.
    if (set->CurrentImage < 0 || set->CurrentImage >= set->ImageCount) set->CurrentImage = 0;
    const CITSImageRecordType* r = CITSRecord(set, set->CurrentImage);
    FormatCITSInfo(im);
    BeginFrameDrawing();
    // Sized by the set and not by the item's own image, as the lines below come from the set's
    // planes.
    PrepareImageDisplay(set->SizeX, set->SizeY, 0, im);
    for (i32 y = 0; y < set->SizeY; ++y)
      DisplayImageLine(y, GetCITSImagePtr(set, set->CurrentImage, y));
    DisplayStateType& st = DisplayState;
    st.imageShown = 0;
    DisplayImageFrame();
    SetFSContents(im, 1);
    // Bit 1 of the flags asks for the voltage label. Bit 2 keeps the height of the shared font;
    // without it the height is 90, changed in a local copy so that DisplayFonts stays as it is.
    if (set->Display.Flags & 2) {
      if (VFSType* vfs = CurrentVFS(); vfs != nullptr && vfs->displayList != nullptr) {
        DisplayFontType font = DisplayFonts[0];
        if (!(set->Display.Flags & 4)) font.logFont.lfHeight = 90;
        char text[32];
        std::snprintf(text, sizeof text, "%.3f V", D(r->Voltage));
        const u8 align[3] = {1, 1, 1};
        // The label sits at the middle of the image area, 8 below its top edge: edges at 100 and
        // 612 give 356.
        vfs->displayList->DrawText((st.areaLeft + st.areaRight) / 2.0, st.areaTop + 8, font,
                                   nullptr, text, align, ColourTableRgb(6), 0);
      }
    }
    if (EndFrameDrawing() == 0)
      FrameUpdateRect(st.areaLeft, st.areaTop, st.areaRight, st.areaBottom);
  }
  SetDisplayOptions(options);
}

void DisplayCurrentCITSDataSet() { DisplayCITSDataSet1(GetCurrentData(), 0); }
