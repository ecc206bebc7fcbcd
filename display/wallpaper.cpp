// The wallpaper behind the host's windows, in either library.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/exports_ready.h"
#include "base/file_paths.h"
#include "base/image_file_io.h"
#include "base/message_boxes.h"
#include "base/user_settings.h"
#include "display/bmp_file.h"
#include "display/wallpaper.h"
#include "platform/device_context.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "vorlan/file_checks.h"
#include "vorlan/wallpaper.h"

namespace {

using vorlan::platform::Bitmap;

constexpr const char* kBlockKey = "Wallpaper";
constexpr const char* kFolder = "C:\\Vorlan\\Wallpaper\\";
constexpr int kBuiltInPicture = 1015;  // source 0
constexpr int kBuiltInNone = 1014;     // any other source but 1
// A record can hold other values too: an unknown source loads 1014, an unknown layout paints
// nothing.
enum Source : u16 { kSourceBuiltIn = 0, kSourceFile = 1, kSourceNone = 2 };
enum Layout : u16 { kCentred = 0, kTiled = 1, kStretched = 2 };

// At most one bitmap is loaded: the user's file or a built-in picture.
struct Loaded {
  std::unique_ptr<Bitmap> bitmap;
  int which = 0;
};
Loaded g_loaded;

// The built-in pictures: 1015 a tile of soft blue diagonal bands, 1014 a
// plain grey tile.
std::unique_ptr<Bitmap> BuiltInPicture(int id) {
  auto bitmap = std::make_unique<Bitmap>();
  const int side = id == kBuiltInPicture ? 64 : 16;
  bitmap->width = bitmap->height = side;
  bitmap->rgb.resize(std::size_t(side) * side * 3);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      std::uint8_t* p = &bitmap->rgb[(std::size_t(y) * side + x) * 3];
      if (id == kBuiltInPicture) {
        // Bands follow x + y: a sum of 7 gives band 0, 8 gives 1, 16 gives 0 again. The side of 64
        // is a multiple of that period of 16, so neighbouring tiles join without a seam.
        const int band = ((x + y) / 8) % 2;
        p[0] = static_cast<std::uint8_t>(band ? 96 : 80);
        p[1] = static_cast<std::uint8_t>(band ? 128 : 112);
        p[2] = static_cast<std::uint8_t>(band ? 176 : 160);
      } else {
        p[0] = p[1] = p[2] = 128;
      }
    }
  return bitmap;
}

void FreeLoaded() { g_loaded = Loaded{}; }

// The name of the record, bounded by its field.
std::string RecordName(const WallpaperParamType& record) {
  return std::string(record.fileName, strnlen(record.fileName, sizeof record.fileName));
}

// Reads into a local bitmap and hands it to g_loaded only on success. An empty name, a path that
// cannot be built or an unreadable file returns false with g_loaded untouched.
bool LoadFileWallpaper(const WallpaperParamType& record) {
  const std::string name = RecordName(record);
  if (name.empty()) return false;
  char path[kMaxPathChars];
  if (!BuildPath(path, {kFolder, name})) return false;
  auto bitmap = std::make_unique<Bitmap>();
  if (!ReadBmpFile(path, bitmap.get())) return false;
  g_loaded.bitmap = std::move(bitmap);
  g_loaded.which = kFileWallpaper;
  return true;
}

// Whether to choose another bitmap; then the wallpaper is loaded again.
void PromptWallpaper(WallpaperParamType* record) {
  const bool yes = AskYesNoStop(
      "The wallpaper image has not been set, or was not found.\nWould you like to select a BMP "
      "image for wallpaper?");
  // The dialog opens only after a yes and stores the chosen name in the record. A no or a cancel
  // sets kSourceNone, so the reload takes the built-in branch and asks nothing; a chosen file that
  // fails to load brings the question back.
  record->source = yes && dl_GetBitmapWallpaperFilename(record) == 1 ? kSourceFile : kSourceNone;
  dl_LoadBitmapWallpaper(record);
}

// Copies the chosen file into the wallpaper folder through the safe writer;
// a failure leaves any older copy whole.
bool CopyIntoFolder(const std::string& from, const char* to) {
  std::FILE* in = vorlan::platform::OpenFile(from, "rb");
  if (in == nullptr) return false;
  vorlan::platform::SafeFile out(to);
  bool ok = static_cast<bool>(out);
  char buffer[65536];
  std::size_t got;
  while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    ok = WriteAll(out.get(), buffer, got);
  // fread gives 0 both at the end of the file and on an error; ferror tells a complete copy from a
  // cut one.
  ok = ok && std::ferror(in) == 0;
  std::fclose(in);
  return ok && out.Commit();
}

}  // namespace

int LoadedWallpaper() { return g_loaded.bitmap ? g_loaded.which : 0; }

void dl_InitWallpaper(WallpaperParamType* record) {
  if (!ExportsReady()) return;
  if (record == nullptr) return;
  if (!ReadSettingStruct(false, kBlockKey, record, sizeof *record)) {
    *record = WallpaperParamType{};
    record->layout = kTiled;
  }
  FreeLoaded();
  dl_LoadBitmapWallpaper(record);
}

i16 dl_LoadBitmapWallpaper(WallpaperParamType* record) {
  if (!ExportsReady()) return 0;
  // Freed before the null check, so a null record unloads the bitmap and still returns 1.
  FreeLoaded();
  if (record == nullptr) return 1;
  if (record->source == kSourceFile) {
    // The prompt calls back into this function, so a replacement is loaded by the time it returns,
    // hence 1 either way.
    if (!LoadFileWallpaper(*record)) PromptWallpaper(record);
    return 1;
  }
  const int id = record->source == kSourceBuiltIn ? kBuiltInPicture : kBuiltInNone;
  g_loaded.bitmap = BuiltInPicture(id);
  g_loaded.which = id;
  return 1;
}

i16 dl_GetBitmapWallpaperFilename(WallpaperParamType* record) {
  if (!ExportsReady()) return 0;
  if (record == nullptr) return 0;
  vorlan::platform::FileOpenRequest request{"Selection of Wallpaper Image (BMP Image)",
                                            "Bitmap Image (*.BMP) |*.bmp||", "bmp", kFolder,
                                            RecordName(*record)};
  std::string chosen;
  if (!vorlan::platform::GetFileDialogs().ChooseFileToOpen(request, &chosen)) return 0;
  if (dl_CanOpenFile(chosen.c_str(), 1) == 0) return 0;
  const std::string name = SkipPathPart(chosen.c_str());
  char copy[kMaxPathChars];
  // The bound keeps a byte for the terminating zero: a field of N bytes takes at most N - 1
  // characters.
  if (name.empty() || name.size() >= sizeof record->fileName || !BuildPath(copy, {kFolder, name}))
    return 0;
  // The copy is not checked: a wallpaper that cannot be copied is found
  // missing when it is loaded, and the question comes then.
  if (vorlan::platform::MapPath(chosen) != vorlan::platform::MapPath(copy))
    (void)CopyIntoFolder(chosen, copy);
  // Only now is the record changed, so the earlier returns leave the old name. Clearing the whole
  // field first removes the tail of a longer old name.
  std::memset(record->fileName, 0, sizeof record->fileName);
  std::memcpy(record->fileName, name.data(), name.size());
  return 1;
}

void dl_DestroyWallpaper(WallpaperParamType* record) {
  if (!ExportsReady()) return;
  if (record != nullptr) WriteSettingStruct(false, kBlockKey, record, sizeof *record);
  FreeLoaded();
}

void dl_PaintBitmapWallpaper(vorlan::platform::DeviceContext* dc,
                             const vorlan::platform::Rect* rect, WallpaperParamType* record,
                             bool force) {
  if (!ExportsReady()) return;
  if (dc == nullptr || rect == nullptr || record == nullptr || !g_loaded.bitmap) return;
  // With kSourceNone the grey tile is loaded but shown only when forced, and then stretched
  // whatever the record's layout.
  if (record->source == kSourceNone && !force) return;
  const Bitmap& bitmap = *g_loaded.bitmap;
  const int bw = bitmap.width, bh = bitmap.height;
  const int W = rect->right - rect->left, H = rect->bottom - rect->top;
  const u16 layout = force ? u16{kStretched} : record->layout;
  switch (layout) {
    case kCentred: {
      // Each axis is handled alone. A bitmap 640 wide in a width of 400 is cropped: sx = 320 - 200
      // = 120, x = 0, w = 400. One 64 wide is placed at x = 200 - 32 = 168 with sx = 0.
      const int w = std::min(bw, W), h = std::min(bh, H);
      const int sx = bw > W ? bw / 2 - W / 2 : 0, x = bw > W ? 0 : W / 2 - bw / 2;
      const int sy = bh > H ? bh / 2 - H / 2 : 0, y = bh > H ? 0 : H / 2 - bh / 2;
      dc->BitBlt(x, y, w, h, bitmap, sx, sy);
      break;
    }
    case kTiled:
      // The last tile may pass the edge: with right = 100 and bw = 64, x takes 0 and 64, and the
      // second tile ends at 128. Both sides of the bitmap must be above zero for the loops to end.
      for (int y = 0; y < rect->bottom; y += bh)
        for (int x = 0; x < rect->right; x += bw) dc->BitBlt(x, y, bw, bh, bitmap, 0, 0);
      break;
    case kStretched: dc->StretchBlt(0, 0, W, H, bitmap); break;
    default: break;
  }
}
