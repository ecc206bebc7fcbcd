// scanlib's lithography and manipulation exports and the element-file
// exports: each traces its name and runs its job on the host's thread.
#include "vorlan/scanlib_lithography.h"

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/procedures/lithography/line_trace.h"
#include "scan/procedures/lithography/lithography_elements.h"
#include "scan/procedures/lithography/lithography_files.h"
#include "scan/procedures/lithography/lithography_state.h"
#include "scan/procedures/lithography/manipulation.h"
#include "scan/procedures/lithography/map_lithography.h"
#include "scan/procedures/lithography/vector_lithography.h"

namespace {

// Called first in each export, before the arguments are checked, so a refused call is traced too.
void TraceExport(const char* name) { ShowMessageOrTrace(2, nullptr, name, "", 0); }

}  // namespace

// Without `verbose` only the presence of a current item counts. With it the kind and the scan
// angle are tested as well and the first failure is shown, so an image scanned at 5 degrees gives
// true quietly and false verbosely.
bool dl_CheckSPMConditionForManipulation(bool verbose) {
  TraceExport("dl_CheckSPMConditionForManipulation");
  const ImageHeaderType* item = GetCurrentData();
  if (!verbose) return item != nullptr;
  const char* refusal = nullptr;
  // The null test must lead the chain, because the later conditions read the item.
  if (!item)
    refusal = "There is no original data.";
  else if (item->kind != kKindImage)
    refusal = "Current data is not image data.";
  else if (item->scanAngle != 0.0f)
    refusal = "The scan angle isn't set 0.0 degree.";
  if (refusal) MessageOK(refusal, true);
  return refusal == nullptr;
}

void dl_InitManipulationPosition(std::uint16_t x, std::uint16_t y, bool keep_scanning) {
  TraceExport("dl_InitManipulationPosition");
  InitManipulationPosition(x, y, keep_scanning);
}

void dl_SetManipulationPosition(std::uint16_t x, std::uint16_t y) {
  TraceExport("dl_SetManipulationPosition");
  SetManipulationPosition(x, y);
}

void dl_DoVectorLithograph(vorlan::platform::DeviceContext* dc, vorlan::platform::Dialog* dialog,
                           wint_VectorLithographDataType job) {
  TraceExport("dl_DoVectorLithograph");
  // The job arrives by value, but its element pointers still lead to the caller's list.
  LithoDialog shown(dc, dialog, kLithoTextControl);
  DoVectorLithograph(shown, job);
}

void dl_DoPulseLithograph(vorlan::platform::DeviceContext* dc, vorlan::platform::Dialog* dialog,
                          wint_PulseLithographDataType job) {
  TraceExport("dl_DoPulseLithograph");
  LithoDialog shown(dc, dialog, kLithoTextControl);
  DoPulseLithograph(shown, job);
}

void dl_DoTraceLithograph(wint_TraceLithographDataType* job, std::int32_t entry) {
  TraceExport("dl_DoTraceLithograph");
  if (job) DoTraceLithograph(*job, entry);
}

void dl_CalcVectorPoints(wint_VectorLithographDataType* job) {
  TraceExport("dl_CalcVectorPoints");
  // Only the job's current element is calculated; CalcPoints ignores a null one. The results are
  // left in that element.
  if (job) CalcVectorPoints(job->current, job->condition.scanSize);
}

void dl_CalcPulsePoints(wint_PulseLithographDataType* job) {
  TraceExport("dl_CalcPulsePoints");
  if (job) CalcPulsePoints(job->current, job->condition.scanSize);
}

wint_VectorDataType* dl_MakeNewVectorData(wint_VectorDataType* element) {
  TraceExport("dl_MakeNewVectorData");
  // The element is already linked into the host's list on return, directly after the one given.
  return MakeNewVectorData(element);
}

wint_PulseDataType* dl_MakeNewPulseData(wint_PulseDataType* element) {
  TraceExport("dl_MakeNewPulseData");
  return MakeNewPulseData(element);
}

void dl_ChangeVectorCoordinate2ImageCoordinate(const wint_LineTraceDataType* job,
                                               wint_LithoLineRectType* rect) {
  // The rectangle is cleared before the job is looked at, so a null job or an unusable image size
  // leaves it all zero.
  TraceExport("dl_ChangeVectorCoordinate2ImageCoordinate");
  if (!rect) return;
  *rect = wint_LithoLineRectType{};
  if (!job) return;
  const i32 w = job->condition.width, h = job->condition.height;
  // Both bounds protect the divisions: a size of 0 would divide by zero here, and one above 1024
  // would make the spots per pixel 0 and fail in the next step.
  if (w < 1 || w > 1024 || h < 1 || h > 1024) return;
  // Whole spots per pixel. At a width of 256 this is 4, so an Xs of 512 becomes column 128.
  const i32 per_x = 1024 / w, per_y = 1024 / h;
  *rect = {job->Xs / per_x, job->Ys / per_y, job->Xe / per_x, job->Ye / per_y};
}

void dl_ShowManipulationParentImage() {
  TraceExport("dl_ShowManipulationParentImage");
  // Null when no parent was taken or it has since left the data list; the windows then stay as
  // they are.
  ImageHeaderType* parent = ParentImage();
  if (!parent) return;
  // Windows 1 to 12 are closed; window 0 is opened below for the parent.
  for (u16 window = 1; window <= 12; ++window) ap_CloseDisplayWindow(window);
  // An item with mapping data gets a fixed 512 x 512 window instead of one of its own nx by ny.
  const bool mapping = parent->mappingSetData != nullptr;
  char title[256] = {};
  GetDataWindowTitle(parent, title, sizeof title, 1);
  ap_OpenDisplayWindow(0, mapping ? 512 : parent->nx, mapping ? 512 : parent->ny, title);
  // The parent must be current before DisplayCurrentData, which takes no item and works on the
  // current one.
  SetCurrentData(parent);
  ap_AnnounceDataItem(parent, 0);
  ap_ShowDisplayWindow(0, 1);
  DisplayCurrentData();
}

bool dl_WriteVecLithographFile(const char* path, const wint_VectorDataType* first) {
  TraceExport("dl_WriteVecLithographFile");
  return WriteVecLithographFile(path, first);
}

bool dl_ReadVecLithographFile(const char* path, wint_VectorLithographDataType* job) {
  TraceExport("dl_ReadVecLithographFile");
  return ReadVecLithographFile(path, job);
}

bool dl_WritePulseLithographFile(const char* path, const wint_PulseDataType* first) {
  TraceExport("dl_WritePulseLithographFile");
  return WritePulseLithographFile(path, first);
}

bool dl_ReadPulseLithographFile(const char* path, wint_PulseLithographDataType* job) {
  TraceExport("dl_ReadPulseLithographFile");
  return ReadPulseLithographFile(path, job);
}

void dl_DoLineTrace(vorlan::platform::DeviceContext* dc, vorlan::platform::Dialog* dialog,
                    wint_LineTraceDataType* job) {
  TraceExport("dl_DoLineTrace");
  if (!job) return;
  LithoDialog shown(dc, dialog, kLithoTextControl);
  // Shares its runner with dl_DoDPAT; with `dpat` false the lift height is passed as 0.
  DoLineTraceRun(shown, *job, false, 0.0);
}

void dl_DoDPAT(vorlan::platform::DeviceContext* dc, vorlan::platform::Dialog* dialog,
               wint_DPATDataType* job) {
  TraceExport("dl_DoDPAT");
  if (!job) return;
  LithoDialog shown(dc, dialog, kLithoTextControl);
  // The DPAT job holds an ordinary line job plus the lift height, and the two are handed over
  // separately.
  DoLineTraceRun(shown, job->line, true, job->liftHeight);
}

void dl_StoreLineTraceResult(wint_LineTraceDataType* job) {
  TraceExport("dl_StoreLineTraceResult");
  // Second step after dl_DoLineTrace or dl_DoDPAT: the run leaves its spectra in the result slots
  // and this call empties them. With a null job they stay there.
  if (job) StoreLineTraceResult(*job);
}

bool dl_DoMapLithograph(vorlan::platform::DeviceContext* dc, vorlan::platform::Dialog* dialog,
                        wint_MapLithographDataType* job) {
  TraceExport("dl_DoMapLithograph");
  // A null job returns false before the dialog wrapper is built. The map job writes to a different
  // text control than the other jobs.
  if (!job) return false;
  LithoDialog shown(dc, dialog, kMapLithoTextControl);
  return DoMapLithograph(shown, *job);
}

void dl_StoreMapLithographResult() {
  TraceExport("dl_StoreMapLithographResult");
  StoreMapLithographResult();
}
