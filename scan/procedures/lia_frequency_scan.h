// The lock-in frequency sweep: the oscillator is stepped over a range of
// frequencies and the lock-in's output recorded at each step as a spectrum
// item "LIA frequency scan" (kind 5); the person keeps or discards it. It
// runs on the worker of the lock-in frequency-sweep dialog and holds the
// lock-in link for its whole run.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// What the sweep needs of the lock-in frequency-sweep progress dialog
// (AutotuneLIAFreqDlg). The dialog makes itself the active one while it is
// open; the sweep runs only then.
class LiaSweepDialog {
 public:
  virtual ~LiaSweepDialog() = default;
  virtual void SetStatusText(const char* text) = 0;
  virtual void SetProgress(i32 percent) = 0;
  // Shows the new item and waits for the person's answer: 1 keeps it.
  virtual void WaitForUserInput(ImageHeaderType* item, i16* answer) = 0;
};
// The open dialog, or null when none is.
void SetActiveLiaSweepDialog(LiaSweepDialog* dialog);

inline constexpr int kLiaSweepPoints = 256;

// Sweeps lock-in 0's oscillator from start to end kHz in 256 steps, waiting
// (sweep seconds - 35) s over the whole sweep beyond the first step's 500 ms;
// with `magnitude` the peak is sought in the absolute values. Returns the
// frequency of the peak (kHz), or -1.0 when no sweep ran or it was
// cancelled (the escape flag); the oscillator is back at its frequency.
f64 lia_FrequencyScan(f64 start_khz, f64 end_khz, i16 sweep_seconds, u32 magnitude);
