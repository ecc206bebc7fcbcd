// The few constants and policies in which the shared modules differ between
// scanlib and proclib. Every shared module asks here instead of testing the
// build flag itself.
#pragma once

namespace vorlan::flavour {

#if defined(VORLAN_SCANLIB)
inline constexpr bool kScanLib = true;
#else
inline constexpr bool kScanLib = false;
#endif

// The library's own names: the maker text written into its image files, its
// settings files' base name and revision, and the lock that holds its
// product folder (without the revision: two versions of one library share
// the folder's files).
inline constexpr const char* kImageFileMakeText =
    kScanLib ? "Vorlan 7.00. Pelmont Ltd" : "Vorlan 3.10. Pelmont Ltd";
inline constexpr const char* kUserFileBase = kScanLib ? "VorlanScan" : "VorlanProc";
inline constexpr const char* kUserFileRevision = kScanLib ? "700" : "310";
inline constexpr const char* kProductFolderLockName =
    kScanLib ? "VorlanScan.lock" : "VorlanProc.lock";
// The older versions whose settings files the library takes over, newest
// first after the empty entry at index 0.
#if defined(VORLAN_SCANLIB)
inline constexpr const char* kOldUserFileVersions[] = {
    "",    "607",       "607-Marsh", "606",       "606-Marsh", "605",      "605-Marsh",
    "604", "604-Marsh", "603",       "603-Marsh", "602",       "602-Marsh"};
#else
inline constexpr const char* kOldUserFileVersions[] = {"",    "300", "219", "218",
                                                       "217", "216", "215"};
#endif
// The suffix of the library's configuration section ("_ENG" in proclib).
inline constexpr const char* kConfigSectionSuffix = kScanLib ? "" : "_ENG";
// Deleting a user removes scanlib's own settings file; proclib removes the
// scanning library's file of its own generation (revision 310).
inline constexpr const char* kDeletedScanUserRevision = kScanLib ? "700" : "310";

// Tracing and messages.
// scanlib's worker threads trace too and must not stall long behind a busy
// writer (100 ms); proclib traces only from the host's thread (1000 ms).
inline constexpr int kTraceWaitMs = kScanLib ? 100 : 1000;
// scanlib echoes every trace line to its message window; proclib has none.
inline constexpr bool kTracesToMessageWindow = kScanLib;
// proclib checks its processing-name table at start-up; scanlib records no
// processing steps of its own.
inline constexpr bool kChecksProcessingNames = !kScanLib;
// The wait cursor is shown while proclib reads or writes a mapping section;
// scanlib shows none.
inline constexpr bool kWaitCursorOnMappingSections = !kScanLib;
// scanlib's microsecond delays return at once for no time and sleep first
// through waits above 2 ms, so they do not hold the processor; proclib spins
// through every delay.
inline constexpr bool kLongDelaysSleep = kScanLib;

// ASCII export.
// The measurement line of an STM image: "Current/nA" in scanlib,
// "Current [nA]" in proclib.
inline constexpr const char* kAsciiCurrentLine = kScanLib ? "Current/nA" : "Current [nA]";
// The data range lines are written for every item in scanlib, for images
// only in proclib.
inline constexpr bool kAsciiDataRangeOfEveryItem = kScanLib;

// Mapping data.
// An LMC mapping image with a bias sweep has a voltage axis in proclib;
// scanlib takes only the I-V, S-V and F-V mappings as voltage data.
inline constexpr bool kLmcBiasSweepsAreVoltageData = !kScanLib;
// proclib's montage of a mapping set draws the difference modes (the
// numerical derivative between neighbouring voltages); scanlib's older
// montage shows plain images only.
inline constexpr bool kMontageDifferenceModes = !kScanLib;
// scanlib's size-converted copies never carry the threshold-hit block, and
// it traces a mark-preserving conversion as "Convert size (RC)".
inline constexpr bool kSizeConversionDropsThresholdBlock = kScanLib;
inline constexpr bool kTracesMarkPreservingConversion = kScanLib;

// A levelled image is packed to the range of its fitted area (what lies
// outside saturates) in scanlib, to the range of the whole image in proclib.
inline constexpr bool kLevelRangeOverFitArea = kScanLib;

// Spectra taken on an image are marked on it when it is displayed: only
// proclib keeps them with the image (its reference-spectra chain and group
// members); scanlib's display draws no marks.
inline constexpr bool kMarksSpectraOnImages = !kScanLib;

// Data items.
// A new item takes the next identifier from the item counter in proclib;
// scanlib's items read the counter without advancing it (the scan engine
// advances it once per acquired image).
inline constexpr bool kAllocationTakesItemId = !kScanLib;
// LMC (mode 51) images count as mapping topography in proclib, which keeps
// their force-curve mapping data; scanlib's mapping topography is mode 11 only.
inline constexpr bool kLmcImagesAreMappingTopography = !kScanLib;
// The same-source item filter compares data sources in proclib; in scanlib
// it passes every image.
inline constexpr bool kSameSourceFilterComparesSources = !kScanLib;
// The images-only and force-curve item filters are proclib's; scanlib takes
// them as no filter at all.
inline constexpr bool kFiltersImagesAndForceCurves = !kScanLib;
// An item-filter type that no library knows is traced in proclib.
inline constexpr bool kTracesUnknownItemFilters = !kScanLib;
// Erasing an image frees its FFT data in proclib, which makes them; scanlib
// makes none.
inline constexpr bool kErasingFreesFftData = !kScanLib;

// Image files.
// Saving an image asks in proclib whether the spectra attached to it go
// with it; scanlib saves them without asking.
inline constexpr bool kAsksToSaveAttachedSpectra = !kScanLib;
// The question about the spectra that refer to an image: scanlib offers to
// re-save them with it, proclib to save them.
inline constexpr bool kOffersToResaveReferringSpectra = kScanLib;
// A copied header gets its own threshold block in scanlib always; in proclib
// only when the copy is asked to take the attachments.
inline constexpr bool kHeaderCopiesAlwaysOwnThresholdBlock = kScanLib;

// Log file.
// proclib closes the time of a verbose or debug log line's prefix with ')'
// ("Ver42. 09:05:03.007)>  "); scanlib writes "Ver42. 09:05:03.007>  ".
inline constexpr bool kVerboseLogPrefixClosesTime = !kScanLib;
// A log line that cannot be opened or written is told in scanlib's message
// window; proclib has none and drops it silently.
inline constexpr bool kLogFailuresInMessageWindow = kScanLib;

// A freed item record leaves the frame stores' contents maps in proclib;
// scanlib's erase has already taken it out of them.
inline constexpr bool kFreedHeadersLeaveFrameStores = !kScanLib;

// Physical values.
// A calibration value of 0 (or, where it must be positive, 0 or less) counts
// as 1.0 in proclib; scanlib uses its calibration as stored.
inline constexpr bool kGuardsCalibrationValues = !kScanLib;
// proclib converts, besides the force and friction signals both libraries
// acquire, the amplitude, the calculated adhesive force and FFM friction, the
// curves of the F-V mode, and takes the calculated sources up to 27 as
// linear; scanlib knows only the sources it acquires.
inline constexpr bool kConvertsCalculatedSources = !kScanLib;

// Numerics.
// scanlib's linear solver keeps its pivot indices in a fixed table of
// kFixedPivotTable entries and refuses larger systems as out of memory;
// proclib allocates them for each system.
inline constexpr bool kSolvePivotsInFixedTable = kScanLib;
inline constexpr int kFixedPivotTable = 128;

// Frame stores.
// The outline drawn round a cleared frame store's picture: black in scanlib,
// white in proclib.
inline constexpr unsigned kClearedFrameOutline = kScanLib ? 0x000000 : 0xFFFFFF;
// proclib turns its display flag off while it clears a frame store.
inline constexpr bool kClearingSuspendsDisplayFlag = !kScanLib;
// A new frame store's fixed display size: proclib shows images 512 pixels
// wide, scanlib at their own size (0).
inline constexpr unsigned kFixedDisplaySize = kScanLib ? 0 : 512;
// The render mode is one setting for all of scanlib's frame stores; in
// proclib each frame store keeps its own.
inline constexpr bool kRenderModePerFrameStore = !kScanLib;

// A colour table loaded from a file keeps proclib's overlay colours and
// entry 35 (the entries below 36); scanlib takes all 256 from the file.
inline constexpr bool kLoadedTablesKeepOverlayColours = !kScanLib;

// Frame pixels and lines.
// Frame coordinates and counts reach scanlib's host as unsigned 16-bit
// words (a negative value lies far outside the frame), proclib's as signed
// ones (clipped at the edge).
inline constexpr bool kFrameWordsUnsigned = kScanLib;
// A frame pixel may be blended with what lies below it in proclib; scanlib's
// pixels always replace it.
inline constexpr bool kFramePixelsBlend = !kScanLib;
// Lines keep the pen width they are drawn with in proclib; scanlib draws
// every line of its plots and overlays one pixel wide.
inline constexpr bool kLinesKeepPenWidth = !kScanLib;
// A line drawn where the window keeps no display list goes into the frame's
// pixels in scanlib; proclib draws it only into a display list.
inline constexpr bool kLinesWithoutDisplayListGoToPixels = kScanLib;

// Image display.
// proclib renders images in its shaded and other render modes and blends the
// rows of a magnified image; scanlib renders every image plainly, row by row.
inline constexpr bool kHasRenderModes = !kScanLib;
// scanlib's frame stores numbered 100 and above always show one image over
// the whole frame.
inline constexpr bool kWholeFrameStoresFrom100 = kScanLib;
// proclib's display list replays a frame narrower than its window to the
// window's right edge (the information panel beside the image).
inline constexpr bool kReplaysBesideNarrowFrames = !kScanLib;
// The information panel beside an image can be switched off per display in
// proclib; scanlib's display always shows it.
inline constexpr bool kInfoPanelSwitchable = !kScanLib;
// proclib shows the current image in its full view when that option is set,
// only in a window as wide as its frame, and traces the time taken under
// the debug option; scanlib redisplays it as it is.
inline constexpr bool kDisplaysThroughFullView = !kScanLib;

// Texts of sources, modes and units.
// scanlib names only the signals and modes it acquires (source 21 is its
// dissipation; the calculated sources, montages, coarse-stage scans and the
// LMC and FFT-analysis mappings have no name there); proclib names every
// source and mode it can open.
inline constexpr bool kNamesOnlyAcquiredSignals = kScanLib;
// The measurement line: scanlib writes "<mode>: <AFM mode> : <title>" for
// every item; proclib "<mode>:<AFM mode>:<title>", the mode alone for
// frequency sweeps and phase shifts, and marks threshold mappings.
inline constexpr bool kSpacedMeasurementLine = kScanLib;
// A length or current unit asked for an unknown power names the flag it was
// asked with in proclib's report.
inline constexpr bool kUnitReportsNameTheFlag = !kScanLib;
// scanlib picks a value's unit prefix and decimals by its magnitude (no
// decimals from 100 on); proclib by its signed value, one decimal at most
// from 10 on.
inline constexpr bool kUnitPrefixByMagnitude = kScanLib;

// Colour-table editor.
// proclib beeps before it refuses to store an edit with no complete channel.
inline constexpr bool kBeepsOnIncompleteColourEdit = !kScanLib;
// proclib tells its host when a colour-table edit ends.
inline constexpr bool kTellsHostOfEndedColourEdit = !kScanLib;
// A right-button click places each channel's selected level in scanlib, the
// level under the cursor in proclib.
inline constexpr bool kRightClickPlacesSelectedLevel = kScanLib;

// Charts and curves.
// proclib remembers the rectangle of the last curve or bars it plotted (its
// picks find the curve by it); scanlib keeps none.
inline constexpr bool kRecordsLastCurveRect = !kScanLib;
// proclib's single-colour setting draws a whole curve in its first colour;
// scanlib always draws forward segments in the second colour when asked to.
inline constexpr bool kHasSingleColourSetting = !kScanLib;
// proclib keeps the transform of a logarithmic plot, so that a screen
// position reads as the true value on that axis; scanlib reads positions on
// the linear transform only.
inline constexpr bool kReadsLogAxesInTrueValues = !kScanLib;
// scanlib draws the ticks at the ends of each decade of a logarithmic axis
// twice as long as the others.
inline constexpr bool kLongDecadeEndTicks = kScanLib;
// A bar's width on a logarithmic axis is cut to whole decades in proclib.
inline constexpr bool kLogBarWidthsInWholeDecades = !kScanLib;

// proclib's quiet option (a batch run) keeps the information panel shut and
// draws image frames in colour 16 without flushing; scanlib has no quiet run.
inline constexpr bool kHasQuietOption = !kScanLib;

// Spectrum plot.
// scanlib's spectrum display keeps the host's axes as they are (extremes
// only for the autoscaled axes, no decade scaling, a logarithmic axis
// dropped for a range that is not positive); proclib scales logarithmic
// axes by decades and restores the host's settings afterwards.
inline constexpr bool kSpectrumPlotKeepsHostAxes = kScanLib;
// scanlib's small frame stores (numbers 109 to 111) take a quarter-size
// spectrum plot.
inline constexpr bool kQuarterPlotsInSmallFrameStores = kScanLib;
// Which spectra are plotted as approach-and-retract pairs (the forward half
// in the second colour): scanlib asks the plotted spectrum; proclib asks the
// current item and also counts phase-shift sweeps.
inline constexpr bool kLapSpectraJudgedByCurrentItem = !kScanLib;

// proclib collects picked points for its operations; scanlib's picks are
// all tracked directly by the module that started them.
inline constexpr bool kCollectsPickPoints = !kScanLib;

// Display parameters.
// proclib's display record drives its image display (display size, render
// mode, shading divisor, factor, overlay texts, full-display option, a value
// kept for the host); scanlib keeps the display size as a value only and
// answers fixed values for the fields it does not use.
inline constexpr bool kDisplayRecordDrivesImageDisplay = !kScanLib;

}  // namespace vorlan::flavour
