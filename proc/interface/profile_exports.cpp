// The host's entry points to the four profile dialogs: the profile settings
// block every image keeps in its header (restored per kind when a dialog
// opens, saved per kind when it hands its record back), the overlay
// defaults of the record, the profile image they work on, the marker pairs
// and the text files.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/wait_cursor.h"
#include "proc/imaging/profile_files.h"
#include "proc/imaging/profiles.h"
#include "proc/interface/analysis_state.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_profiles.h"

namespace {

// One instance serves all four dialogs, so they share the chosen image and the marker table. The
// id is wider than an item id, which leaves -1 free to mean that no image is chosen.
struct ProfileDialogs {
  i64 imageId = -1;        // ProfileImPtr, by id: an erased image reads as none
  i32 markers[3][2] = {};  // [pair][end]: sample indices along line 1
  // Assigning a fresh value brings back the member defaults, so the id becomes -1 and not 0, which
  // ProfileImage would look up as an item.
  void Reset() { *this = {}; }
};
ProfileDialogs g_profiles;

// ReadBlock and WriteBlock copy the size of the record, so a header block of another size would be
// overrun or only partly copied.
static_assert(sizeof(ImageHeaderType::profileSettings) == sizeof(ProfileSettingsType));

// The image's header block as the settings record (byte copies: the header
// keeps the block unaligned).
ProfileSettingsType ReadBlock(const ImageHeaderType* item) {
  // The caller gets a copy; changes to it reach the image only through WriteBlock.
  ProfileSettingsType s;
  std::memcpy(&s, item->profileSettings, sizeof s);
  return s;
}
void WriteBlock(ImageHeaderType* item, const ProfileSettingsType& s) {
  std::memcpy(item->profileSettings, &s, sizeof s);
}

// A saved line made horizontal across the view (direction 0) or vertical.
void Normalise(ProfileLineEnds& line, std::int16_t direction) {
  // The second end decides where the line lies: with direction 0, (10,40)-(200,90) becomes
  // (0,90)-(255,90).
  if (direction == 0) {
    line.x0 = 0;
    line.x1 = 255;
    line.y0 = line.y1;
  } else {
    line.y0 = 0;
    line.y1 = 255;
    line.x0 = line.x1;
  }
}

// An all-zero area fails the check in dl_GetRoughnessProfile, which then puts in its default
// rectangle.
void EmptyArea(ProfileSettingsType& s) { std::fill(std::begin(s.area), std::end(s.area), 0); }

// The single and extra profiles show line 1 alone, with its saved width.
void FirstLineOnly(ProfileSettingsType& s, const ProfileLineEnds& line, std::uint8_t useWidth,
                   std::int16_t width) {
  // Only entry 0 is replaced. The ends and widths of the other lines stay in the block and are
  // merely hidden, so the multi profile can show them again.
  s.lines[0] = line;
  s.useWidth[0] = useWidth;
  s.width[0] = width;
  EmptyArea(s);
  const std::int16_t shown[kProfileLines] = {1, 0, 0, 0, 0};
  std::copy(std::begin(shown), std::end(shown), s.lineShown);
}

// The overlay entries the host draws: shown lines placed and kept in the
// view, shown markers within the line, the selected area within the
// profile image, the line colours.
void InitOverlayDefaults(ProfileSettingsType& s) {
  for (i32 k = 0; k < kProfileLines; ++k) {
    if (s.lineShown[k] == 0) continue;
    ProfileLineEnds& e = s.lines[k];
    // Four zeros count as a line not yet placed, which becomes a horizontal line through the
    // middle. The test comes before the clamp, which would otherwise leave a single point at the
    // corner.
    if (e.x0 == 0 && e.y0 == 0 && e.x1 == 0 && e.y1 == 0) e = {64, 128, 192, 128};
    for (std::int16_t* v : {&e.x0, &e.y0, &e.x1, &e.y1})
      *v = static_cast<std::int16_t>(std::clamp<i32>(*v, 0, 255));
  }
  for (i32 k = 0; k < kProfileMarkerPairs; ++k) {
    if (s.markerShown[k] == 0) continue;
    for (i32 c = 0; c < 2; ++c) {
      // Markers are fractions of the line from 0 to 1. One outside that range moves to the nearer
      // end, and its sample index follows as 0 or 255; one inside keeps the index set by
      // dl_SetMarkerNx. NaN needs its own test because it compares false with both limits.
      float& m = s.markers[k][c];
      if (std::isnan(m) || m < 0.0f) {
        m = 0.0f;
        g_profiles.markers[k][c] = 0;
      } else if (m > 1.0f) {
        m = 1.0f;
        g_profiles.markers[k][c] = 255;
      }
    }
  }
  // The limits come from the chosen profile image, so SetProfileImage must run before this.
  // Limiting precedes ordering: with nx 512, columns 600 and 100 become 512 and 100, then 100 and
  // 512.
  if (const ImageHeaderType* image = ProfileImage(); image != nullptr) {
    std::int32_t* a = s.area;
    for (i32 k : {0, 2}) a[k] = std::min<std::int32_t>(a[k], image->nx);
    for (i32 k : {1, 3}) a[k] = std::min<std::int32_t>(a[k], image->ny);
    if (a[0] > a[2]) std::swap(a[0], a[2]);
    if (a[1] > a[3]) std::swap(a[1], a[3]);
  }
  // The defaults go in only when no line has a colour, so a single zero among set colours is kept.
  if (std::all_of(std::begin(s.lineColours), std::end(s.lineColours),
                  [](u32 c) { return c == 0; })) {
    const u32 colours[kProfileLines] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0x00FFFF};
    std::copy(std::begin(colours), std::end(colours), s.lineColours);
  }
}

using Restore = void (*)(ProfileSettingsType&, const ImageHeaderType*);
using After = void (*)(wint_ProfileType&, const ImageHeaderType*);

// The common steps of the four Get exports: `restore` brings back the
// kind's saved settings, `after` (optional) follows the computation.
std::int32_t GetProfile(wint_ProfileType* record, std::int16_t init, i32 kind, Restore restore,
                        After after, const char* missing) {
  // All refusals return before the hourglass goes on, so each path that turns it on also reaches
  // the call that turns it off.
  ImageHeaderType* current = GetCurrentData();
  if (current == nullptr || !CheckHeaderIsImageType(current)) {
    ReportError(vorlan::err::kWrongImageType);
    return 1;
  }
  if (record == nullptr) return 1;
  ap_SetHourGlass(1);
  // Opening a dialog ties it to the current image. Later calls with init 0 skip this block and
  // keep working on that image, even if another has become current, using the settings the host
  // passes in.
  if (init != 0) {
    SetProfileImage(current);
    ProfileSettingsType block = ReadBlock(current);
    restore(block, current);
    InitOverlayDefaults(block);
    // The restored and corrected settings go to the header as well as the record, so both start
    // out equal.
    WriteBlock(current, block);
    record->settings = block;
    std::copy(std::begin(current->lut), std::end(current->lut), record->lut);
  }
  // The image is looked up again by id because it may have been erased since the dialog opened. In
  // that case the error is reported and the profile moves to the current image, so a result is
  // still computed.
  ImageHeaderType* image = ProfileImage();
  if (image == nullptr) {
    ReportError(kInternalError, missing, static_cast<void*>(nullptr));
    SetProfileImage(current);
    image = current;
  }
  const std::int32_t result =
      CalcProfileData(image, record, init != 0, kind, g_profiles.markers, dl_AreaUnits());
  // This runs whatever the result was, and only after the computation, so its changes to the
  // record cannot affect the computed profile.
  if (after != nullptr) after(*record, image);
  ap_SetHourGlass(0);
  return result;
}

// The common steps of the four Set exports; `prepare` changes the host's
// record, `save` keeps the kind's settings in the header block.
using Prepare = void (*)(wint_ProfileType&, const ImageHeaderType*);
using Save = void (*)(ProfileSettingsType&);

void SetProfile(wint_ProfileType* record, const char* refusal, Prepare prepare, Save save) {
  ImageHeaderType* image = ProfileImage();
  // Unlike GetProfile, there is no fallback to the current image here: without a profile image
  // nothing is saved, so one image's settings cannot land in another's header.
  if (image == nullptr || record == nullptr) {
    ReportError(kInternalError, refusal, static_cast<void*>(image), static_cast<void*>(record));
    return;
  }
  // The order matters: `prepare` turns the host's values into image terms before
  // InitOverlayDefaults applies the image's limits. Both change the host's own record, while
  // `save` works on a copy that goes to the header alone.
  if (prepare != nullptr) prepare(*record, image);
  InitOverlayDefaults(record->settings);
  ProfileSettingsType block = record->settings;
  if (save != nullptr) save(block);
  WriteBlock(image, block);
}

}  // namespace

ImageHeaderType* ProfileImage() {
  return g_profiles.imageId < 0 ? nullptr : GetDataItemFromId(static_cast<u32>(g_profiles.imageId));
}

void SetProfileImage(ImageHeaderType* item) {
  g_profiles.imageId = item != nullptr ? i64(item->itemId) : -1;
}

void ResetProfileDialogs() {
  g_profiles.Reset();
  ResetProfiles();
}

std::int32_t dl_GetSingleProfile(wint_ProfileType* record, std::int16_t init) {
  if (!vorlan::proc::LibraryReady()) return 1;
  return GetProfile(
      record, init, kProfileSingle,
      [](ProfileSettingsType& s, const ImageHeaderType*) {
        // The single profile has its own saved line, width and markers because the working entries
        // are shared and the other dialogs overwrite them.
        FirstLineOnly(s, s.singleLine, s.singleUseWidth, s.singleWidth);
        std::copy(std::begin(s.singleMarkerShown), std::end(s.singleMarkerShown), s.markerShown);
      },
      [](wint_ProfileType& r, const ImageHeaderType*) {
        // These two values are set in the record only, on refreshes as well as on opening; the
        // header gets them when the host hands the record back.
        r.settings.peaksShown = 0;
        r.settings.initialisedAs = 3;
      },
      "dl_GetSingleProfile ProfileImPtr=%p");
}

std::int32_t dl_GetMultiProfile(wint_ProfileType* record, std::int16_t init) {
  if (!vorlan::proc::LibraryReady()) return 1;
  return GetProfile(
      record, init, kProfileMulti,
      [](ProfileSettingsType& s, const ImageHeaderType*) {
        std::copy(std::begin(s.multiLineShown), std::end(s.multiLineShown), s.lineShown);
        std::copy(std::begin(s.multiWidth), std::end(s.multiWidth), s.width);
        std::copy(std::begin(s.multiUseWidth), std::end(s.multiUseWidth), s.useWidth);
        // Only the first line has a separate saved copy, since the single and extra profiles
        // overwrite entry 0 alone.
        s.lines[0] = s.multiLine;
        EmptyArea(s);
        std::fill(std::begin(s.markerShown), std::end(s.markerShown), 0);
      },
      nullptr, "dl_GetSingleProfile ProfileImPtr=%p");
}

std::int32_t dl_GetExtraProfile(wint_ProfileType* record, std::int16_t init) {
  if (!vorlan::proc::LibraryReady()) return 1;
  return GetProfile(
      record, init, kProfileExtra,
      [](ProfileSettingsType& s, const ImageHeaderType*) {
        // The saved line is straightened first, so the block written back to the header holds the
        // straightened line too.
        Normalise(s.extraLine, s.extraDirection);
        FirstLineOnly(s, s.extraLine, s.extraUseWidth, s.extraWidth);
      },
      nullptr, "dl_GetExtraProfile ProfileImPtr=%p");
}

std::int32_t dl_GetRoughnessProfile(wint_ProfileType* record, std::int16_t init) {
  if (!vorlan::proc::LibraryReady()) return 1;
  return GetProfile(
      record, init, kProfileArea,
      [](ProfileSettingsType& s, const ImageHeaderType* image) {
        std::fill(std::begin(s.lineShown), std::end(s.lineShown), 0);
        const std::int32_t* a = s.area;
        const i32 nx = image->nx, ny = image->ny;
        // An empty, reversed or outlying rectangle is replaced by the middle half of the image:
        // 512 by 256 pixels gives columns 128 to 384 and rows 64 to 192.
        if (a[2] <= a[0] || a[3] <= a[1] || a[2] >= nx || a[3] >= ny || a[0] < 0 || a[1] < 0) {
          s.area[0] = nx / 4;
          s.area[1] = ny / 4;
          s.area[2] = 3 * nx / 4;
          s.area[3] = 3 * ny / 4;
        }
      },
      [](wint_ProfileType& r, const ImageHeaderType* image) {
        // The host's view scale: columns (left, right) by nx, rows (top,
        // bottom) by ny.
        std::int32_t* a = r.settings.area;
        // With nx 512, column 128 becomes 64. The product is formed in 64 bits so it cannot
        // overflow. Only the record is scaled; the header block keeps pixels.
        a[0] = static_cast<std::int32_t>(i64(a[0]) * 256 / image->nx);
        a[1] = static_cast<std::int32_t>(i64(a[1]) * 256 / image->ny);
        a[2] = static_cast<std::int32_t>(i64(a[2]) * 256 / image->nx);
        a[3] = static_cast<std::int32_t>(i64(a[3]) * 256 / image->ny);
      },
      "dl_GetSingleProfile ProfileImPtr=%p");
}

void dl_SetSingleProfile(wint_ProfileType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  SetProfile(record, "dl_SetSingleProfile %p %p", nullptr, [](ProfileSettingsType& s) {
    // Copying into the single fields lets dl_GetSingleProfile restore this line after another
    // dialog has used entry 0.
    s.singleLine = s.lines[0];
    s.singleWidth = s.width[0];
    s.singleUseWidth = s.useWidth[0];
    std::copy(std::begin(s.markerShown), std::end(s.markerShown), s.singleMarkerShown);
  });
}

void dl_SetMultiProfile(wint_ProfileType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  SetProfile(record, "dl_SetMultiProfile %p %p", nullptr, [](ProfileSettingsType& s) {
    std::copy(std::begin(s.lineShown), std::end(s.lineShown), s.multiLineShown);
    std::copy(std::begin(s.width), std::end(s.width), s.multiWidth);
    std::copy(std::begin(s.useWidth), std::end(s.useWidth), s.multiUseWidth);
    s.multiLine = s.lines[0];
  });
}

void dl_SetExtraProfile(wint_ProfileType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  SetProfile(
      record, "dl_SetExtraProfile %p %p",
      [](wint_ProfileType& r, const ImageHeaderType* image) {
        // The direction is the one already saved in the image's header, not the one in the host's
        // record.
        Normalise(r.settings.lines[0], ReadBlock(image).extraDirection);
      },
      [](ProfileSettingsType& s) {
        s.extraLine = s.lines[0];
        s.extraWidth = s.width[0];
        s.extraUseWidth = s.useWidth[0];
      });
}

void dl_SetRoughnessProfile(wint_ProfileType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  SetProfile(
      record, "dl_SetRoughnessProfile %p %p",
      [](wint_ProfileType& r, const ImageHeaderType* image) {
        std::int32_t* a = r.settings.area;
        // This reverses the scaling of dl_GetRoughnessProfile: 64 in the view becomes column 128
        // when nx is 512. No `save` step is needed, as the area is stored in the block's shared
        // field.
        a[0] = static_cast<std::int32_t>(i64(a[0]) * image->nx / 256);
        a[1] = static_cast<std::int32_t>(i64(a[1]) * image->ny / 256);
        a[2] = static_cast<std::int32_t>(i64(a[2]) * image->nx / 256);
        a[3] = static_cast<std::int32_t>(i64(a[3]) * image->ny / 256);
      },
      nullptr);
}

std::int32_t dl_cm_SaveSingleProfileData(const wint_ProfileType* record, const char* path) {
  if (!vorlan::proc::LibraryReady()) return 0;
  // The save works on the dialog's image, which need not be the current one. A null record gives
  // 0, the same answer as before the library is ready.
  return record != nullptr ? SaveSingleProfileData(ProfileImage(), record, path) : 0;
}

std::int32_t dl_cm_SaveMultiProfileData(const wint_ProfileType* record, const char* path) {
  if (!vorlan::proc::LibraryReady()) return 0;
  return record != nullptr ? SaveMultiProfileData(ProfileImage(), record, path, dl_AreaUnits()) : 0;
}

std::int32_t dl_cm_SaveExtraProfileData(const wint_ProfileType* record, const char* path) {
  if (!vorlan::proc::LibraryReady()) return 0;
  return record != nullptr ? SaveExtraProfileData(ProfileImage(), record, path) : 0;
}

std::int32_t dl_cm_SaveRoughnessProfileData(const wint_ProfileType* record, const char* path) {
  if (!vorlan::proc::LibraryReady()) return 0;
  return record != nullptr ? SaveRoughnessProfileData(ProfileImage(), record, path, dl_AreaUnits())
                           : 0;
}

void dl_SetMarkerNx(std::int16_t pair, std::int16_t end, std::int16_t marker) {
  if (!vorlan::proc::LibraryReady()) return;
  // The table has three pairs of two ends; anything else is a program error.
  if (pair < 0 || pair >= kProfileMarkerPairs || end < 0 || end > 1) {
    ReportError(kInternalError, "dl_SetMarkerNx %d %d", pair, end);
    return;
  }
  // The index takes effect at the next GetProfile call, which passes the table to CalcProfileData.
  g_profiles.markers[pair][end] = marker;
}
