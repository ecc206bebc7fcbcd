/*
 * Turns an image's header, pixels, colour map and scale into the record the host's 3-D view reads,
 * and supplies the default settings block kept in the header. Populate3DParam copies that block
 * into the record and then replaces its aspect ratio, so the defaults have to be in the header
 * before a record is filled. Block fields are reached by byte offset. The record borrows the
 * image's pixel and colour map pointers, so it must not be used after the image is freed.
 */
#include "proc/interface/view3d_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_file_services.h"
#include "base/image_header.h"
#include "base/physical_values.h"
#include "display/mode_texts.h"
#include "proc/imaging/analysis_text.h"
#include "proc/interface/ap_wrappers.h"
#include "vorlan/image_record.h"
#include "vorlan/proclib_view3d.h"

namespace {

// Copying bytes lets a field start at an offset that is no multiple of its size, such as the
// floats from 174 on. The caller keeps offset plus size inside the block.
template <typename T>
void Put(u8* block, std::size_t offset, T value) {
  std::memcpy(block + offset, &value, sizeof value);
}

// Stops at the first zero byte or at the field's full size, so a text that fills its field without
// a terminator is not read past the end.
std::string Text(const char* field, std::size_t size) {
  return std::string(field, strnlen(field, size));
}

}  // namespace

void Init3DSettingsBlock(ImageHeaderType* item) {
  u8* b = item->view3D;
  i32 first;
  std::memcpy(&first, b, sizeof first);
  // A non-zero first field means the block already holds settings, which are kept. The 32 written
  // there below makes a second call do nothing.
  if (first != 0) return;
  std::memset(b, 0, sizeof item->view3D);
  Put<i32>(b, 0, 32);
  const f32 floats[] = {30.0f, 0.0f, 20.0f, 0.1f, 0.0f, 1.21f, 0.0f,
                        0.2f,  0.0f, 4.0f,  4.0f, 0.5f, 0.5f,  10.0f};
  // The 14 floats fill bytes 4 to 59 and end where the colour starts at 60, so a longer list would
  // be overwritten by it.
  for (std::size_t k = 0; k < std::size(floats); ++k) Put<f32>(b, 4 + 4 * k, floats[k]);
  const u8 colour[4] = {255, 0, 128, 0};
  std::memcpy(b + 60, colour, sizeof colour);
  Put<i32>(b, 64, 64);
  Put<i32>(b, 68, 255);
  Put<f32>(b, 88, 1.0f);
  for (std::size_t k = 0; k < 4; ++k) Put<i16>(b, 96 + 2 * k, 1);
  Put<i32>(b, 104, 1);
  // The font: height, width, escapement, orientation 0, weight 400; then
  // italic, underline, strike-out 0, character set 1, precisions and
  // quality 0, pitch and family 0x30, the face name.
  Put<i32>(b, 108 + 16, 400);
  b[108 + 23] = 1;
  b[108 + 27] = 0x30;
  // Twelve letters are copied without a terminator; the memset above supplies the zero that ends
  // the name.
  std::memcpy(b + 108 + 28, "MS Shell Dlg", 12);
  Put<u32>(b, 168, 0xFFFFFF);
  const f32 view[] = {1.0f, 0.0f, 0.75f, 0.75f, 0.3f};
  for (std::size_t k = 0; k < std::size(view); ++k) Put<f32>(b, 174 + 4 * k, view[k]);
  Put<i16>(b, 194, 1);
  Put<i16>(b, 198, 1);
  b[200] = 1;
}

int Populate3DParam(ImageHeaderType* item, C3DParam* record) {
  if (record == nullptr || item == nullptr || !CheckHeaderIsImageType(item)) {
    ReportError(kInternalError, "Populate3DParam p3d=%p im=%d", static_cast<void*>(record),
                item != nullptr ? static_cast<int>(item->itemId) : 0);
    return 0;
  }
  std::memcpy(record->settings, item->view3D, sizeof record->settings);
  record->itemId = static_cast<i32>(item->itemId);
  record->nx = item->nx;
  record->ny = item->ny;
  const f64 z0 = GetImageDataValue(1, 0, item), z1 = GetImageDataValue(1, 65535, item);
  f64 range = std::fabs(z0 - z1);

  f64 lengthFactor = 1.0, zFactor = 1.0;
  // The smaller side chooses the length unit for both axes, so x and y share one factor and can be
  // compared.
  const f64 smaller = std::min(item->scanSizeX, item->scanSizeY);
  const i32 lengthPower = GetUnitPrefixPower(smaller, &lengthFactor);
  const std::string lengthUnit = UnitsZ(lengthPower, 0);
  const i32 zPower = GetUnitPrefixPower(range, &zFactor);
  const std::string zUnit = GetImageUnitStr(item, zPower, 1);
  range /= zFactor;

  const bool valid = item->scanParamsValid != 0;
  record->xMin = record->yMin = 0.0f;
  // Each axis falls back to its pixel count when the scan sizes are not valid or its own size is
  // not positive, which keeps the divisor of the aspect ratio above zero.
  record->xMax =
      static_cast<f32>(valid && item->scanSizeX > 0 ? item->scanSizeX / lengthFactor : item->nx);
  record->yMax =
      static_cast<f32>(valid && item->scanSizeY > 0 ? item->scanSizeY / lengthFactor : item->ny);
  record->zMin = static_cast<f32>(z0 / zFactor);
  record->zMax = static_cast<f32>(z1 / zFactor);
  // Height over width: a 10 by 5 scan gives 0.5. It goes into the record's copy of the settings,
  // and the header's block stays as it was.
  const f32 aspect = std::fabs((record->yMax - record->yMin) / (record->xMax - record->xMin));
  std::memcpy(record->settings + k3DAspectOffset, &aspect, sizeof aspect);

  record->heightData = record->textureData = item->pixelData;
  record->heightColourMap = record->textureColourMap = item->lut;
  // The caller sets textureItemId before the call, with a negative number for none. Another image
  // is draped over the heights only if it has the same pixel dimensions; otherwise the image
  // serves as its own texture.
  if (record->textureItemId >= 0) {
    const ImageHeaderType* texture = GetDataItemFromId(static_cast<u32>(record->textureItemId));
    if (texture != nullptr && CheckHeaderIsImageType(texture) && texture->nx == item->nx &&
        texture->ny == item->ny) {
      record->textureData = texture->pixelData;
      record->textureColourMap = texture->lut;
    }
  }

  record->title.Assign(Text(item->title, sizeof item->title).c_str());
  record->path.Assign(Text(item->path, sizeof item->path).c_str());
  const f64 x = item->scanSizeX / lengthFactor, y = item->scanSizeY / lengthFactor;
  const int px = GetDecimalPlaces(x), py = GetDecimalPlaces(y), pz = GetDecimalPlaces(range);
  if (lengthUnit == zUnit)
    record->size.Assign(
        FormatText("%.*f x %.*f x %.*f %s", px, x, py, y, pz, range, lengthUnit.c_str()).c_str());
  else
    record->size.Assign(FormatText("%.*f x %.*f %s x %.*f %s", px, x, py, y, lengthUnit.c_str(), pz,
                                   range, zUnit.c_str())
                            .c_str());
  record->xLabel.Assign(FormatText("[%s]", lengthUnit.c_str()).c_str());
  record->yLabel.Assign(FormatText("[%s]", lengthUnit.c_str()).c_str());
  record->zLabel.Assign(FormatText("[%s]", zUnit.c_str()).c_str());
  return 1;
}

int Populate3DParamCurrent(C3DParam* record) { return Populate3DParam(GetCurrentData(), record); }

// The image loader's announcement of an image saved in the 3-D view: the
// host receives a record of it that lives only for the call.
void AnnounceCurrentItem3D() {
  C3DParam record{};
  // Zero would pass as an item number, so the cleared record needs -1 here to mean no separate
  // texture.
  record.textureItemId = -1;
  if (Populate3DParamCurrent(&record) == 1) (void)ap_AnnounceDataItem(&record, 1);
}
