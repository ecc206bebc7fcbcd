// Writes the seed corpora: small valid files of each kind, made by the
// library's own writers. Usage: fuzz_make_seeds CORPUS_FOLDER
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "base/mapping_file_section.h"
#include "base/mask_file.h"
#include "base/memory.h"
#include "base/stm_data_files.h"
#include "base/user_settings.h"
#include "display/colour_tables.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/multi_spec_support.h"
#include "fuzz/proc_settings_blocks.h"
#include "fuzz/proc_start.h"
#include "fuzz/seed_support.h"
#include "platform/profile.h"
#include "proc/imaging/fft_data.h"
#include "proc/spectra/reference_spectra.h"
#include "vorlan/proclib_find_file.h"
#include "vorlan/proclib_multi_spec.h"

namespace {

namespace fs = std::filesystem;
using vorlan::fuzz::Bytes;

using vorlan::fuzz::ReadAll;

// A seed: `prefix` (the bytes a fuzz program takes before the file), then
// the file the library wrote.
void Seed(const fs::path& corpus, const std::string& target, const std::string& name,
          const Bytes& prefix, const fs::path& file) {
  // When the file yields no bytes the prefix is dropped as well, so WriteSeed receives an empty
  // seed and not a prefix with nothing behind it.
  const Bytes body = ReadAll(file);
  Bytes seed = prefix;
  seed.insert(seed.end(), body.begin(), body.end());
  vorlan::fuzz::WriteSeed(corpus, target, name, body.empty() ? Bytes{} : seed);
}

// What the finder's fuzz program takes before the found file: its flags,
// the pattern with its length, and the finder's settings as the library
// hands them to the host.
Bytes FinderPrefix(u8 flags, const std::string& pattern) {
  // The pattern's length goes into a single byte, so a pattern may have at most 255 characters.
  // "*.tif" gives the flags, 5, the five characters without a terminator, then the raw bytes of
  // the settings record.
  Bytes prefix = {flags, static_cast<u8>(pattern.size())};
  prefix.insert(prefix.end(), pattern.begin(), pattern.end());
  wint_FindFileParamType settings{};
  dl_GetFindFileParam(&settings);
  const auto* bytes = reinterpret_cast<const u8*>(&settings);
  prefix.insert(prefix.end(), bytes, bytes + sizeof settings);
  return prefix;
}

// Adds an n x n image item and makes it the current one, which the save calls rely on because they
// are given no item. n has to fit the header's 16-bit sizes.
ImageHeaderType* PatternImage(int n) {
  ImageHeaderType* im = NewDataItem(GetCurrentData());
  im->nx = static_cast<i16>(n);
  im->ny = static_cast<i16>(n);
  im->kind = kKindImage;
  AllocImageData(im);
  // Cutting the product to 16 bits scatters neighbouring pixels: 7, 40510, 15477 and so on. As the
  // multiplier is odd, no value repeats within the first 65536 pixels, so even the 128 x 128 image
  // has all its pixels different.
  for (int i = 0; i < n * n; ++i) im->pixelData[i] = static_cast<u16>(i * 40503u + 7);
  std::snprintf(im->title, sizeof im->title, "%s", "Terraces");
  SetCurrentData(im);
  return im;
}

// Adds a curve of n points and makes it current, as PatternImage does for images. The item holds 2
// * n floats, and both halves get the same ramp: for n = 32 each runs from 0 to 7.75 in steps of
// 0.25.
ImageHeaderType* Spectrum(int n) {
  ImageHeaderType* im = NewDataItem(GetCurrentData());
  im->nx = static_cast<i16>(n);
  im->ny = 1;
  im->kind = kKindCurve;
  im->specData = AllocateSpecMem(n);
  for (int i = 0; i < 2 * n; ++i) im->specData[i] = static_cast<f32>(i % n) * 0.25f;
  std::snprintf(im->title, sizeof im->title, "%s", "I-V");
  SetCurrentData(im);
  return im;
}

// A 16 x 16 image with every section after its pixels: a mapping set of two
// planes, the LMC threshold-hit block and two attached reference spectra.
ImageHeaderType* ImageWithSections() {
  constexpr int n = 16;
  ImageHeaderType* im = PatternImage(n);
  im->mappingMode = 12;
  CITSHeaderType* set = AllocateCITSDataSet(2, n, n);
  for (int i = 0; i < 2; ++i) {
    CITSImageRecordType* r = CITSRecord(set, i);
    r->AdcGain = 10;
    r->AmpGain = 2;
    r->Voltage = 0.5f * static_cast<f32>(i);
    r->DataSource = 4;
    r->DataMax = 1.0f;
    std::snprintf(r->Title, sizeof r->Title, "plane %d", i);
    u16* plane = GetCITSImagePtr(set, i, 0);
    // The planes get separate value ranges, 0 to 255 in the first and 1000 to 1255 in the second,
    // so they can be told apart in the file.
    for (int k = 0; k < n * n; ++k) plane[k] = static_cast<u16>(i * 1000 + k);
  }
  SetMappingSet(im, set);
  AllocateHeaderMemory_LMCThresholdHitDataPtr(im, n, n);
  const i16 points = n;
  // The value 16 is copied to a fixed byte offset in the header and not through a named field, so
  // this line depends on the header's exact layout.
  std::memcpy(reinterpret_cast<u8*>(im) + 3326, &points, sizeof points);
  // Each pixel has 74 bytes in this block. Marking the first byte of every seventh pixel gives 37
  // marks, the last at pixel 252, byte 18648.
  for (int p = 0; p < n * n; p += 7) im->lmcThresholdHitData[p * 74] = 1;
  // The spectra form a chain: the first, of 8 points, hangs on the image and the second, of 9
  // points, on the first. The count stored in nSPSRefData after the loop must agree with the
  // number linked here.
  ImageHeaderType* last = im;
  for (int k = 0; k < 2; ++k) {
    ImageHeaderType* sp = AllocateHeader();
    InitImageHeader(sp, 8 + k, 1);
    sp->kind = kKindCurve;
    sp->specData = AllocateSpecMem(8 + k);
    for (int v = 0; v < 2 * (8 + k); ++v) sp->specData[v] = static_cast<f32>(v);
    SetSPSRefData(last, sp);
    last = sp;
  }
  im->nSPSRefData = 2;
  SetCurrentData(im);
  return im;
}

// A bitmap file of w x h pixels with `bits` per pixel (8 through a grey
// palette of 256, 24 plain, 32 with bit-field masks). The library reads
// bitmaps but writes none, so these seeds are encoded here.
Bytes BmpSeed(int bits, int w, int h) {
  const bool masks = bits == 32, palette = bits == 8;
  // The pixels start after the 14-byte file header, the 40-byte info header and whatever masks or
  // palette follow: at byte 1078 for 8 bits, 54 for 24 and 66 for 32.
  const std::size_t header = 14 + 40 + (masks ? 12 : 0) + (palette ? 1024 : 0);
  // Rows are padded to a multiple of four bytes: 5 pixels of 8 bits take 8 bytes, 7 pixels of 24
  // bits take 24.
  const std::size_t stride = (std::size_t(w) * bits + 31) / 32 * 4;
  Bytes b(header + stride * std::size_t(h), 0);
  // Stores the low n bytes of v, lowest first, as the bitmap format requires whatever the host's
  // byte order. Fields not put stay zero from the buffer's fill.
  auto put = [&b](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, std::uint32_t(b.size()), 4);
  put(10, std::uint32_t(header), 4);
  put(14, 40, 4);
  put(18, std::uint32_t(w), 4);
  put(22, std::uint32_t(h), 4);
  put(26, 1, 2);
  put(28, std::uint32_t(bits), 2);
  // Compression 3 announces bit-field masks, which then have to stand directly behind the info
  // header, at byte 54. The palette uses the same place in the 8-bit case.
  put(30, masks ? 3 : 0, 4);
  if (masks) put(54, 0xFF0000, 4), put(58, 0xFF00, 4), put(62, 0xFF, 4);
  if (palette)
    for (std::uint32_t i = 0; i < 256; ++i) put(54 + 4 * i, i * 0x010101, 4);
  for (std::size_t i = header; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 37);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_FOLDER\n");
    return 2;
  }
  // Each seed below follows one path: build an item, save it under C:\Vorlan, then read the same
  // file name back from the environment's home folder.
  const fs::path corpus = fs::absolute(argv[1]);
  auto& env = vorlan::fuzz::StartedEnv();
  const fs::path& home = env.Home();

  PatternImage(64);
  SaveSTMData(kSaveImage16, "C:\\Vorlan\\image16.tif", false);
  SaveSTMData(kSaveImage8, "C:\\Vorlan\\image8.tif", false);
  SaveSTMData(kSaveAsciiDump, "C:\\Vorlan\\image.asc", false);
  Seed(corpus, "image_file", "image16.tif", {}, home / "image16.tif");
  Seed(corpus, "image_file", "image8.tif", {}, home / "image8.tif");
  Seed(corpus, "dump_import", "ascii_image", {2}, home / "image.asc");
  Seed(corpus, "find_file", "image16.tif", FinderPrefix(2, "*.tif"), home / "image16.tif");
  env.Reset();

  // An FFT item: its display image, then its complex data.
  RegisterFftFileSection();
  ImageHeaderType* fft = PatternImage(32);
  if (AllocFFTData(fft)) {
    f32* v = FFTDataOf(fft);
    // Real and imaginary parts together make 2 * 32 * 32 floats, here cycling from -6 to 6 in
    // steps of 0.125.
    for (int i = 0; i < 2 * 32 * 32; ++i) v[i] = static_cast<f32>(i % 97) * 0.125f - 6.0f;
  }
  SaveSTMData(kSaveImage16, "C:\\Vorlan\\fft.tif", false);
  Seed(corpus, "image_file", "fft.tif", {}, home / "fft.tif");
  env.Reset();

  // The sections must be registered before the save for the file writer to know them.
  RegisterMappingFileSections();
  RegisterRefSpectraFileSection();
  ImageWithSections();
  // The answers are queued ahead of the save, as no user is there to give them.
  env.Ui().QueueAnswer(vorlan::platform::kIdYes);
  env.Ui().QueueAnswer(vorlan::platform::kIdYes);
  SaveSTMData(kSaveImage16, "C:\\Vorlan\\sections.tif", false);
  Seed(corpus, "image_file", "sections.tif", {}, home / "sections.tif");
  env.Reset();

  PatternImage(128);
  SaveSTMData(kSaveRawDump, "C:\\Vorlan\\image.bin", false);
  Seed(corpus, "dump_import", "raw_image", {0}, home / "image.bin");
  env.Reset();

  vorlan::fuzz::PlantMultiSpecSpectra();
  {
    CMultiSpecDisp* display = dl_GetMultiSpecDisp();
    display->Initialise(-1, -1, -1);
    // The selection and shift are set before saving so that the file carries them.
    display->params.items[2].selected = 1;
    display->params.items[2].shiftX = 0.5;
    display->SaveMultiSpecData("C:\\Vorlan\\overlay.msd");
    display->Finish(false);
    Seed(corpus, "multi_spec_file", "overlay.msd", {}, home / "overlay.msd");
  }
  env.Reset();

  Spectrum(32);
  SaveSTMData(kSaveSpectrumFile, "C:\\Vorlan\\curve.spc", false);
  Seed(corpus, "spectrum_file", "curve.spc", {}, home / "curve.spc");
  Seed(corpus, "find_file", "curve.spc", FinderPrefix(1, "*.spc"), home / "curve.spc");
  env.Reset();

  std::vector<u8> mask(32 * 32);
  // Diagonal stripes: a pixel is set where row plus column is divisible by three.
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = (i / 32 + i % 32) % 3 == 0 ? 0xFF : 0;
  SaveWindowFile("C:\\Vorlan\\mask.msk", 32, 32, mask.data());
  Seed(corpus, "mask_file", "mask.msk", {31, 0, 31, 0}, home / "mask.msk");

  namespace profile = vorlan::platform::profile;
  const std::string ini = (home / "settings.ini").string();
  u8 block[192];
  for (std::size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<u8>(i * 7);
  profile::WriteString(ini, "Default", "Revision", "700");
  profile::WriteString(ini, "Default", "Data Path", "C:\\Vorlan\\Default\\");
  profile::WriteStruct(ini, "Default", "Bias-Scroll-Pos", block, sizeof block);
  Seed(corpus, "profile", "settings.ini", {}, ini);

  // proclib's user settings file as the library first writes it, whole and
  // as blocks.
  SetUserName("Admin");
  SetConfigurationSection();
  InitialiseColourTables();
  InitialiseDisplayFonts();
  // The settings file has to be on disk before the seeds below, which are taken from it. Its name
  // ends in the user name, so SetUserName comes first.
  StoreConfigurationToDisk();
  char name[260];
  GetUserIniFileName(0, name);
  const std::string user = name;
  const std::string section = GetConfigurationSection();
  using vorlan::fuzz::kProcBlocks;
  using vorlan::fuzz::SettingsSeed;
  using vorlan::fuzz::WriteSeed;
  WriteSeed(corpus, "proc_settings", "display",
            SettingsSeed(0, kProcBlocks, user, section,
                         {"SPS Mapping Display", "Display Param", "Fonts", "LUT5"}));
  WriteSeed(corpus, "proc_settings", "tools",
            SettingsSeed(0, kProcBlocks, user, section,
                         {"Kernel 3x3", "Kernel 5x5", "Elastic Modulus", "Multi Spec Plot"}));
  Seed(corpus, "proc_settings", "settings.ini", {2}, home / "INIT" / "VorlanProc310-Admin.ini");

  // SaveLUT takes only a path, so the table to be saved is selected beforehand.
  SetColourTable(6);
  SaveLUT("C:\\Vorlan\\user6.lut");
  Seed(corpus, "colour_table_file", "user6.lut", {}, home / "user6.lut");
  WriteSeed(corpus, "bmp_file", "grey8.bmp", BmpSeed(8, 5, 3));
  WriteSeed(corpus, "bmp_file", "rgb24.bmp", BmpSeed(24, 7, 4));
  WriteSeed(corpus, "bmp_file", "masks32.bmp", BmpSeed(32, 3, 2));
  return 0;
}
