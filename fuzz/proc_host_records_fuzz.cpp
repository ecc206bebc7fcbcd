// Records proclib's host hands over by pointer: the parameter, cantilever,
// calibration, lateral-modulation and background-subtraction records, the
// spectrum smoothing, derivative and plot records, the user kernels, the
// colour dialog's record, the item dialog's list (its numbers; the texts are
// the host's string objects, which the host keeps valid) under each kind of
// dialog over a few items, the multi-spectra display's parameters, the FFT
// window's parameters, an item dropped from another window (its header,
// then its data entries, each as long as the buffer the host really holds),
// the profile record's settings block handed back by each profile dialog,
// the particle dialog's and particle statistics' records (their
// numbers; the texts stay the host's), the mesh class's parameters as its
// dialog hands them back before the mesh ends, the 3-D view record (the
// image ids and the settings block; its texts and data pointers are the
// library's to fill), the elastic-modulus parameters over a force-curve
// mapping image with the stages run after them, and the measurement
// dialog's parameters (their numbers; the marker array is the host's) with
// a redraw and the table export after them, the mapping display,
// spectrum extraction and spectra-to-files records over a current mapping
// image, and the display dialog's and report dialog's display records.
// The first byte chooses the record, the rest fills it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "fuzz/drop_support.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/proc_start.h"
#include "proc/imaging/fft_mask.h"
#include "proc/interface/analysis_state.h"
#include "proc/interface/elastic_modulus_state.h"
#include "proc/interface/library_records.h"
#include "proc/interface/measure_internal.h"
#include "vorlan/display_param.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_colour.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_elastic_modulus.h"
#include "vorlan/proclib_fft.h"
#include "vorlan/proclib_filters.h"
#include "vorlan/proclib_levelling.h"
#include "vorlan/proclib_mapping.h"
#include "vorlan/proclib_measure.h"
#include "vorlan/proclib_mesh.h"
#include "vorlan/proclib_multi_spec.h"
#include "vorlan/proclib_particles.h"
#include "vorlan/proclib_plot.h"
#include "vorlan/proclib_profiles.h"
#include "vorlan/proclib_report.h"
#include "vorlan/proclib_select_items.h"
#include "vorlan/proclib_spectra.h"
#include "vorlan/proclib_view3d.h"

namespace {

using vorlan::fuzz::FillRecord;

// The record as the host fills it, handed in and read back.
template <typename Record, typename Set, typename Get>
void SetAndGet(Set set, Get get, const std::uint8_t* data, std::size_t size) {
  auto record = FillRecord<Record>(data, size);
  set(record.get());
  get(record.get());
}

// A kernel of 9 or 25 values for the kind the first byte names.
template <std::size_t N, typename Set, typename Get>
void Kernel(Set set, Get get, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::uint16_t kind = data[0] % 9;
  std::int16_t values[N] = {};
  std::memcpy(values, data + 1, std::min(size - 1, sizeof values));
  set(kind, values);
  get(kind, values);
}

// Two spectra, one with a turning ramp, and an image, the current one.
void MakeItems() {
  for (int k = 0; k < 2; ++k) {
    ImageHeaderType* sp = NewDataItem(GetLastDataItem());
    InitImageHeader(sp, 16, 1);
    sp->kind = kKindCurve;
    sp->specData = AllocateSpecMem(16);
    for (int i = 0; i < 16; ++i) {
      sp->specData[16 + i] = static_cast<float>(k == 0 ? i : 8 - std::abs(i - 8));
      sp->specData[i] = static_cast<float>(i * i);
    }
  }
  ImageHeaderType* im = NewDataItem(GetLastDataItem());
  InitImageHeader(im, 8, 8);
  im->kind = kKindImage;
  im->scanParamsValid = 1;
  im->dataAtRaw65535 = 10.0f;
  if (AllocImageData(im)) std::memset(im->pixelData, 0x55, 8 * 8 * 2);
  SetCurrentData(im);
}

// The item dialog: the first byte the dialog's kind and the button, the
// rest the list's numbers as the host fills them (its texts left empty).
void SelectItems(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const unsigned kind = data[0] & 3, button = (data[0] >> 2) % 6, reset = data[0] >> 7;
  ++data;
  --size;
  MakeItems();
  ItemSelectionRequest = {static_cast<std::int32_t>(kind) + 1, -1};
  auto record = std::make_unique<wint_SelectItemCol>();
  const std::size_t numbers = offsetof(wint_SelectItemCol, colour);
  std::memcpy(&record->count, data, std::min<std::size_t>(size, 4));
  if (size > 4)
    std::memcpy(reinterpret_cast<std::uint8_t*>(record.get()) + numbers, data + 4,
                std::min(size - 4, sizeof(wint_SelectItemCol) - numbers));
  switch (button) {
    case 0: dl_GetSelectItemCol(record.get(), static_cast<int>(reset), 1); break;
    case 1: dl_GetSelectItemCol(record.get(), 0, 0); break;
    case 2: dl_pb_SelectItemCol_Add(record.get()); break;
    case 3: dl_pb_SelectItemCol_Remove(record.get()); break;
    case 4: dl_pb_SelectItemCol_Pickup(record.get()); break;
    default: dl_SetSelectItemCol(record.get()); break;
  }
  // The list the library keeps refers to no item past this run.
  SelectItemStore = wint_SelectItemCol{};
  ItemSelectionRequest = {-1, -1};
}

// The multi-spectra display's parameters as the host's dialog hands them
// back, over the items of MakeItems: the record's numbers from the input,
// then up to eight items whose numbers the input fills (their texts empty),
// a count that may not fit them, a plot, the marker readouts.
void MultiSpecRecord(const std::uint8_t* data, std::size_t size) {
  MakeItems();
  CMultiSpecDisp* display = dl_GetMultiSpecDisp();
  display->Initialise(-1, -1, -1);
  wint_MultiSpecParamType record{};
  const std::size_t numbers = offsetof(wint_MultiSpecParamType, allocatedItems);
  const std::size_t head = std::min(size, numbers);
  std::memcpy(&record, data, head);
  data += head;
  size -= head;
  std::vector<std::int32_t> ids{-1};  // an id no item has, then the items'
  for (const ImageHeaderType* h = GetDataListHead(); h != nullptr; h = h->next)
    ids.push_back(static_cast<std::int32_t>(h->itemId));
  const int length = size > 0 ? data[0] % 9 : 0;
  std::vector<MultiSpecParam_ItemType> items(static_cast<std::size_t>(length));
  for (MultiSpecParam_ItemType& item : items) {
    struct Numbers {
      std::int32_t id;
      std::int16_t part, matches, selected;
      std::uint32_t colour;
      double shifts[4];
    } n{};
    const std::size_t take = std::min(size, sizeof n);
    std::memcpy(&n, data, take);
    data += take;
    size -= take;
    item.id = ids[static_cast<std::uint32_t>(n.id) % ids.size()];
    item.sweepPart = n.part, item.matches = n.matches, item.selected = n.selected;
    item.colour = n.colour;
    item.shiftX = n.shifts[0], item.shiftY = n.shifts[1];
    item.gainX = n.shifts[2], item.gainY = n.shifts[3];
  }
  record.allocatedItems = length;
  record.items = items.empty() ? nullptr : items.data();
  display->CopyParams2DLLAndAllocateMemAndPlot(&record);
  display->MultiPlot(-1);
  display->UpdateLineMarkerData();
  display->Finish(false);
  delete[] display->keptItems;
  display->keptItems = nullptr;
  display->keptCount = 0;
}

// The FFT window's parameters on a 16 x 16 FFT item with a mask: the record
// set and read back, then a ring added as it says and the mask applied.
// The report dialog's display settings over an image that holds a mapping
// set, so the mapping part is taken too.
void ReportDisplay(const std::uint8_t* data, std::size_t size) {
  MakeItems();
  ImageHeaderType* im = GetCurrentData();
  if (im != nullptr) SetMappingSet(im, AllocateCITSDataSet(3, 8, 8));
  SetAndGet<wint_ReportDisplayParam>(dl_SetReportDisplayParam, dl_GetReportDisplayParam, data,
                                     size);
}

void FftWindow(const std::uint8_t* data, std::size_t size) {
  ImageHeaderType* im = NewDataItem(nullptr);
  if (im == nullptr) return;
  InitImageHeader(im, 16, 16);
  im->kind = kKindImage;
  im->scanSizeX = im->scanSizeY = 100.0f;
  SetCurrentData(im);
  if (!AllocImageData(im)) return;
  for (int i = 0; i < 16 * 16; ++i) im->pixelData[i] = static_cast<u16>(i * 97);
  dl_ForwardFFT();
  dl_pb_FFTWin_New();
  auto record = FillRecord<wint_FFTWinParamType>(data, size);
  dl_SetFFTWinParam(record.get());
  dl_GetFFTWinParam(record.get());
  dl_pb_FFTWin_Add();
  dl_pb_FFTWin_Apply();
  FreeMaskMem();
  ResetFFTWinParam();
}

// The next bytes of the input over `numbers` bytes of a record that hold no
// text.
void FillNumbers(void* field, std::size_t numbers, const std::uint8_t*& data, std::size_t& size) {
  const std::size_t take = std::min(size, numbers);
  std::memcpy(field, data, take);
  data += take;
  size -= take;
}

// A 32 x 16 topography with a few plateaus, the current item.
ImageHeaderType* ProfileImageItem() {
  ImageHeaderType* im = NewDataItem(GetLastDataItem());
  if (im == nullptr) return nullptr;
  InitImageHeader(im, 32, 16);
  im->kind = kKindImage;
  im->scanParamsValid = 1;
  im->source = 1;
  im->scanSizeX = 320.0f;
  im->scanSizeY = 160.0f;
  im->dataAtRaw65535 = 10.0f;
  for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(i);
  if (!AllocImageData(im)) return nullptr;
  for (int i = 0; i < 32 * 16; ++i) im->pixelData[i] = static_cast<u16>((i % 7) * 9000);
  SetCurrentData(im);
  return im;
}

// A profile dialog: the first byte the kind and the marker pair, then the
// settings block as the host hands it back (the image's header block first,
// then the record's), opened, set and computed again.
void Profile(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const unsigned kind = data[0] & 3, pair = (data[0] >> 2) & 3, end = (data[0] >> 4) & 1;
  ++data;
  --size;
  ImageHeaderType* im = ProfileImageItem();
  if (im == nullptr) return;
  auto record = std::make_unique<wint_ProfileType>();
  const std::size_t header = std::min<std::size_t>(size, kProfileSettingsBytes);
  std::memcpy(im->profileSettings, data, header);
  data += header;
  size -= header;
  using Get = std::int32_t (*)(wint_ProfileType*, std::int16_t);
  using Set = void (*)(wint_ProfileType*);
  const Get gets[] = {dl_GetSingleProfile, dl_GetMultiProfile, dl_GetExtraProfile,
                      dl_GetRoughnessProfile};
  const Set sets[] = {dl_SetSingleProfile, dl_SetMultiProfile, dl_SetExtraProfile,
                      dl_SetRoughnessProfile};
  gets[kind](record.get(), 1);
  FillNumbers(&record->settings, kProfileSettingsBytes, data, size);
  std::int16_t marker = 0;
  std::memcpy(&marker, data, std::min<std::size_t>(size, 2));
  dl_SetMarkerNx(static_cast<std::int16_t>(pair), static_cast<std::int16_t>(end), marker);
  sets[kind](record.get());
  gets[kind](record.get(), 0);
  gets[(kind + 1) & 3](record.get(), 1);
  ResetProfileDialogs();
}

// The particle dialogs: the dialog's record, then the statistics record, as
// the host hands them back over a small image of particles.
void Particles(const std::uint8_t* data, std::size_t size) {
  if (ProfileImageItem() == nullptr) return;
  auto param = std::make_unique<wint_ParticleParamType>();
  param->initialise = 1;
  dl_GetParticleParam(param.get());
  FillNumbers(param.get(), offsetof(wint_ParticleParamType, title), data, size);
  dl_SetParticleParam(param.get());
  dl_GetParticleParam(param.get());
  auto stts = std::make_unique<wint_ParticleSttsParamType>();
  dl_GetParticleSttsParam(stts.get(), 1, 0);
  FillNumbers(stts.get(), offsetof(wint_ParticleSttsParamType, meanArea), data, size);
  FillNumbers(&stts->rect,
              sizeof(wint_ParticleSttsParamType) - offsetof(wint_ParticleSttsParamType, rect), data,
              size);
  dl_SetParticleSttsParam(stts.get());
  HostString columns[5];
  dl_ParticleSttsGetDesc(stts->selectedRow, columns);
  dl_pb_DisplayParticleHist();
  dl_ErodeBilevelImage();
  dl_GetParticleSttsParam(stts.get(), 0, 0);
  dl_GetParticleSttsParam(stts.get(), 0, 1);
  ParticleParam = wint_ParticleParamType{};
  ParticleSttsParam = wint_ParticleSttsParamType{};
  ResetParticleAnalysis();
}

// The mesh dialog's record over the image of MakeItems, then the end of
// the mesh: its kind and corners decide the operation that runs.
void Mesh(const std::uint8_t* data, std::size_t size) {
  MakeItems();
  auto record = FillRecord<wint_MeshParamType>(data, size);
  CMesh* mesh = dl_GetMeshClass(static_cast<MeshHandleType>(record->kind));
  mesh->CopyMeshParamFromDlg(record.get());
  mesh->MeshFinish(false);
  mesh->MeshInitialise(record.get());
  *mesh = CMesh();
}

// The 3-D view record as the host hands it back: an image id (one of the
// items or any number), a texture id, the settings block; the window is
// stored, refreshed, closed and opened.
void View3D(const std::uint8_t* data, std::size_t size) {
  MakeItems();
  std::vector<std::int32_t> ids;
  for (const ImageHeaderType* h = GetDataListHead(); h != nullptr; h = h->next)
    ids.push_back(static_cast<std::int32_t>(h->itemId));
  auto record = std::make_unique<C3DParam>();
  std::int32_t numbers[2] = {};
  std::memcpy(numbers, data, std::min(size, sizeof numbers));
  const std::size_t used = std::min(size, sizeof numbers);
  data += used;
  size -= used;
  const auto id = [&](std::int32_t n) {
    return n >= 0 ? n : ids[std::size_t(-(n + 1)) % ids.size()];
  };
  record->itemId = id(numbers[0]);
  record->textureItemId = id(numbers[1]);
  std::memcpy(record->settings, data, std::min(size, sizeof record->settings));
  (void)dl_Set3DParam(record.get());
  (void)dl_Get3DParam(record.get(), 0, 0);
  (void)dl_Get3DParam(record.get(), 0, 1);
  (void)dl_Get3DParam(record.get(), 1, 0);
}

// The elastic-modulus record over a current 2 x 2 force-curve mapping image
// (one ramp down and up, 120 positions), then every stage in order.
void ElasticModulus(const std::uint8_t* data, std::size_t size) {
  ImageHeaderType* im = NewDataItem(GetLastDataItem());
  if (im == nullptr) return;
  InitImageHeader(im, 2, 2);
  im->kind = kKindImage;
  if (!AllocImageData(im)) return;
  CITSHeaderType* set = AllocateCITSDataSet(120, 2, 2);
  if (set == nullptr) return;
  for (int i = 0; i < 120; ++i) {
    CITSRecord(set, i)->Voltage = static_cast<float>(std::abs(i - 60));
    CITSRecord(set, i)->DataMax = 1.0f;
    for (int p = 0; p < 4; ++p) GetCITSImagePtr(set, i, 0)[p] = static_cast<std::uint16_t>(i * 97);
  }
  SetMappingSet(im, set);
  SetCurrentData(im);
  SetAndGet<wint_ElasticModulusType>(dl_SetElasticModulusParam, dl_GetElasticModulusParam, data,
                                     size);
  // The reference curve: the same ramp, its deflection from the input's
  // bytes after the record.
  ImageHeaderType* sp = NewDataItem(GetLastDataItem());
  if (sp == nullptr) return;
  InitImageHeader(sp, 120, 1);
  sp->kind = kKindCurve;
  sp->specData = AllocateSpecMem(120);
  if (sp->specData == nullptr) return;
  for (std::size_t i = 0; i < 120; ++i) {
    const std::size_t at = sizeof(wint_ElasticModulusType) + i;
    sp->specData[i] = at < size ? static_cast<float>(data[at]) : 0.0f;
    sp->specData[120 + i] = static_cast<float>(std::abs(static_cast<int>(i) - 60));
  }
  TheContactCalculator().selectedCurve = static_cast<std::int32_t>(sp->itemId);
  SetCurrentData(im);
  (void)dl_ElasticModulus_Calculate();
  (void)dl_ElasticModulus_Apply1();
  (void)dl_ElasticModulus_Apply2();
  (void)dl_ElasticModulus_Apply3();
  dl_ElasticModulus_CloseDlg();
  ResetElasticModulus();
}

// The measurement record over the image of MakeItems: the numbers from the
// input, no markers.
void MeasureRecord(const std::uint8_t* data, std::size_t size) {
  MakeItems();
  CMeasure& m = *dl_GetMeasureClass();
  if (m.MeasureInitialise(false, 0) != 0) return;
  auto record = FillRecord<wint_MeasureParamType>(data, size);
  record->markers = nullptr;
  record->average = nullptr;
  m.CopyMeasureParamFromDlg(record.get());
  m.CopyMeasureParamToDlg(record.get());
  (void)m.ExportToTXT(vorlan::fuzz::Env().Write("measure.txt", nullptr, 0).c_str());
  m.MeasureFinish();
  ResetMeasure();
}

// The mapping records over a current 4 x 4 image with a set of 8 planes:
// the display record, the extraction record and the spectra-to-files
// record, each taken in and given back.
void MappingRecords(const std::uint8_t* data, std::size_t size) {
  ImageHeaderType* im = NewDataItem(GetLastDataItem());
  if (im == nullptr) return;
  InitImageHeader(im, 4, 4);
  im->kind = kKindImage;
  if (!AllocImageData(im)) return;
  CITSHeaderType* set = AllocateCITSDataSet(8, 4, 4);
  if (set == nullptr) return;
  for (int i = 0; i < 8; ++i) {
    CITSRecord(set, i)->Voltage = 0.1f * static_cast<float>(i);
    CITSRecord(set, i)->DataMax = 1.0f;
  }
  SetMappingSet(im, set);
  SetCurrentData(im);
  if (size == 0) return;
  const unsigned which = data[0] % 3;
  ++data;
  --size;
  if (which == 0)
    SetAndGet<wint_CITSDispParamType>(dl_SetCITSDispParam, dl_GetCITSDispParam, data, size);
  else if (which == 1)
    SetAndGet<wint_CITSExtractSpecParamType>(dl_SetCITSExtractSpecParam, dl_GetCITSExtractSpecParam,
                                             data, size);
  else
    SetAndGet<wint_ExtractSpectraToFilesType>(dl_SetExtractSpectraToFilesParam,
                                              dl_GetExtractSpectraToFilesParam, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& env = vorlan::fuzz::StartedEnv();
  if (size == 0) return 0;
  const unsigned which = data[0] % 24;
  ++data;
  --size;
  switch (which) {
    case 0: SetAndGet<wint_ParamParamType>(dl_SetParamParam, dl_GetParamParam, data, size); break;
    case 1:
      SetAndGet<wint_CantileverParamType>(dl_SetCantiParam, dl_GetCantiParam, data, size);
      break;
    case 2: SetAndGet<wint_SPMCalType>(dl_SetSPMCalParam, dl_GetSPMCalParam, data, size); break;
    case 3:
      SetAndGet<LMCantileverImageParam>(dl_SetLMCantileverParam, dl_GetLMCantileverParam, data,
                                        size);
      break;
    case 4: dl_SetSubtBckgrndParam(FillRecord<wint_SubtBckgrndParamType>(data, size).get()); break;
    case 5:
      SetAndGet<wint_SmoothSpecParamType>(dl_SetSmoothSpecParam, dl_GetSmoothSpecParam, data, size);
      break;
    case 6:
      SetAndGet<wint_DiffSpecParamType>(dl_SetDiffSpecParam, dl_GetDiffSpecParam, data, size);
      break;
    case 7: SetAndGet<wint_PlotParamType>(dl_SetPlotParam, dl_GetPlotParam, data, size); break;
    case 8: Kernel<9>(dl_Set3x3KernelParam, dl_Get3x3KernelParam, data, size); break;
    case 9: Kernel<25>(dl_Set5x5KernelParam, dl_Get5x5KernelParam, data, size); break;
    case 10:
      SetAndGet<wint_ColourParamType>(dl_SetColourParam, dl_GetColourParam, data, size);
      break;
    case 11: SelectItems(data, size); break;
    case 12: MultiSpecRecord(data, size); break;
    case 13: FftWindow(data, size); break;
    case 15: Profile(data, size); break;
    case 16: Particles(data, size); break;
    case 17: Mesh(data, size); break;
    case 18: View3D(data, size); break;
    case 19: ElasticModulus(data, size); break;
    case 20: MeasureRecord(data, size); break;
    case 21: MappingRecords(data, size); break;
    case 22:
      SetAndGet<wint_DisplayParamType>(dl_SetDisplayParam, dl_GetDisplayParam, data, size);
      break;
    case 23: ReportDisplay(data, size); break;
    default: vorlan::fuzz::Drop(data, size); break;
  }
  env.Reset();
  return 0;
}
