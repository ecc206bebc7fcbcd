#include "proc/spectra/mapping_extraction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cancel_dialog.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/host_services.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/key_state.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/stm_data_files.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "display/selection_outline.h"
#include "platform/file_dialog.h"
#include "proc/imaging/particles.h"
#include "proc/spectra/mapping_display.h"
#include "proc/spectra/spectrum_processing.h"
#include "vorlan/file_checks.h"
#include "vorlan/proclib.h"

namespace {

constexpr i16 kPickAccepted = 1;
constexpr u8 kMarkColour = 22;
// The folder choice that changes the data folder alone (not the load or
// save folder).
constexpr i16 kDataFolderOnly = 3;
// The display's selector for an image with a set: the image, not the montage.
constexpr u32 kImageItself = 0;

struct Accumulator {
  bool open = false;
  std::vector<f64> sums;
  std::vector<f32> voltages;
  i32 nx = 0, ny = 0;
  u32 count = 0;
  bool mask = false;
  i16 shape = kRegionRectangle;
  i16 x[3] = {}, y[3] = {};
};

struct ExtractionState {
  Accumulator acc;
  wint_CITSExtractSpecParamType param{1, 1, 1, 1, 2};
  wint_ExtractSpectraToFilesType files{2};
  i16 window = 5;  // the derivative window the spectrum exports start with
  u32 keptId = 0;  // 0: none
  i16 pickX[3] = {}, pickY[3] = {};
  // The regions picked since the accumulator opened, as a spectrum's header
  // lists them: up to five, counted from 1, a point when its second entry
  // is 0 (0 ends the list).
  u8 selX[10] = {}, selY[10] = {};
  bool selInUse = false;
};
ExtractionState g;

void ClearSelectionLists() {
  std::memset(g.selX, 0, sizeof g.selX);
  std::memset(g.selY, 0, sizeof g.selY);
  g.selInUse = false;
}

void CloseAccumulator() {
  g.acc = Accumulator{};
  ClearSelectionLists();
}

// Lists a picked region (image pixels, ordered corners) for the spectrum's
// header; a sixth region, or one beyond the list's 1-byte coordinates, is
// not listed.
void ListRegion(i32 x1, i32 y1, i32 x2, i32 y2, bool point) {
  i32 k = 0;
  while (k < 5 && g.selX[2 * k] != 0) ++k;
  if (k == 5 || std::min({x1, y1, x2, y2}) < 0 || std::max({x1, y1, x2, y2}) > 254) return;
  g.selX[2 * k] = static_cast<u8>(x1 + 1);
  g.selY[2 * k] = static_cast<u8>(y1 + 1);
  if (!point) {
    g.selX[2 * k + 1] = static_cast<u8>(x2 + 1);
    g.selY[2 * k + 1] = static_cast<u8>(y2 + 1);
  }
  g.selInUse = true;
}

// Adds the values of the pixels [x0, x1] of row y of image i.
void AddRow(CITSHeaderType* set, i32 i, i32 y, i32 x0, i32 x1, std::vector<f64>& sums, u32* count) {
  const CITSImageRecordType* r = CITSRecord(set, i);
  const u16* v = GetCITSImagePtr(set, i, y);
  if (r->DataSource == src::kLogCurrent) {
    for (i32 x = x0; x <= x1; ++x) sums[i] += CITSData2Current(r, v[x]);
    *count += static_cast<u32>(x1 - x0 + 1);
    return;
  }
  u32 raw = 0;
  for (i32 x = x0; x <= x1; ++x) raw += v[x];
  const u32 n = static_cast<u32>(x1 - x0 + 1);
  sums[i] += static_cast<f64>(CITSData2Current(r, static_cast<u16>(raw / n))) * n;
  *count += n;
}

// A new spectrum item after the image: the voltages against the values.
ImageHeaderType* MakeMappingSpectrum(ImageHeaderType* image, const std::vector<f32>& x,
                                     const std::vector<f64>& y) {
  const i32 n = static_cast<i32>(x.size());
  ImageHeaderType* s = NewDataItem(image);
  if (s == nullptr) return nullptr;
  InitImageHeader(s, n, 1);
  s->specData = AllocateSpecMem(n);
  if (s->specData == nullptr) {
    FreeDataItem(s);
    return nullptr;
  }
  const CITSHeaderType* set = image->mappingSetData;
  const u32 code = CITSRecord(set, set->ImageCount - 1)->DataSource;
  s->nx = static_cast<i16>(n);
  s->ny = 1;
  s->scanSizeX = s->scanSizeY = 0;
  s->adcRawAtData0 = s->adcRawAtData65535 = 0;
  s->biasVoltage = image->biasVoltage;
  s->dataAtRaw0 = s->dataAtRaw65535 = 0;
  std::snprintf(s->path, sizeof s->path, "%s", "Software generated");
  s->kind = kKindCurve;
  s->source = AdcSource2Channel(code);
  s->adcSourceBit = code;
  s->spmType = image->spmType;
  s->afmMode = image->afmMode;
  s->mappingMode = image->mappingMode;
  s->mode = image->mappingMode;
  s->scanParamsValid = 1;
  s->setPoint = image->setPoint;
  std::memcpy(s->selX, g.selX, sizeof s->selX);
  std::memcpy(s->selY, g.selY, sizeof s->selY);
  for (i32 i = 0; i < n; ++i) {
    s->specData[i] = static_cast<f32>(y[i]);
    s->specData[n + i] = x[i];
  }
  return s;
}

// The pick arrays of the accumulator as an ordered rectangle.
void Ordered(const Accumulator& a, i32* x1, i32* y1, i32* x2, i32* y2) {
  *x1 = std::min(a.x[0], a.x[1]);
  *x2 = std::max(a.x[0], a.x[1]);
  *y1 = std::min(a.y[0], a.y[1]);
  *y2 = std::max(a.y[0], a.y[1]);
}

// The 7 x 7 cross of a single point.
void MarkPoint(i32 x, i32 y) {
  u16 dx = 0, dy = 0;
  ImageToDisplayCoords(static_cast<i16>(x), static_cast<i16>(y), &dx, &dy);
  const i32 px = DisplayState.areaLeft + dx, py = DisplayState.areaTop + dy;
  BeginFrameDrawing();
  for (i32 r = -3; r <= 3; ++r) {
    if (py + r < 0 || py + r > 511) continue;
    if (r == 0)
      FrameFillLine(kMarkColour, 7 - std::max(0, 3 - px), std::max(0, px - 3), py);
    else
      FramePutPixel(kMarkColour, 0, px, py + r);
  }
  if (EndFrameDrawing() == 0) FrameUpdateRect(px - 3, py - 3, px + 3, py + 3);
}

// With the mask in force, the particles of the bilevel image that the
// rectangle touches take part: each is relabelled 1 by the particle seed
// fill, and the rectangle becomes the box around them. False when it
// touches none.
bool GrowToParticles(ImageHeaderType* im, i32* x1, i32* y1, i32* x2, i32* y2) {
  i32 bx0 = im->nx, by0 = im->ny, bx1 = -1, by1 = -1;
  for (i32 y = *y1; y <= *y2; ++y)
    for (i32 x = *x1; x <= *x2; ++x) {
      if (im->pixelData[static_cast<i64>(y) * im->nx + x] != 65535) continue;
      i32 px0 = x, px1 = x, py0 = y, py1 = y;
      FillParticle(im, x, y, GetConnectivity(), 1, &px0, &px1, &py0, &py1);
      bx0 = std::min(bx0, px0);
      bx1 = std::max(bx1, px1);
      by0 = std::min(by0, py0);
      by1 = std::max(by1, py1);
    }
  if (bx1 < bx0 || by1 < by0) return false;
  *x1 = bx0;
  *x2 = bx1;
  *y1 = by0;
  *y2 = by1;
  return true;
}

// Marks a pixel that takes part under the mask in the display.
void MarkTakingPart(i32 x, i32 y) {
  u16 dx = 0, dy = 0;
  ImageToDisplayCoords(static_cast<i16>(x), static_cast<i16>(y), &dx, &dy);
  FramePutPixel(kMarkColour, 0, DisplayState.areaLeft + dx, DisplayState.areaTop + dy);
}

// Adds the pixels of row y between x0 and x1 that take part: all of them
// without the mask, those of value 1 with it; runs of taking-part pixels
// are added together, so a row is averaged over its taking-part pixels.
void AddMaskedRow(const ImageHeaderType* im, bool mask, bool mark, CITSHeaderType* set, i32 i,
                  i32 y, i32 x0, i32 x1, std::vector<f64>& sums, u32* count) {
  if (!mask) {
    AddRow(set, i, y, x0, x1, sums, count);
    return;
  }
  const u16* row = im->pixelData + static_cast<i64>(y) * im->nx;
  const CITSImageRecordType* r = CITSRecord(set, i);
  const u16* v = GetCITSImagePtr(set, i, y);
  u32 raw = 0, n = 0;
  for (i32 x = x0; x <= x1; ++x) {
    if (row[x] != 1) continue;
    if (mark) MarkTakingPart(x, y);
    if (r->DataSource == src::kLogCurrent) {
      sums[i] += CITSData2Current(r, v[x]);
      ++*count;
    } else {
      raw += v[x];
      ++n;
    }
  }
  // A row without taking-part pixels adds nothing (its mean is undefined).
  if (n == 0) return;
  sums[i] += static_cast<f64>(CITSData2Current(r, static_cast<u16>(raw / n))) * n;
  *count += n;
}

void AddRegion(ImageHeaderType* im) {
  Accumulator& a = g.acc;
  CITSHeaderType* set = im->mappingSetData;
  i32 x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Ordered(a, &x1, &y1, &x2, &y2);
  x1 = std::clamp(x1, 0, a.nx - 1);
  x2 = std::clamp(x2, 0, a.nx - 1);
  y1 = std::clamp(y1, 0, a.ny - 1);
  y2 = std::clamp(y2, 0, a.ny - 1);
  // The mask reads the image's own pixels: a set whose size is not the
  // image's cannot be masked by it.
  const bool mask = a.mask && im->nx == a.nx && im->ny == a.ny;
  if (mask && !GrowToParticles(im, &x1, &y1, &x2, &y2)) return;
  if (a.shape == kRegionCircle)
    ListRegion(a.x[0], a.y[0], a.x[1], a.y[1], false);
  else
    ListRegion(x1, y1, x2, y2, x1 == x2 && y1 == y2);
  WaitEscReleased();
  if (mask) BeginFrameDrawing();
  const i32 images = std::min<i32>(set->ImageCount, static_cast<i32>(a.sums.size()));
  for (i32 i = 0; i < images && !IsEscPressed(); ++i) {
    HostShowProgress("Processing - Please wait", i * 100 / images);
    const bool mark = mask && i == 0;
    if (a.shape == kRegionCircle) {
      const i32 cx = a.x[0], cy = a.y[0];
      const f64 radius = std::hypot(a.x[0] - a.x[1], a.y[0] - a.y[1]);
      const i32 r = static_cast<i32>(radius);
      for (i32 y = std::max(cy - r, 0); y <= std::min(cy + r, a.ny - 1); ++y)
        for (i32 x = std::max(cx - r, 0); x <= std::min(cx + r, a.nx - 1); ++x)
          if (std::hypot(x - cx, y - cy) <= radius)
            AddMaskedRow(im, mask, mark, set, i, y, x, x, a.sums, &a.count);
    } else if (a.shape == kRegionRectangle) {
      for (i32 y = y1; y <= y2; ++y)
        AddMaskedRow(im, mask, mark, set, i, y, x1, x2, a.sums, &a.count);
    }
  }
  if (mask) {
    if (EndFrameDrawing() == 0) FrameUpdateRect(0, 0, 511, 511);
    const std::size_t n = static_cast<std::size_t>(im->nx) * im->ny;
    for (std::size_t k = 0; k < n; ++k)
      if (im->pixelData[k] != 0) im->pixelData[k] = 65535;
  }
  if (!mask && a.shape == kRegionRectangle && x1 == x2 && y1 == y2) MarkPoint(x1, y1);
  HostCloseProgress();
}

void Finish(ImageHeaderType* im) {
  Accumulator& a = g.acc;
  const i32 images = static_cast<i32>(a.sums.size());
  if (a.count == 0 || images == 0) return;
  const u32 per_image = a.count / static_cast<u32>(images);
  if (per_image == 0) return;
  std::vector<f64> y(a.sums.size());
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = a.sums[i] / per_image;
  ImageHeaderType* s = MakeMappingSpectrum(im, a.voltages, y);
  if (s == nullptr) return;
  // The spectrum keeps the regions it was made from.
  if (g.selInUse) ClearSelectionLists();
  const u32 after = g.param.after;
  if (after == 1) {
    SetCurrentData(s);
    ShowSpectrum(s);
  } else if (after >= 2 && after <= 5) {
    SetCurrentData(s);
    const i16 order = after == 2 || after == 4 ? 1 : 2;
    const i16 normalise = after >= 4 ? 1 : 0;
    if (DiffSpec(order, normalise, g.window, 1) == 1) {
      ImageHeaderType* d = GetCurrentData();
      EraseCurrentData(s);
      s = d;
      SetCurrentData(s);
    }
  } else {
    ReportError(kInternalError, "DoCITSExtractI_V %d", static_cast<int>(g.param.mask));
    EraseCurrentData(s);
    SetCurrentData(im);
    return;
  }
  if (AskYesNo("Keep spectrum ?  ", true, false))
    g.keptId = s->itemId;
  else
    EraseCurrentData(s);
  SetCurrentData(im);
}

i16 ExtractionPicked(i16 buttons) {
  if (buttons & kPickAbort) {
    DoCITSExtractI_V(kPickAbort, 0, 0);
    return 1;
  }
  if ((buttons & kPickAccepted) == 0) return 0;
  DoCITSExtractI_V(buttons, 0, 0);
  RestartPointCollection();
  return 0;
}

i16 SpectraToFilesPicked(i16 buttons) {
  if ((buttons & kPickAccepted) == 0) return 1;
  if (!CheckDistinctPoints(g.pickX, g.pickY, 2, true)) return 1;
  const u16 shown = DisplayState.imageShown;
  DisplayState.imageShown = 0;
  // File mode 2 is a rectangle; not an acquisition mode.
  CITSExtAllSPS2File(g.pickX[0], g.pickY[0], g.pickX[1], g.pickY[1],
                     g.files.mode == 2);  // not an acquisition mode
  DisplayState.imageShown = shown;
  return 1;
}

// The base of the file names from the chosen path: without its extension
// and a trailing dot.
std::string BaseName(const std::string& path) {
  std::string base = path;
  const std::size_t slash = base.find_last_of("\\/");
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
  if (!base.empty() && base.back() == '.') base.pop_back();
  return base;
}

}  // namespace

bool ImageIsBilevel(const ImageHeaderType* im) {
  // As the particle analysis decides it.
  return im != nullptr && CheckHeaderIsImageType(im) && im->pixelData != nullptr &&
         IsBilevelImage(im, false);
}

wint_CITSExtractSpecParamType& CITSExtractSpecParam() { return g.param; }
wint_ExtractSpectraToFilesType& ExtractSpectraToFilesParam() { return g.files; }

ImageHeaderType* KeptCITSSpectrum() {
  return g.keptId != 0 ? GetDataItemFromId(g.keptId) : nullptr;
}
void ForgetKeptCITSSpectrum() { g.keptId = 0; }

void CITSExtractSelect(i16 shape) {
  DisplayCurrentData();
  ImageHeaderType* im = CurrentMappingImage(false);
  if (im == nullptr) return;
  // The image itself, not the montage of its set: the picks are its pixels.
  DisplayCurrentImage(kImageItself);
  CancelOpenPick();
  if (DoCITSExtractI_V(1, 0, 1) == 0) return;
  g.acc.shape = shape;
  SelectImagePoints(kPickCITSExtractSelect, 2, g.acc.x, g.acc.y, shape, 0, 0, 0, 0, 0, 0,
                    kPickHostCode);
}

i16 DoCITSExtractI_V(i16 buttons, i16 state, i16 phase) {
  ImageHeaderType* im = CurrentMappingImage(false);
  if (im == nullptr) {
    CloseAccumulator();
    return 0;
  }
  CITSHeaderType* set = im->mappingSetData;
  Accumulator& a = g.acc;
  if (phase == 1) {
    if (a.open) {
      ReportError(kInternalError, "%s", "DoCITSExtractI_V initialised already");
      return 0;
    }
    a = Accumulator{};
    // The particles of a bilevel image select the pixels.
    a.mask = g.param.mask == 2 && ImageIsBilevel(im);
    a.sums.assign(static_cast<std::size_t>(std::max<i16>(set->ImageCount, 0)), 0.0);
    for (i32 i = 0; i < set->ImageCount; ++i) a.voltages.push_back(CITSRecord(set, i)->Voltage);
    a.nx = set->SizeX;
    a.ny = set->SizeY;
    a.open = true;
    ClearSelectionLists();
    return 1;
  }
  if (!a.open) return 0;
  // A set changed under the pick cannot take the sums.
  if (set->ImageCount != static_cast<i32>(a.sums.size()) || set->SizeX != a.nx) {
    CloseAccumulator();
    return 0;
  }
  if (state == 2 && (buttons & kPickAbort)) {
    a.x[1] = a.x[0];
    a.y[1] = a.y[0];
    AddRegion(im);
  } else if (!(buttons & kPickAbort)) {
    AddRegion(im);
    return 1;
  }
  Finish(im);
  CloseAccumulator();
  SetCurrentData(im);
  return 0;
}

ImageHeaderType* ExtractCITSSpectrum(i32 x, i32 y, i16 derivative) {
  ImageHeaderType* im = CurrentMappingImage(false);
  if (im == nullptr) return nullptr;
  CITSHeaderType* set = im->mappingSetData;
  if (x < 0 || y < 0 || x >= set->SizeX || y >= set->SizeY || set->ImageCount < 1) {
    ReportError(kInternalError, "ExtractCITSSpectrum %d %d", static_cast<int>(x),
                static_cast<int>(y));
    return nullptr;
  }
  std::vector<f64> sums(static_cast<std::size_t>(set->ImageCount), 0.0);
  std::vector<f32> voltages;
  u32 count = 0;
  for (i32 i = 0; i < set->ImageCount; ++i) {
    voltages.push_back(CITSRecord(set, i)->Voltage);
    AddRow(set, i, y, x, x, sums, &count);
  }
  ImageHeaderType* s = MakeMappingSpectrum(im, voltages, sums);
  if (g.selInUse) ClearSelectionLists();
  if (s == nullptr || derivative == 0) return s;
  SetCurrentData(s);
  ImageHeaderType* d = nullptr;
  if (DiffSpec(2, 0, g.window, 0) == 1) d = s->next;
  EraseCurrentData(s);
  SetCurrentData(im);
  return d;
}

void CITSExtAllSPS2File(i32 x1, i32 y1, i32 x2, i32 y2, bool rectangle) {
  ImageHeaderType* im = CurrentMappingImage(false);
  if (im == nullptr) return;
  const i32 nx = im->nx, ny = im->ny;
  const auto inside = [&](i32 x, i32 y) { return x >= 0 && y >= 0 && x < nx && y < ny; };
  const CITSHeaderType* set = im->mappingSetData;
  if (!inside(x1, y1) || !inside(x2, y2) || nx > set->SizeX || ny > set->SizeY) {
    ReportError(kInternalError, "CITSExtAllSPS2File %d %d %d %d", static_cast<int>(x1),
                static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
    return;
  }
  const i32 n = rectangle ? (std::abs(x2 - x1) + 1) * (std::abs(y2 - y1) + 1)
                          : std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1;
  char text[96];
  std::snprintf(text, sizeof text, "%d spectra will be saved to disk.\n\nContinue?", n);
  if (!AskOkCancel(text, true, true)) return;
  vorlan::platform::FileOpenRequest request;
  request.title = "Extract Spectra to Files";
  request.filter = "Spectrum(*.spc)|*.spc|XY Data(*.dat)|*.dat||";
  const std::string path(im->path, strnlen(im->path, sizeof im->path));
  const std::size_t slash = path.find_last_of("\\/");
  request.initialFolder = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  request.initialName = name.size() >= 4 ? name.substr(0, name.size() - 4) : "";
  std::string chosen;
  int filter = 1;
  if (!vorlan::platform::GetFileDialogs().ChooseFileToSave(request, &chosen, &filter)) return;
  // A path the person cannot write to ends it here, before any spectrum; a
  // writable one's folder becomes the data folder.
  if (dl_CanOpenFile(chosen.c_str(), 0) == 0) return;
  const std::size_t chosen_slash = chosen.find_last_of("\\/");
  if (chosen_slash != std::string::npos)
    dl_SetDataDirectoryName(chosen.substr(0, chosen_slash).c_str(), nullptr, kDataFolderOnly,
                            false);
  const std::string base = BaseName(chosen);
  const bool xy = filter == 2;
  (void)OpenCancelDialog("Extracting spectra");
  // Each spectrum goes through the normal saver: an existing file is only
  // replaced when the person agrees, and a failure ends the run.
  const auto save = [&](i32 x, i32 y) {
    ImageHeaderType* s = ExtractCITSSpectrum(x, y, 0);
    if (s == nullptr) return false;
    SetCurrentData(s);
    char file[600];
    bool saved = true;
    if (xy) {
      std::snprintf(file, sizeof file, "%s_X%03dY%03d.DAT", base.c_str(), x, y);
      saved = SaveSTMData(kSaveSpectrumText, file, true) == 0;
      std::snprintf(file, sizeof file, "%s_X%03dY%03d.HDR", base.c_str(), x, y);
      saved = saved && SaveSTMData(kSaveAsciiHeader, file, true) == 0;
    } else {
      std::snprintf(file, sizeof file, "%s_X%03dY%03d.SPC", base.c_str(), x, y);
      saved = SaveSTMData(kSaveSpectrumFile, file, true) == 0;
    }
    EraseCurrentData(s);
    SetCurrentData(im);
    return saved;
  };
  if (!rectangle) {
    for (i32 k = 0; k < n && IsCancelPressed(); ++k) {
      const i32 x = x1 + (x2 - x1) * k / std::max(n - 1, 1);
      const i32 y = y1 + (y2 - y1) * k / std::max(n - 1, 1);
      std::snprintf(text, sizeof text, "Point(%03d,%03d). %3d/03%d", x + 1, y + 1, k + 1, n);
      SetCancelDialogText(text);
      PumpCancelDialog(1);
      if (!save(x, y)) break;
    }
  } else {
    const i32 xa = std::min(x1, x2), xb = std::max(x1, x2);
    const i32 ya = std::min(y1, y2), yb = std::max(y1, y2);
    bool going = true;
    for (i32 y = ya; y <= yb && going; ++y)
      for (i32 x = xa; x <= xb && going; ++x) {
        std::snprintf(text, sizeof text, "Point (%03d/%d, %03d/%d)", x - xa, xb - xa, y - ya,
                      yb - ya);
        SetCancelDialogText(text);
        PumpCancelDialog(1);
        going = IsCancelPressed() && save(x, y);
      }
  }
  CloseCancelDialog();
  DisplayCurrentData();
}

void ExtractSpectraToFiles() {
  ImageHeaderType* im = CurrentMappingImage(false);
  if (im == nullptr) return;
  const u32 mode = g.files.mode;
  if (mode == 4) {
    CITSExtAllSPS2File(0, 0, im->nx - 1, im->ny - 1, true);
    return;
  }
  if (mode != 1 && mode != 2) return;
  if (!DisplayState.imageShown) DisplayCurrentImage(kImageItself);
  SelectImagePoints(kPickExtractSpectra, 2, g.pickX, g.pickY,
                    mode == 1 ? kRegionLine : kRegionRectangle, 0, 0, 0, 0, 0, 0, kPickHostCode);
}

void InstallMappingExtractionPicks() {
  if (!RegisterPickOperation(kPickCITSExtractSelect, &ExtractionPicked) ||
      !RegisterPickOperation(kPickExtractSpectra, &SpectraToFilesPicked))
    ReportError(kInternalError, "%s", "InstallMappingExtractionPicks");
}

void ResetMappingExtraction() { g = ExtractionState{}; }
