// The host's live view of scanlib's scan window: the last line drawn as a
// trace in the oscilloscope's screen units and the two gauges as bars from
// the centre, with their units.
#include "host/live_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using vorlan::host::LiveView;

struct Pixel {
  std::uint8_t r, g, b;
};

Pixel At(const std::vector<std::uint8_t>& rgb, int x, int y) {
  const std::uint8_t* p = &rgb[(std::size_t(y) * LiveView::kWidth + x) * 3];
  return {p[0], p[1], p[2]};
}

bool IsTrace(Pixel p) { return p.r == 80 && p.g == 255 && p.b == 80; }
bool IsBar(Pixel p) { return p.r == 230 && p.g == 160 && p.b == 40; }

TEST(LiveView, DrawsTheLastLineAndTheGauges) {
  LiveView view;
  // A flat line a quarter of the screen above the middle.
  std::vector<float> line(64, 512.0f);
  view.SetLine(line.data(), int(line.size()));
  std::uint8_t status[44] = {};
  const std::int32_t on = 1, off = 3;
  const std::int16_t right = 1023;
  std::memcpy(status, &on, 4);
  std::memcpy(status + 4, &right, 2);
  std::memcpy(status + 6, "nm", 2);
  std::memcpy(status + 22, &off, 4);
  view.SetStatus(status);
  EXPECT_EQ(view.Lines(), 1);
  EXPECT_EQ(view.Gauge(0), 1023);

  const std::vector<std::uint8_t> rgb = view.Render();
  ASSERT_EQ(rgb.size(), std::size_t(LiveView::kWidth) * LiveView::kHeight * 3);
  EXPECT_TRUE(IsTrace(At(rgb, 200, 64))) << "the trace at +512 counts";
  EXPECT_FALSE(IsTrace(At(rgb, 200, 128)));
  EXPECT_TRUE(IsBar(At(rgb, 400, 274))) << "gauge 0 to the right";
  EXPECT_FALSE(IsBar(At(rgb, 100, 274)));
  EXPECT_FALSE(IsBar(At(rgb, 400, 302))) << "gauge 1 has no signal";
}

}  // namespace
