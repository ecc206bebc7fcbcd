// The host's live view beside scanlib's scan window: the last scan line the
// library sent to the line view (ap_NewScanLine, in the oscilloscope's
// screen units: 2047 counts span eight divisions) drawn as a trace on a
// graticule, and the two gauges of the last scan status (ap_ShowScanStatus:
// per channel a state, a position -1024 .. 1023 and a unit) as bars. The
// real host draws these in its own panels; this one saves them as a PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::host {

class LiveView {
 public:
  static constexpr int kWidth = 512;
  static constexpr int kHeight = 320;

  void SetLine(const float* values, int count);
  // The 44-byte scan status block.
  void SetStatus(const void* block);
  bool HasLine() const { return !line_.empty(); }
  int Lines() const { return lines_; }
  // The gauge position of channel 0 or 1, or 0 while none was sent.
  int Gauge(int channel) const { return gauge_[channel & 1]; }

  // The view as kWidth x kHeight RGB bytes.
  std::vector<std::uint8_t> Render() const;
  bool SavePng(const std::string& path) const;

 private:
  std::vector<float> line_;
  int lines_ = 0;
  int state_[2] = {3, 3};
  int gauge_[2] = {0, 0};
  std::string unit_[2];
};

// Writes width x height RGB bytes as a PNG (through the safe writer); false
// when it cannot.
bool WriteRgbPng(const std::string& path, int width, int height,
                 const std::vector<std::uint8_t>& rgb);

}  // namespace vorlan::host
