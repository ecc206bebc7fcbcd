// The 3-D view exports: the texture choice and the record of an image's 3-D
// window, whose settings block lives in the image's header.
#include <cstring>
#include <string>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "display/image_layout.h"
#include "proc/imaging/analysis_text.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/view3d_record.h"
#include "vorlan/image_record.h"
#include "vorlan/proclib_view3d.h"

using vorlan::proc::TraceExport;

namespace {

i16 WindowOpenFlag(const u8* block) {
  i16 flag;
  // Copied bytewise because the block is a plain byte array, in which an i16 need not be aligned.
  std::memcpy(&flag, block + k3DWindowOpenOffset, sizeof flag);
  return flag;
}

void SetWindowOpenFlag(u8* block, i16 flag) {
  std::memcpy(block + k3DWindowOpenOffset, &flag, sizeof flag);
}

bool IsImage(const ImageHeaderType* im) { return im != nullptr && CheckHeaderIsImageType(im); }

}  // namespace

std::int32_t dl_3D_SelectImage(C3DParam* record, HostString* title) {
  if (!vorlan::proc::LibraryReady()) return -1;
  TraceExport("dl_3D_SelecIimage");
  // Stays -1 when nothing is selected and is stored in the record as well, so an earlier texture
  // choice is then cleared.
  i32 id = -1;
  if (const ImageHeaderType* im = SelectDataItemFromHost(true, kItemsSameSourceImages)) {
    id = static_cast<i32>(im->itemId);
    // The title field may fill its array without a terminator, so strnlen bounds it; item 7 titled
    // "Au" gives "7) Au".
    if (title != nullptr)
      title->Assign(FormatText("%d) %s", id,
                               std::string(im->title, strnlen(im->title, sizeof im->title)).c_str())
                        .c_str());
  }
  if (record != nullptr)
    record->textureItemId = id;
  else
    ReportError(kInternalError, "%s", "dl_3D_SelectImage");
  return id;
}

std::int32_t dl_Get3DParam(C3DParam* record, std::int32_t open, std::int32_t close) {
  if (!vorlan::proc::LibraryReady()) return 0;
  TraceExport("dl_pb_Get3DParam");
  ImageHeaderType* im = nullptr;
  // With open 0 the record names the image, which becomes the current one. Otherwise the current
  // image is used, and it must not have its window flag set yet.
  if (open == 0) {
    im = record != nullptr ? GetDataItemFromId(static_cast<u32>(record->itemId)) : nullptr;
    if (!IsImage(im)) {
      ReportError(kInternalError, "dl_Get3DParam 2 %p", static_cast<void*>(im));
      return 0;
    }
    SetCurrentData(im);
    DisplayCurrentData();
  } else {
    im = GetCurrentData();
    if (!IsImage(im)) {
      ReportError(kInternalError, "dl_Get3DParam 1 %p", static_cast<void*>(im));
      return 0;
    }
    Init3DSettingsBlock(im);
    if (WindowOpenFlag(im->view3D) != 0) {
      ReportError(err::kOne3dWindow);
      return 0;
    }
  }
  const i32 filled = Populate3DParam(im, record);
  // Marks the record's copy only; dl_Set3DParam later copies that block, flag included, into the
  // image.
  if (filled != 0 && open != 0) SetWindowOpenFlag(record->settings, 1);
  // Clears the flag in the record and in the image. It runs after the line above, so with open and
  // close both set the flag ends up clear.
  if (filled != 0 && close != 0) {
    SetWindowOpenFlag(record->settings, 0);
    SetWindowOpenFlag(im->view3D, 0);
  }
  return filled;
}

std::int32_t dl_Set3DParam(const C3DParam* record) {
  // Here 1 means failure and 0 success, the reverse of dl_Get3DParam.
  if (!vorlan::proc::LibraryReady()) return 1;
  TraceExport("dl_pb_Set3DParam");
  if (record == nullptr) {
    ReportError(kInternalError, "%s", "dl_Set3DPAram p=null");
    return 1;
  }
  ImageHeaderType* im = GetDataItemFromId(static_cast<u32>(record->itemId));
  if (!IsImage(im)) {
    ReportError(kInternalError, "dl_Set3DParam ImId=%d %p", record->itemId, static_cast<void*>(im));
    return 1;
  }
  // The length is that of the image's block, so the record's settings must be at least as large.
  std::memcpy(im->view3D, record->settings, sizeof im->view3D);
  return 0;
}
