// Image files with damaged header values that the reader takes as they are
// and the display must survive: opening them shows the image and its
// information panel without undefined conversions.
#include <cmath>
#include <limits>
#include <string>

#include "base/image_file_support.h"
#include "base/stm_data_files.h"
#include "display/info_panel.h"

namespace {

class ImageFileRegression : public ImageFileTest {
 protected:
  static bool Shown(const std::string& text) {
    for (int i = 0; i < InfoLineCount(); ++i)
      if (text == InfoLines()[i].text) return true;
    return false;
  }
};

// A scan angle of 9.5e14 degrees (found by fuzzing) overflowed the whole
// degrees of the "Image Angle" line.
TEST_F(ImageFileRegression, ScanAngleBeyondAnIntIsShownSaturated) {
  struct Case {
    f32 angle;
    const char* line;
  };
  const Case cases[] = {
      {9.51496e14f, "Image Angle : 2147483647deg"},
      {-3.0e38f, "Image Angle : -2147483648deg"},
      {std::numeric_limits<f32>::quiet_NaN(), "Image Angle : 0deg"},
      {45.7f, "Image Angle : 45deg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ImageHeaderType* im = PatternImage(16);
    im->scanAngle = c.angle;
    im->clockPeriod = 0.5;
    ASSERT_EQ(saveTiffImage(im, Path("angle.tif").c_str(), 0), 0);
    EraseCurrentData(im);

    ClearInfoLines();
    ASSERT_EQ(OpenSTMData(kOpenImageFile, Path("angle.tif").c_str(), false, false, false), 0);
    ASSERT_NE(GetCurrentData(), nullptr);
    EXPECT_TRUE(Shown(c.line));
    EraseCurrentData(GetCurrentData());
  }
}

}  // namespace
