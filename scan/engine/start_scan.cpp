/*
 * Starts an acquisition in a fixed order: StartScan checks the state and picks CommonPath or
 * MappingPath, PrepareAcquisition programs the controller, sizes the scan and allocates its
 * buffers, then the A/D starts and the controller's scan is released last. InitialiseSTM fills
 * ScanChannels and the filter selector, from which GetScanVariables derives the sizes that the
 * disk check and the display use. StartScanLevel limits how deeply starts may nest. Failures
 * return early, and once the buffers exist they are freed on the way out.
 */
#include "scan/engine/start_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/mapping_montage.h"
#include "platform/daq_board.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/acquisition_header.h"
#include "scan/engine/data_folder_check.h"
#include "scan/engine/drift_points.h"
#include "scan/engine/line_acquisition.h"
#include "scan/engine/oscilloscope.h"
#include "scan/engine/pre_scan.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/sps_settings.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/stored_blocks.h"

namespace ol = vorlan::platform;

// Copies of qvSTM and sts_param made by InitialiseScanVariables. They keep the values the scan
// started with when the live settings are edited later; CommonPath reads the friction hold flag
// from the copy.
SPMCondition ScanCondition;
CSPSParamBlock ScanSPSParam;

namespace {

bool Debug() { return DebugFlag.load() != 0; }
bool Offline() { return AllInternalFlag.load() != 0; }

// Modes that go through the common start path.
bool CommonPathMode(i32 mode) {
  // The ranges rest on the numeric order of the acq constants, so a new mode's number decides
  // whether it is accepted. Mapping is absent because StartScan branches it off earlier.
  return (mode >= acq::kLine1024 && mode <= acq::kFourInputs) || acq::IsCurveMode(mode) ||
         mode == acq::kMontage128 || mode == acq::kMontage256 || mode == acq::kPrepareForSps ||
         (mode >= acq::kMirrorImage512 && mode <= acq::kMfmLiftLine);
}

bool ImageMode(i32 mode) {
  return (mode >= acq::kLine1024 && mode <= acq::kFourInputs) || mode == acq::kMontage128 ||
         mode == acq::kMontage256 || mode == acq::kPrepareForSps ||
         (mode >= acq::kMirrorImage512 && mode <= acq::kImage64);
}
bool TwoChannelMode(i32 mode) {
  return mode == acq::kTwoInputs || mode == acq::kSkpm || mode == acq::kFfm ||
         mode == acq::kTwoInputs512 || mode == acq::kScfm || mode == acq::kMfmLiftLine;
}
// The channel count chosen by this and TwoChannelMode sets how many sources InitialiseSTM fills,
// how wide a line is and how many records ScanFileBytes counts, so the two must not overlap.
bool FourChannelMode(i32 mode) {
  return mode == acq::kFourInputs || (mode >= acq::kVeAfm && mode <= acq::kLmFfm);
}

// Image size of a single-channel image mode, 0 for another mode.
i16 SingleChannelSize(i32 mode) {
  switch (mode) {
    case acq::kLine1024:
    case acq::kPrepareForSps:
    case acq::kImage1024: return 1024;
    case acq::kMirrorImage:
    case acq::kImage512:
    case acq::kLine512:
    case acq::kMirrorImage512: return 512;
    case acq::kImage256:
    case acq::kLine256:
    case acq::kMontage256: return 256;
    case acq::kImage128:
    case acq::kLine128:
    case acq::kMontage128: return 128;
    case acq::kImage64: return 64;
    default: return 0;
  }
}
// Modes whose image the up-down option never doubles.
bool NoUpDown(i32 mode) {
  return mode == acq::kMirrorImage || mode == acq::kMontage128 || mode == acq::kMontage256 ||
         mode == acq::kPrepareForSps || mode == acq::kImage64;
}

// The spectroscopy settings of a curve mode: points per curve, curves, source.
struct CurveSettings {
  u32 points;
  u32 curves;
  u32 source;
};
// The parameter block is passed in so that either the live settings or the scan's copy can be
// read. For a mapping, pass its curve mode, not 11; a mode that is no curve leaves *out untouched.
bool CurveOf(const CSPSParamBlock& p, i32 mode, CurveSettings* out) {
  switch (mode) {
    case acq::kIVCurve: *out = {p.iv.nPoints, p.iv.curveCount, p.iv.dataSource}; return true;
    case acq::kSVCurve: *out = {p.sv.nPoints, p.sv.curveCount, p.sv.dataSource}; return true;
    case acq::kISCurve: *out = {p.is.nPoints, p.is.curveCount, p.is.dataSource}; return true;
    case acq::kForceCurve: *out = {p.fc.nPoints, p.fc.curveCount, p.fc.dataSource}; return true;
    case acq::kFrictionForceCurve:
      *out = {p.ffc.nPoints, p.ffc.curveCount, p.ffc.dataSource};
      return true;
    default: return false;
  }
}

// What the scan's files take on disk: a record per channel and every plane
// of 16-bit samples (a line holds the channels side by side).
std::uint64_t ScanFileBytes(i32 mode) {
  // Samples are not multiplied by the channels, since scan_nx already spans them: two channels of
  // 256 x 256 give 512 * 256 * 2 = 262144 bytes plus two records. The max calls turn the -1 of an
  // undefined size into 0.
  const std::uint64_t channels = FourChannelMode(mode) ? 4 : TwoChannelMode(mode) ? 2 : 1;
  const std::uint64_t samples = static_cast<std::uint64_t>(std::max<i32>(scan_nx, 0)) *
                                static_cast<std::uint64_t>(std::max<i32>(scan_ny, 0)) *
                                static_cast<std::uint64_t>(std::max<i32>(ScanPlanes, 1));
  return channels * sizeof(ImageHeaderType) + samples * sizeof(u16);
}

// Saturates instead of wrapping: 1024 pixels of 40 samples make 40960, which becomes 32767 and not
// a negative length.
i16 Clamp16(i64 v) { return static_cast<i16>(std::clamp<i64>(v, -32768, 32767)); }

// Only the outermost start runs a pre-scan, so a start nested inside another cannot set off a
// further one. DoPreScan is called whatever PreScanNeeded answers, and a restart skips that
// question.
void RunPreScan(i32 type) {
  if (StartScanLevel != 1) return;
  if (type != kStartRestart) (void)PreScanNeeded(1);
  DoPreScan(1);
}

// The A/D start; true when the board runs (or there is no board).
bool StartAD(i32 site) {
  // The site number goes into the error report and tells the starts apart: 17 for a common start,
  // 1017 for a restart, 2017 for a mapping.
  if (Offline()) return true;
  const OlStatus status = CheckOLError(site, 0, ol::olDaStart(DAQBoard.ad));
  if (status != 0) return false;
  if (Debug()) TracePrintf("%s", "olDaStart: DT2827/DT3016 ready for data\n");
  return true;
}

void DebugDump(const char* label) {
  if (!Debug()) return;
  const i32 source = ScanChannels[0].source;
  TracePrintf("Source %d ADC %d\n", source, CADCChannel::Source2Channel(source));
  stm_dumpRegisters(label, -1, -1);
}

// Called once the controller's scan has been released, so a start given up earlier does not set
// kScanScanning. A repeat of 0 ends after one scan; any other value lets it run on.
void EndAsRequested(i16 repeat) {
  ScanMode = kScanScanning;
  if (repeat == 0)
    StopAtEndOfScanOn();
  else
    StopAtEndOfScan = 0;
}

// Steps shared by the common and the mapping path after the controller's
// scan was held; false when the start was given up.
bool PrepareAcquisition(ImageHeaderType** slot, i32 mode, i32 start_point, i32 type) {
  // Mind the two conventions: the first two calls return 0 for failure, the buffer calls below
  // return 0 for success. InitialiseSTM goes first because the sizes depend on the filter selector
  // it sets.
  if (InitialiseSTM(mode) == 0) return false;
  if (InitialiseScanVariables(mode) == 0) return false;
  // Needs scan_nx, scan_ny and ScanPlanes from the step above, and comes before any buffer exists,
  // so there is nothing to free on refusal.
  if (!CheckScanDataFolder(mode, ScanFileBytes(mode))) return false;
  if (!acq::IsCurveMode(mode)) RunPreScan(type);
  if (InitialiseBuffers2821(mode, mode == acq::kSpsMapping ? 0 : start_point) != 0) return false;
  // A resumed topography keeps the raw data already in its slot; a new buffer here would lose the
  // lines taken before the spectrum.
  if (mode == acq::kSpsMapping || type != kStartResumeTopo) {
    if (InitialiseRawDataBuffer(slot, mode) != 0) {
      DeallocateBuffers2821(mode);
      return false;
    }
  }
  if (!Initialise2821_Acq(mode)) {
    AbortAndFreeScanImages(mode);
    return false;
  }
  return true;
}

// The scan is held in reset while the set-up changes, except when an image restarts, which
// continues through stm_restartScan instead.
void CommonPath(ImageHeaderType** slot, i16 repeat, i32 start_point, i32 type, i32 mode) {
  ConfigureDAQBoard();
  const char* label = "";
  switch (type) {
    case kStartNormal:
      stm_setPause(0);
      stm_resetScan(1);
      label = "Normal ";
      break;
    case kStartRestart:
      stm_setPause(0);
      if (acq::IsCurveMode(mode)) stm_resetScan(1);
      label = "Restart ";
      break;
    case kStartSPS:
      stm_resetScan(1);
      label = "SPS ";
      break;
    case kStartResumeTopo:
      stm_resetScan(1);
      label = "RestartTopo(SPS) ";
      break;
    default: ReportError(kInternalError, "StartScan acqmode=%d mode=%d", mode, ScanMode.load());
  }
  if (!PrepareAcquisition(slot, mode, start_point, type)) return;

  // True for curves of 256 points or more, as GetScanVariables adds 64 to those and leaves shorter
  // ones as they are. The main sample/hold is set for the ramp, but left at 0 for S-V;
  // InitialiseSTM has saved the old value.
  if (acq::IsCurveMode(mode) && scan_nx >= 256) {
    ScanWindUpSnapshot.sampleHoldChanged = 1;
    u32 hold = 1;
    if (mode == acq::kSVCurve) hold = 0;
    if (mode == acq::kFrictionForceCurve) hold = ScanSPSParam.ffc.gainOrFlag != 0 ? 1 : 0;
    stm_setMainSampleHold(hold);
  }
  DebugDump(label);
  // The board must be taking data before the controller is released below, or the first points
  // would be missed.
  if (!StartAD(type == kStartRestart ? 1017 : 17)) {
    AbortAndFreeScanImages(mode);
    return;
  }
  if (type == kStartRestart && !acq::IsCurveMode(mode))
    stm_restartScan();
  else
    stm_resetScan(0);
  EndAsRequested(repeat);
}

void MappingPath(ImageHeaderType** slot, i16 repeat, i32 type) {
  const char* label = "SPS/RespartTopoAfterSPS ";
  switch (type) {
    case kStartNormal:
      stm_setPause(0);
      stm_resetScan(1);
      label = "Normal ";
      break;
    case kStartRestart:
      stm_setPause(0);
      label = "Restart ";
      break;
    default: ReportError(kInternalError, "StartScan acqmode=%d mode=%d", 11, ScanMode.load());
  }
  ConfigureDAQBoard();
  if (!PrepareAcquisition(slot, 11, 0, type)) return;
  DebugDump(label);
  if (!StartAD(2017)) {
    AbortAndFreeScanImages(11);
    return;
  }
  if (type == kStartNormal)
    stm_resetScan(0);
  else if (type == kStartRestart)
    stm_restartScan();
  else
    ReportError(kInternalError, "StartScan acqmode=%d mode=%d", 11, ScanMode.load());
  EndAsRequested(repeat);
}

}  // namespace

// Makes the two calls RunPreScan makes for a normal start, without its check of the nesting level.
void PrepareScanPreScan() {
  (void)PreScanNeeded(1);
  DoPreScan(1);
}

void StartScan(ImageHeaderType** slot, i16 repeat, i32 start_point, i32 type) {
  if (Debug())
    TracePrintf("StartScan rpt=%d StartPoint=%d mode=%d level=%d\n", repeat, start_point,
                ScanMode.load(), StartScanLevel);
  // Raised before the first return, so that Leave can lower it again on each way out. Level 2 is a
  // start made from within another; a third level is refused.
  ++StartScanLevel;
  ResetLineDeliveryWatch();
  struct Leave {
    ~Leave() { --StartScanLevel; }
  } leave;
  if (StartScanLevel > 2) return;
  // A non-zero start point is expected only when a topography with scheduled points is resumed.
  // Elsewhere it is reported and the start goes on.
  if (start_point != 0 && qvSTM.acqMode != acq::kPrepareForSps)
    ReportError(kInternalError, "StartScan rpt=%d StartPoint=%d mode=%d level=%d\n", repeat,
                start_point, ScanMode.load(), StartScanLevel);

  switch (ScanMode.load()) {
    case kScanClosed: ReportError(kInternalError, "%s", "Start Scan 2"); return;
    case kScanPaused:
    case kScanAllPoints:
      // Agreeing stops the running scan but does not start the new one; the caller has to start
      // again.
      if (AskOkCancel("Scan already in progress/ Abort ?", true, false)) StopScan();
      return;
    case kScanIdle:
    case kScanAborted:
    case kScanFinished:
    case kScanRepeat: break;
    default: return;
  }

  if (ApplyDriftCorrection()) ap_RefreshParamDisplays();
  OscilStop();
  CaptureSPMCondition();
  const i32 mode = static_cast<i32>(qvSTM.acqMode);
  if (mode == acq::kSpsMapping) {
    if (StartScanLevel == 1) GetBiasData(kStartNormal);
    MappingPath(slot, repeat, type);
    return;
  }
  if (!CommonPathMode(mode)) {
    ReportError(kInternalError, "Start Scan 1 - %d", mode);
    return;
  }
  // Asked at level 1 only, so a nested start does not ask for another bias measurement. After a
  // measurement the type becomes normal, because the controller then needs the full reset that a
  // restart or SPS start may lack.
  if (acq::IsCurveMode(mode) && StartScanLevel == 1) {
    switch (GetBiasData(type)) {
      case 0: return;
      case 1: type = kStartNormal; break;
      default: break;
    }
  }
  CommonPath(slot, repeat, start_point, type, mode);
}

i32 InitialiseScanVariables(i32 mode) {
  if (Debug()) TracePrintf("InitialiseScanVariables mode=%d\n", mode);
  CaptureSPMCondition();
  // The copy is taken before acqMode is overwritten, so the mode is written to both. The same
  // values then describe the scan in ScanCondition and in the live settings.
  std::memcpy(static_cast<void*>(&ScanCondition), &qvSTM, sizeof ScanCondition);
  qvSTM.acqMode = static_cast<u32>(mode);
  ScanCondition.acqMode = static_cast<u32>(mode);
  // InitialiseSTM has already limited mappingPoints to 4096, so the copy holds the limited count.
  std::memcpy(static_cast<void*>(&ScanSPSParam), &sts_param, sizeof ScanSPSParam);

  ResetRawValueTrackers();
  ScanPlanes = 1;
  GetScanVariables(mode, stm_getADFilterSelect(), &scan_nx, &scan_ny, &ScanPlanes, &scan_pa,
                   &scan_pl, &UpDownScan, &ChannelNx, &ChannelNy);
  ChannelLineLength = ChannelNx;
  CITSPlanes = mode == acq::kSpsMapping ? ScanPlanes : 0;
  // The mirror-image mode sets this bit although its UpDownScan stays 0.
  stm_setScanModeBit2(mode == acq::kMirrorImage ? 1 : UpDownScan);

  const bool valid =
      (mode >= acq::kLine1024 && mode <= acq::kFourInputs) ||
      (mode >= acq::kIVCurve && mode <= acq::kMontage256) || mode == acq::kPrepareForSps ||
      (mode >= acq::kMirrorImage512 && mode <= acq::kImage64) || mode == acq::kCoarseStageScan;
  if (mode == acq::kSpsMapping) {
    LiveDisplayPlanes = static_cast<i16>(std::clamp<i32>(CITSDisplayParam.Count, 1, 16));
  } else if (!valid) {
    ReportError(kInternalError, "Invalid Scan Mode %d", mode);
    return 0;
  }
  // Lays out the windows from the sizes and LiveDisplayPlanes set above, so it cannot move up.
  InitialiseDisplay(mode);
  StopAtEndOfScan = 0;
  // A resumed topography also starts from zero here; RestoreScanAfterSPS puts its point count back
  // after StartScan returns.
  CurLineProc = CurBufRecv = CurPointRecv = 0;
  return 1;
}

// Works from the live settings and writes only its outputs. pa is the samples per pixel and pl the
// samples per line, and -1 stays in sizes the mode does not define.
void GetScanVariables(i32 mode, i32 selector, i16* nx, i16* ny, i16* planes, i16* pa, i16* pl,
                      i16* up_down, i16* channel_nx, i16* channel_ny) {
  *pa = 1;
  *planes = 1;
  *pl = *nx = *ny = *channel_nx = *channel_ny = -1;
  *up_down = 0;
  const bool up_down_option = qvSTM.upDownScan != 0;
  const i32 clock = stm_getClockIndex();

  if (const i16 size = SingleChannelSize(mode)) {
    *nx = *ny = *channel_nx = *channel_ny = size;
    // Takes one sample per pixel whatever the clock, so it leaves before the clock is consulted.
    if (mode == acq::kImage64) {
      *pa = 1;
      *pl = *nx;
      return;
    }
    *pa = Clamp16(stm_get_pix_no(clock, mode));
    // Only the image height doubles: a 256 image gets ny 512 while channel_ny stays 256, the
    // height of one pass.
    if (up_down_option && !NoUpDown(mode)) {
      *up_down = 1;
      *ny = Clamp16(*ny * 2);
    }
    *pl = Clamp16(static_cast<i64>(*nx) * *pa);
    return;
  }
  if (TwoChannelMode(mode) || FourChannelMode(mode)) {
    // Channels lie side by side in a line, so two channels of 256 give nx 512 and four give 1024.
    const i16 size = mode == acq::kTwoInputs512 ? 512 : 256;
    *channel_nx = *channel_ny = size;
    *nx = static_cast<i16>((TwoChannelMode(mode) ? 2 : 4) * size);
    *ny = size;
    i32 samples = stm_get_pix_no(clock, mode);
    // Selector 3 means that both direction bits are in use, which doubles the samples: 10 per
    // pixel become 20, and a 512 pixel line takes 10240.
    if (selector == 3) samples *= 2;
    *pa = Clamp16(samples);
    if (up_down_option) {
      *up_down = 1;
      *ny = Clamp16(*ny * 2);
    }
    *pl = Clamp16(static_cast<i64>(*nx) * *pa);
    return;
  }
  if (mode == acq::kSpsMapping) {
    // At least 16 and at most 4096 planes, so 10 points still get 16. A line holds one plane more
    // than that: 128 * 17 = 2176 samples.
    const u32 bias_count = sts_param.mappingPoints;
    *planes = static_cast<i16>(bias_count > 16 ? std::min<u32>(bias_count, 4096) : 16);
    *nx = *ny = *channel_nx = *channel_ny = 128;
    *pl = Clamp16(static_cast<i64>(*nx) * (*planes + 1) * *pa);
    return;
  }
  CurveSettings curve{};
  if (CurveOf(sts_param, mode, &curve)) {
    // Long curves carry 64 extra points: 300 become 364, while 255 stay 255. The limit of 32767
    // comes first so that the sum is clamped and cannot overflow.
    const u32 points = std::min<u32>(curve.points, 32767);
    *nx = *channel_nx = Clamp16(points >= 256 ? points + 64 : points);
    *ny = *channel_ny = Clamp16(std::min<u32>(curve.curves, 32767));
    *pa = 1;
    *pl = *nx;
    return;
  }
  if (mode == acq::kCoarseStageScan) return;
  ReportError(kInternalError, "GetScanVariables %d", mode);
}

void InitialiseDisplay(i32 mode) {
  // Leaves ScanDisplayInitialised as it is, so this start does not mark a display as set up.
  if (ScanDisplayDisabled) return;
  MontageAcross = MontageDown = DispScaleX = DispScaleY = 1;
  // Shrinks by a whole factor until the side fits 512. Adding 0.9999 rounds up: 1024 gives 2 and a
  // side of 512, 600 also gives 2 and a side of 300.
  auto single = [](bool halve_up_down) {
    DisplayNx = scan_nx;
    DisplayNy = scan_ny;
    if (scan_nx > 512) {
      DispScaleX = static_cast<i16>(scan_nx / 512.0 + 0.9999);
      DisplayNx = static_cast<i16>(scan_nx / DispScaleX);
    }
    if (scan_ny > 512) {
      // An up-down image is halved before scaling: 1024 lines from two passes of 512 are shown as
      // 512 at scale 1.
      if (halve_up_down && UpDownScan) DisplayNy = static_cast<i16>(DisplayNy / 2);
      if (DisplayNy > 512) {
        DispScaleY = static_cast<i16>(DisplayNy / 512.0 + 0.9999);
        DisplayNy = static_cast<i16>(DisplayNy / DispScaleY);
      }
    }
  };
  if ((mode >= acq::kLine1024 && mode <= acq::kLine128) || mode == acq::kPrepareForSps ||
      mode == acq::kMirrorImage512 || mode == acq::kImage1024 || mode == acq::kTwoInputs512 ||
      mode == acq::kImage64) {
    single(true);
  } else if (mode == acq::kTwoInputs || mode == acq::kMfm || mode == acq::kSkpm ||
             mode == acq::kFfm || mode == acq::kScfm || mode == acq::kMfmLiftLine) {
    DisplayNx = static_cast<i16>(2 * ChannelNx);
    DisplayNy = static_cast<i16>(UpDownScan ? 2 * ChannelNy : ChannelNy);
  } else if (mode == acq::kFourInputs || mode == acq::kVeAfm || mode == acq::kLmFfm) {
    // The four channels form a 2 x 2 tile on screen, unlike the data, where they share one line.
    // Up-down does not enlarge the tile.
    DisplayNx = static_cast<i16>(2 * ChannelNx);
    DisplayNy = static_cast<i16>(2 * ChannelNy);
  } else if (mode == acq::kSpsMapping) {
    const i16 planes = std::max<i16>(LiveDisplayPlanes, 1);
    // Arranges the planes as tiles: 16 planes with 4 across make 4 down, or 512 x 512 pixels for
    // planes of 128.
    MontageAcross = static_cast<i16>(MontageTiling(scan_nx, planes).across);
    MontageDown = static_cast<i16>(std::max(1, planes / MontageAcross));
    DisplayNx = static_cast<i16>(MontageAcross * scan_nx);
    DisplayNy = static_cast<i16>(MontageDown * scan_ny);
  } else if (acq::IsCurveMode(mode) || mode == acq::kLmc) {
    single(false);
  } else {
    ReportError(kInternalError, "InitialiseDisplay %d", mode);
    DisplayNx = DisplayNy = 512;
  }

  // Saved before the mode is set to 0, since the old mode could not be read afterwards.
  SavedDisplayMode = GetDisplayMode();
  SetDisplayMode(0);
  PrepareImageDisplay(DisplayNx, DisplayNy, 0, nullptr);
  // Every further window the host offers shows the scan too; the search ends
  // at the first window it refuses or after the last one the library uses.
  for (u16 window = 1; window <= kHighestDisplayWindow; ++window) {
    if (ap_ShowDisplayWindow(window, 1) == 0) break;
    PrepareImageDisplay(DisplayNx, DisplayNy, 0, nullptr);
  }
  // Goes back to window 0 before the offset is read, because the loop may have left another window
  // selected.
  ap_ShowDisplayWindow(0, 1);
  GetDisplayOffset(&DisplayOriginX, &DisplayOriginY);
  ScanDisplayInitialised = 1;
}

i16 InitialiseSTM(i32 mode) {
  if (Debug()) TracePrintf("InitialiseSTM mode=%d\n", mode);
  // A source of 0 ends the channel list in the loop further down, so entries left from a scan with
  // more channels must be cleared.
  for (auto& c : ScanChannels) c = {};
  // Taken before anything is programmed. InitialiseSPSSettings may set the two flags later, so
  // clearing them after it would lose that.
  ScanWindUpSnapshot.sampleHoldChanged = 0;
  ScanWindUpSnapshot.mainSampleHold = stm_getMainSampleHold();
  ScanWindUpSnapshot.clockIndex = stm_getClockIndex();
  ScanWindUpSnapshot.spsBit5Restore = 0;
  ScanWindUpSnapshot.spsBit5 = stm_getSPSBit5();

  if (ImageMode(mode)) {
    const i32 n = TwoChannelMode(mode) ? 2 : FourChannelMode(mode) ? 4 : 1;
    // Modes with a table ignore the configured sources. A table needs at least n entries, as the
    // loop below reads that many.
    const i32* fixed = nullptr;
    static constexpr i32 k23[] = {1, 1024, 2048, 1}, k24[] = {512, 1, 1, 512}, k26[] = {1, 4096},
                         k27[] = {1, 32}, k30[] = {1, 1024}, k31[] = {1, 512};
    switch (mode) {
      case acq::kVeAfm:
      case acq::kLmFfm: fixed = k23; break;
      case acq::kMfm: fixed = k24; break;
      case acq::kSkpm: fixed = k26; break;
      case acq::kFfm: fixed = k27; break;
      case acq::kScfm: fixed = k30; break;
      case acq::kMfmLiftLine: fixed = k31; break;
      default: break;
    }
    for (i32 i = 0; i < n; ++i) ScanChannels[i].source = fixed ? fixed[i] : ADCChannels.GetSrc(i);
    stm_setLSTSEnable(0);
    stm_setControlBit2(0);
    setAcqMode(static_cast<u32>(mode));
    stm_setpixelno(mode);
    // A negative pixel count means the clock is too fast for this mode, and the start is refused
    // before any buffer exists.
    if (stm_get_pix_no(static_cast<i32>(qvSTM.clockIndex), mode) < 0) {
      ReportError(err::kClockTooFast, "%s", "");
      return 0;
    }
  } else if (mode == acq::kSpsMapping) {
    sts_param.mappingPoints = std::min<u32>(sts_param.mappingPoints, 4096);
    if (InitialiseSPSSettings(11, static_cast<i32>(sts_param.mappingPoints)) == 0) return 0;
    // A mapping records two sources: the first configured channel, and the source of the curve
    // taken at each pixel.
    ScanChannels[0].source = ADCChannels.GetSrc(0);
    CurveSettings curve{};
    if (CurveOf(sts_param, static_cast<i32>(sts_param.SPSAcqMode), &curve)) {
      ScanChannels[1].source = static_cast<i32>(curve.source);
    } else {
      ReportError(kInternalError, "InitialiseSTM CITS sts_param.SPSAcqMode=%d",
                  static_cast<i32>(sts_param.SPSAcqMode));
      ScanChannels[1].source = 4;
    }
    setAcqMode(11);
  } else if (acq::IsCurveMode(mode)) {
    CurveSettings curve{};
    CurveOf(sts_param, mode, &curve);
    // Also puts the curve's source into ScanChannels[0], which the loop below depends on. A 0
    // gives up the start, for instance when the user declines the 0 V question.
    if (InitialiseSPSSettings(mode, static_cast<i32>(curve.points)) == 0) return 0;
  } else if (mode != acq::kCoarseStageScan) {
    ReportError(kInternalError, "InitialiseSTM %d", mode);
    return 0;
  }

  const u32 spm_mode = stm_getSPMScanMode();
  u8 selector = 0;
  // Directions 1 and 2 are bits, and the selector collects them: one channel of each gives 3. The
  // MFM scan modes and mappings use direction 1 throughout.
  for (i32 i = 0; i < kScanChannelCount && ScanChannels[i].source != 0; ++i) {
    i32 direction = 1;
    if (!(spm_mode == spmscan::kMfmPP || spm_mode == spmscan::kMfmLL || mode == acq::kSpsMapping))
      direction = ADCChannels.GetBW(i) != 0 ? 2 : 1;
    ScanChannels[i].direction = direction;
    selector = static_cast<u8>(selector | direction);
  }
  if (mode == acq::kMirrorImage) selector = 3;
  // GetScanVariables gets this value through stm_getADFilterSelect, so it must be written before
  // the sizes are worked out.
  stm_setADFilterSelect(selector);
  return 1;
}

// The slot is emptied first, so it never points at a half-freed item. The header goes last,
// because the steps before it still read from it; an empty slot is ignored.
void FreeScanImage(ImageHeaderType** slot) {
  if (!slot || !*slot) return;
  ImageHeaderType* im = *slot;
  *slot = nullptr;
  RemoveFSContents(im);
  if (im->mappingSetData) FreeImageCITSDataSet(im);
  FreeItemData(im);
  FreeHeader(im);
}

// Empties all scan slots, not just the one being started, so a failed spectroscopy start also
// drops the interrupted topography. RestoreScanAfterSPS checks slot 0 before it resumes.
void AbortAndFreeScanImages(i32 mode) {
  DeallocateBuffers2821(mode);
  for (auto& slot : ScanSlots) FreeScanImage(&slot);
}
