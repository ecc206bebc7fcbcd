// Every data, export and settings writer of the libraries under every fault
// of the file layer: the file it replaces keeps its old bytes, the failure is
// reported, and no partial file is left under any name.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ascii_header.h"
#include "base/data_dump.h"
#include "base/image_file_support.h"
#include "base/mask_file.h"
#include "base/spectrum_file.h"
#include "base/stm_data_files.h"
#include "base/user_settings.h"
#include "display/colour_tables.h"
#include "platform/file_fault_support.h"
#include "vorlan/proclib_display.h"
#if !defined(VORLAN_SCANLIB)
#include "support/started_proclib.h"
#endif

namespace {

class SafeWrites : public ImageFileTest {
 protected:
  void SetUp() override {
    ImageFileTest::SetUp();
    std::filesystem::create_directories(home_ / "out");
  }
  void TearDown() override {
    vorlan::platform::InjectFileFault(vorlan::platform::FileFault::kNone);
    ImageFileTest::TearDown();
  }
  std::filesystem::path Out(const std::string& name) const { return home_ / "out" / name; }
  // A writer that answers nothing: success is no new error in the log.
  std::function<bool()> Quietly(std::function<void()> write) {
    return [this, write] {
      const std::size_t before = ErrorLines();
      write();
      return ErrorLines() == before;
    };
  }
};

TEST_F(SafeWrites, EveryWriterKeepsTheOldFileUnderEveryFault) {
#if !defined(VORLAN_SCANLIB)
  // proclib's export runs in a started library only.
  ASSERT_TRUE(StartProclibOnce());
#endif
  ImageHeaderType* image = PatternImage(128);
  ImageHeaderType* spectrum = Spectrum(image, 64);
  auto save = [this](ImageHeaderType* item, i32 type, const std::string& name) {
    return [this, item, type, name] {
      SetCurrentData(item);
      return SaveSTMData(type, Out(name).string().c_str(), false) == 0;
    };
  };
  struct Case {
    const char* name;
    std::function<bool()> write;
  };
  std::vector<u8> mask(128 * 128, 0);
  mask[77] = 1;
  std::vector<u8> block(5000, 0x5A);
  const u32 length = static_cast<u32>(block.size());
  std::memcpy(block.data(), &length, sizeof length);
  std::ofstream(home_ / "source.ini", std::ios::binary) << "[General]\r\nLogin=Admin\r\n";
  ColourTableNo = 6;

  const Case cases[] = {
    {"image.tif", save(image, kSaveImage16, "image.tif")},
    {"image8.tif", save(image, kSaveImage8, "image8.tif")},
    {"image.raw", save(image, kSaveRawDump, "image.raw")},
    {"image.asc", save(image, kSaveAsciiDump, "image.asc")},
    {"image.txt", save(image, kSaveAsciiHeader, "image.txt")},
    {"curve.spc", save(spectrum, kSaveSpectrumFile, "curve.spc")},
    {"curve.dat", save(spectrum, kSaveSpectrumText, "curve.dat")},
    {"curve.txt", save(spectrum, kSaveAsciiHeader, "curve.txt")},
    {"window.msk",
     [&] {
       return SaveWindowFile(Out("window.msk").string().c_str(), 128, 128, mask.data()) == 0;
     }},
    {"user.lut", Quietly([&] { SaveLUT(Out("user.lut").string().c_str()); })},
    {"block.bin",
     Quietly([&] { WriteMemoryBlockFile(Out("block.bin").string().c_str(), block.data()); })},
#if !defined(VORLAN_SCANLIB)  // proclib's export
    {"bitmap.bmp", Quietly([&] {
       dl_SaveWindow(Out("bitmap.bmp").string().c_str(), block.data(), 8, 0, kSaveWindowBitmap);
     })},
#endif
    {"copy.ini",
     [&] { return CopySettingsFile((home_ / "source.ini").string(), Out("copy.ini").string()); }},
  };
  for (const Case& c : cases)
    file_faults::ExpectEveryFaultKeepsOldFile(c.name, Out(c.name), c.write);
  // A full disk is named as such.
  EXPECT_GT(Errors("Not enough disk space"), 0u);
}

TEST_F(SafeWrites, AsciiImagesReadWithEitherLineEnd) {
  // Values 16 to a line, as other programs write them, with both line ends.
  std::vector<u16> pixels(128 * 128);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<u16>(i * 7 + 3);
  for (const char* end : {"\r\n", "\n"}) {
    std::string text;
    for (std::size_t i = 0; i < pixels.size(); ++i)
      text += std::to_string(pixels[i]) + (i % 16 == 15 ? end : " ");
    Write("values.asc", Bytes(text.begin(), text.end()));
    ASSERT_EQ(OpenSTMData(kOpenAsciiImage, Path("values.asc").c_str(), false, false, true), 0);
    const ImageHeaderType* read = GetCurrentData();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::vector<u16>(read->pixelData, read->pixelData + pixels.size()), pixels)
        << (end[0] == '\r' ? "CR LF" : "LF");
  }
}

}  // namespace
