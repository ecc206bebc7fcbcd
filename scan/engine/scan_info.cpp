/*
 * Gathers the state of the running scan into two blocks and passes them to the host. ShowScanInfo
 * is the entry: it resets the blocks, starts them with given texts, or refreshes them, and
 * refreshes do nothing until a start has marked the information as shown. A refresh fills a copy
 * of the information block in steps (titles, status text, counters and values, spectroscopy
 * points) and keeps it only if the status step agrees. Fields that a step skips therefore hold
 * their previous contents. The blocks, the copy last sent and the gauge links are file-level state
 * shared by all calls.
 */
#include "scan/engine/scan_info.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/acquisition_modes.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "scan/engine/live_display.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/adc_codes.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/raw_conversion.h"

namespace {

ScanInfoBlock g_info;
ScanStatusBlock g_status;
ScanInfoBlock g_sent;      // the block as the host last received it
bool g_sentValid = false;  // g_sent holds a block
bool g_shown = false;      // reset through 1: refreshes fill the block
GaugeReadingLinks g_gauge;

constexpr i32 kNoSourceSentinel = src::kPreScan;  // channel 0 without scan data

template <std::size_t N>
void SetText(char (&field)[N], const char* text) {
  // The whole field is cleared, not just terminated, because Send compares blocks byte by byte:
  // leftovers behind a shorter text would count as a change. Longer texts are cut to N - 1
  // characters.
  std::memset(field, 0, N);
  if (text) std::snprintf(field, N, "%s", text);
}

__attribute__((format(printf, 3, 4))) void FormatInto(char* field, std::size_t size,
                                                      const char* format, ...) {
  std::memset(field, 0, size);
  va_list args;
  va_start(args, format);
  std::vsnprintf(field, size, format, args);
  va_end(args);
}
// The field must be a real array, since sizeof of a pointer would give the wrong length.
#define FormatText(field, ...) FormatInto(field, sizeof(field), __VA_ARGS__)

void SetTitles(ScanInfoBlock* info, bool noise) {
  SetText(info->columnTitle[0], "ADC Min");
  SetText(info->columnTitle[1], "Max");
  SetText(info->columnTitle[2], noise ? "Average" : "Line Min");
  SetText(info->columnTitle[3], noise ? "RMS Noise" : "Max");
}

// The reference of the percent and current sources: the curve record's
// preamplifier gain during curve acquisitions, else the amplifier gain of
// the captured controller state.
i32 SourceReference() {
  const i32 mode = static_cast<i32>(ScanCondition.acqMode);
  if (mode == acq::kIVCurve) return static_cast<i32>(sts_param.iv.gainOrFlag);
  if (mode == acq::kISCurve) return static_cast<i32>(sts_param.is.gainOrFlag);
  return ScanCondition.ampGain;
}

// True only for a series of more than one run, so a single run gets the plain text without "1/1".
bool MacroRepetition(i32* current, i32* total) {
  const auto& links = GetScanObjectLinks();
  return links.macro_repetition && links.macro_repetition(current, total) && *total > 1;
}

// Step 2 of the refresh: the status text by scan state; false when the
// block is to stay as it is (an odd line count while displaying).
bool FillStatusText(ScanInfoBlock* info) {
  const auto& links = GetScanObjectLinks();
  i32 current = 0, total = 0;
  // Pending points of these two links take precedence over ScanMode, in this order; FillCounters
  // tests them in the same order so that text and counter agree.
  if (links.psps_points_left && links.psps_points_left() > 0) {
    SetText(info->statusText, "Prepare for SPS scan.   ");
    return true;
  }
  if (links.lmc_points_left && links.lmc_points_left() > 0) {
    if (MacroRepetition(&current, &total))
      FormatText(info->statusText, "LMC Scan %d/%d.        ", current, total);
    else
      SetText(info->statusText, "LMC Scan");
    return true;
  }
  switch (ScanMode.load()) {
    case kScanClosed:
    case kScanIdle: SetText(info->statusText, "SPM inactive at present.     "); break;
    case kScanScanning:
      if (MacroRepetition(&current, &total))
        FormatText(info->statusText, "Scan %d/%d in progress.        ", current, total);
      else
        SetText(info->statusText, "Scan in progress.            ");
      break;
    case kScanPaused: SetText(info->statusText, "Scan paused.                 "); break;
    case kScanAborted: SetText(info->statusText, "Scan aborted.                "); break;
    case kScanFinished: SetText(info->statusText, "Scan finished.               "); break;
    case kScanAllPoints:
      if (CurLineProc != scan_ny && CurLineProc % 2 != 0) return false;
      SetText(info->statusText, "Scan finished. Displaying.   ");
      break;
    case kScanNoise:
      SetText(info->statusText, "Noise Analysis               ");
      // Replaces the normal titles that ShowScanInfo has set just before, so this step has to come
      // after that one.
      SetTitles(info, true);
      break;
    case kScanNoiseAborting: SetText(info->statusText, "Abort Noise Analysis.        "); break;
    case kScanVectorLitho: SetText(info->statusText, "Vector Lithography Mode      "); break;
    case kScanRepeat:
      if (GrabRepeatCount != 0)
        FormatText(info->statusText, "Grab And Repeat (%d).            ",
                   static_cast<int>(GrabRepeatCount));
      else
        SetText(info->statusText, "Repeat.                      ");
      break;
    default: SetText(info->statusText, "Invalid scan mode encountered"); break;
  }
  return true;
}

void FillCounters(ScanInfoBlock* info, ScanStatusBlock* status) {
  // Without scan data in channel 0 the counters, values and gauges stay as they were.
  if (ScanChannels[0].source == kNoSourceSentinel) return;
  const auto& links = GetScanObjectLinks();
  const i32 mode = ScanMode.load();
  if (links.psps_points_left && links.psps_points_left() > 0) {
    FormatText(info->receivedText, "Received %4d",
               links.psps_point_count ? links.psps_point_count() : 0);
  } else if (links.lmc_points_left && links.lmc_points_left() > 0) {
    FormatText(info->receivedText, "Received %4d", links.lmc_lines ? links.lmc_lines() : 0);
  } else if (mode == kScanScanning || mode == kScanAllPoints || mode == kScanNoise ||
             mode == kScanNoiseAborting) {
    // Whole lines only: 1000 points at 256 per line give 3. The test keeps a width of 0 from
    // dividing.
    const i32 lines = scan_nx > 0 ? CurPointRecv / scan_nx : 0;
    FormatText(info->receivedText, "Received %4d", static_cast<int>(lines));
    if (CurLineProc > 0)
      FormatText(info->processedText, "Processed %4d", static_cast<int>(CurLineProc));
    else
      SetText(info->processedText, "");
    // Values and gauges are renewed only in the modes of this branch; during a pause, for example,
    // they keep their last contents.
    ShowScanInfoValues(info, status);
  }
}

void FillSPSPoints(ScanInfoBlock* info) {
  const i32 mode = ScanMode.load();
  // In other modes the point list of the last refresh stays in the block.
  if (mode != kScanScanning && mode != kScanPaused) return;
  i32 count = 0;
  const SPSPointType* listed[kSPSPointListSize];
  // A negative coordinate marks an entry that is not listed.
  for (const SPSPointType& p : SPSPointList)
    if (p.x >= 0 && p.y >= 0) listed[count++] = &p;
  if (count == 0) {
    SetText(info->spsPointText, "");
    return;
  }
  // The list is cut where the field ends.
  char text[sizeof info->spsPointText];
  std::size_t used =
      static_cast<std::size_t>(std::snprintf(text, sizeof text, "%s", "SPS points: "));
  for (i32 k = 0; k < count && used < sizeof text - 1; ++k) {
    // A pending point is marked with a star, as in "*(10,20)"; others get a blank.
    const int n = std::snprintf(text + used, sizeof text - used, "%c(%d,%d)  ",
                                listed[k]->pending ? '*' : ' ', static_cast<int>(listed[k]->x),
                                static_cast<int>(listed[k]->y));
    if (n < 0) break;
    // snprintf returns the length the text would have had, not what fitted. With 75 characters
    // used and an entry of 11, 86 is held to 79, which ends the loop and keeps the remaining size
    // from wrapping around.
    used = std::min(used + static_cast<std::size_t>(n), sizeof text - 1);
  }
  SetText(info->spsPointText, text);
}

void Send() {
  // The bytewise comparison relies on the block being packed, as padding could differ between
  // equal blocks. g_sentValid makes the first block go out even if it is all defaults.
  if (!g_sentValid || std::memcmp(&g_sent, &g_info, sizeof g_info) != 0) {
    ap_ShowScanInfo(&g_info);
    g_sent = g_info;
    g_sentValid = true;
  }
  ap_ShowScanStatus(&g_status);
}

}  // namespace

void SetGaugeReadingLinks(const GaugeReadingLinks& links) { g_gauge = links; }

void ShowScanInfoDefaults(ScanInfoBlock* info, ScanStatusBlock* status) {
  std::memset(info, 0, sizeof *info);
  info->state1 = 1;
  info->state2 = 3;
  info->state3 = 3;
  // The gauges start at 0 here; they get their resting value of -1024 only when ShowScanInfoValues
  // runs.
  std::memset(status, 0, sizeof *status);
  for (auto& ch : status->channel) ch.state = 3;
}

void ShowScanInfoValues(ScanInfoBlock* info, ScanStatusBlock* status) {
  const i32 reference = SourceReference();
  for (int ch = 0; ch < kScanChannelCount; ++ch) {
    const i32 source = ScanChannels[ch].source;
    // Neutral conversion factors for channels without a source, for which the converter is not
    // asked.
    u32 gain = 1;
    i32 offset = 0;
    if (source != 0 && source != kNoSourceSentinel)
      ScanCondition.adc.GetGainOffset(&gain, &offset, source);
    info->rawMin[ch] = ADC2obin(static_cast<u16>(ScanRawMin[ch]));
    info->rawMax[ch] = ADC2obin(static_cast<u16>(ScanRawMax[ch]));
    const u32 lo = static_cast<u32>(ScanRawMinL[ch]), hi = static_cast<u32>(ScanRawMaxL[ch]);
    const i32 g = static_cast<i32>(gain);
    f64 minValue = 0.0, maxValue = 0.0;
    const char* unit = "";
    switch (source) {
      case src::kNone:
      case kNoSourceSentinel: break;
      // Topography shows only the height range, as the maximum with a minimum of 0. The absolute
      // value is needed because the conversion may reverse the order of the two ends. A range of
      // 2500 nm is shown as 2.5 um, while exactly 1000 stays in nm.
      case src::kTopography: {
        const f64 range = std::fabs(static_cast<f64>(ADC2real(hi, source, g, offset, reference)) -
                                    ADC2real(lo, source, g, offset, reference));
        unit = range > 1000.0 ? "um" : "nm";
        maxValue = range > 1000.0 ? range / 1000.0 : range;
        break;
      }
      case src::kLinearCurrent:
      case src::kLogCurrent:
      case src::kPhase:
      case src::kForce:
      case src::kFriction:
      case src::kAmplitude:
      case src::kFrequency:
      case src::kAux1:
      case src::kAux2:
      case src::kAux3:
      case src::kForce2:
      case src::kDissipation:
        unit = source == src::kLinearCurrent || source == src::kLogCurrent ? "nA"
               : source == src::kPhase                                     ? "deg"
                                                                           : "V";
        minValue = ADC2real(lo, source, g, offset, reference);
        maxValue = ADC2real(hi, source, g, offset, reference);
        break;
      default:
        // An unknown source is reported but does not stop the loop; the channel shows zeros with
        // the unit "?".
        ReportError(kInternalError, "ShowScanInfo source=%d", static_cast<int>(source));
        unit = "?";
        break;
    }
    info->minValue[ch] = minValue;
    info->maxValue[ch] = maxValue;
    SetText(info->unit[ch], unit);
    // The status block has gauges for the first two channels only.
    if (ch < 2) {
      ScanStatusChannel& s = status->channel[ch];
      s.state = source == 0 ? 3 : 1;
      SetText(s.unit, unit);
      s.gauge = -1024;
      if (source != 0 && g_gauge.latest1 && g_gauge.latest2) {
        const f64 r1 = g_gauge.latest1(source, g, offset, reference);
        const f64 r2 = g_gauge.latest2(source, g, offset, reference);
        // Equal readings span no interval and would divide by zero, so the gauge stays at -1024.
        if (r1 != r2) {
          // Places the middle of the value range between the two readings: at r2 it gives -1024,
          // at r1 1023. With r1 = 2, r2 = 0 and a range from 0 to 2, the middle is 1 and pos is
          // -0.5, which the cast cuts to 0.
          const f64 pos = ((maxValue + minValue) / 2.0 - r2) / (r1 - r2) * 2047.0 - 1024.0;
          // The middle may lie outside the readings, so pos is clamped before the cast, where a
          // value beyond i16 would be undefined. clamp would let a NaN through, hence the test
          // before it.
          if (std::isfinite(pos)) s.gauge = static_cast<i16>(std::clamp(pos, -1024.0, 1023.0));
        }
      }
    }
  }
}

void ShowScanInfo(i32 what, const char* text1, const char* text2, const char* text3) {
  switch (what) {
    case -1:
      ShowScanInfoDefaults(&g_info, &g_status);
      g_shown = false;
      break;
    case 1:
      ShowScanInfoDefaults(&g_info, &g_status);
      SetText(g_info.statusText, text1);
      SetText(g_info.frameText, text2);
      SetText(g_info.extraText, text3);
      g_shown = true;
      break;
    case 0: {
      // Returns without sending anything, the status block included.
      if (!g_shown) return;
      // Work goes on in a copy so that a refused refresh leaves no half-filled block. The status
      // block is not copied, but it is written only after the status step has agreed.
      ScanInfoBlock next = g_info;
      SetTitles(&next, false);
      SetText(next.frameText, StopAtEndOfScan ? "Grab frame" : "");
      if (FillStatusText(&next)) {
        FillCounters(&next, &g_status);
        FillSPSPoints(&next);
        g_info = next;
      }
      break;
    }
    default: ReportError(kInternalError, "%s", "ShowScanInfo"); return;
  }
  // Also reached after a refused refresh: the information block is then unchanged, and the host
  // gets the status block again.
  Send();
}
