#include "scan/engine/live_oscilloscope.h"

#include <algorithm>

#include "base/types.h"
#include "scan/engine/live_display.h"
#include "scan/engine/oscilloscope.h"
#include "scan/hardware/stored_blocks.h"

namespace {

// The trace of the oscilloscope settings that shows a source, or null.
const OscilTraceParam* TraceOf(i32 source) {
  if (source == 0) return nullptr;
  for (const OscilTraceParam& trace : OscilParam.trace)
    if (static_cast<i32>(trace.source) == source) return &trace;
  return nullptr;
}

bool Shows(i32 source) { return OscilStts == kOscilReady && TraceOf(source) != nullptr; }

i32 Convert(const i16* line, f32* out, i32 source, i32 n, i32 gain, i32 offset, i32 amp_gain) {
  static i16 screen[kOscilMaxPoints];
  const OscilTraceParam* trace = TraceOf(source);
  if (!trace) return 1;
  // The conversion takes at most one oscilloscope trace at a time.
  for (i32 done = 0; done < n; done += kOscilMaxPoints) {
    const i32 m = std::min(n - done, kOscilMaxPoints);
    if (OscilConvertTrace(trace, line + done, screen, source, m, gain, offset, amp_gain, 1) != 0)
      return 1;
    std::copy(screen, screen + m, out + done);
  }
  return 0;
}

}  // namespace

void InstallLiveOscilloscope() {
  LiveDisplayLinks links;
  links.oscilloscope_shows = Shows;
  links.oscilloscope_convert = Convert;
  SetLiveDisplayLinks(links);
}
