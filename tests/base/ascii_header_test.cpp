// The ASCII header of an item.
#include "base/ascii_header.h"

#include "base/flavour.h"
#include "base/image_file_support.h"
#include "base/stm_data_files.h"
#include "display/info_panel.h"

namespace {

class AsciiHeader : public ImageFileTest {};

TEST_F(AsciiHeader, InformationLinesThenDataAndMeasurementLines) {
  ImageHeaderType* im = PatternImage(128);
  im->dataAtRaw0 = -1.5f;
  im->dataAtRaw65535 = 2.25f;
  im->spmType = 1;
  im->afmMode = 4;
  ASSERT_EQ(SaveSTMData(kSaveAsciiHeader, Path("h.txt").c_str(), false), 0);
  const Bytes b = Read("h.txt");
  const std::string text(b.begin(), b.end());
  std::string lines;
  // Lines end with CR LF on disk, as the legacy text-mode files have them.
  for (i16 i = 0; i < InfoLineCount(); ++i) lines += std::string(InfoLines()[i].text) + "\r\n";
  EXPECT_EQ(text, lines + "Data 0x0000: -1.500\r\nData 0xffff: 2.250\r\nFM\r\n");

  im->spmType = 2;
  ASSERT_EQ(SaveAsciiHeader(im, Path("s.txt").c_str()), 0);
  const Bytes s = Read("s.txt");
  // scanlib writes the unit after a slash, proclib in brackets.
  const std::string current = vorlan::flavour::kScanLib ? "Current/nA" : "Current [nA]";
  EXPECT_NE(std::string(s.begin(), s.end()).find("Data 0xffff: 2.250\r\n" + current + "\r\n"),
            std::string::npos);

  im->spmType = 1;
  im->afmMode = 3;
  ASSERT_EQ(SaveAsciiHeader(im, Path("u.txt").c_str()), 0);
  EXPECT_EQ(Reports("SaveAsciiHeader mode = 1 3"), 1u);
  EXPECT_EQ(SaveAsciiHeader(nullptr, Path("n.txt").c_str()), 1);
  EXPECT_EQ(Errors("No images in memory"), 1u);
}

}  // namespace
