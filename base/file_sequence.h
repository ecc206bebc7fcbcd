// Numbered data-file names: a base name ending in a running number, handed
// out with ".tif". proclib replays a series of stored images through it;
// scanlib names the files of a grab-and-repeat series with it, optionally
// with a channel letter A..D before the number.
#pragma once
#include <string>

#include "base/types.h"

class CDataFileName {
 public:
  // Number of digits of the running number: 10, or 2 for a replay series
  // whose files end in two digits.
  u32 digits = 10;
  // Files found in the replay sequence.
  u32 count = 0;
  // The name without extension, ending in the digits of the current number.
  std::string base;
  // The last full name handed out.
  std::string full;
  // scanlib: scans of the grab-and-repeat series still to run, and the scan
  // time reported to the host.
  i32 counter = 0;
  f64 time = 0.0;

  // Starts a series at number 0 from a stem: the extension and ten trailing
  // digits are cut off.
  void SetStem(const char* stem);
  // The same, with the channel letter A before the number.
  void SetStemChannels(const char* stem);
  // base + ".tif", kept in `full`.
  const std::string& FullName();
  // Advances the number by one.
  void Next();
  // Sets the number to n and returns the full name.
  const std::string& SetNumber(i32 n);
  // The full name of channel 0..3 (letters A..D) at the present number;
  // another channel leaves the name as it was.
  const std::string& ChannelName(i32 channel);
  // SetStem, then advances past the files that exist; returns how many.
  i32 StartAtFreeName(const char* stem);
};

// The library's one sequence.
CDataFileName& DataFileName();

// Sets base and digits from a path: the extension is removed, then ten or two
// trailing digits; the sequence always restarts at number 0.
void SetSeqFileBase(CDataFileName& seq, const char* path);
// base gets the next number.
void AdvanceSeqFileName(CDataFileName& seq);
// The name of file n of the sequence (stored in `full`).
const char* GetSeqFileName(CDataFileName& seq, i32 n);
// base + ".tif" (stored in `full`).
const char* GetSeqFullName(CDataFileName& seq);
// SetSeqFileBase, then counts the files numbered 0, 1, 2, ... that exist
// without a gap.
u32 FindNextSeqFile(CDataFileName& seq, const char* path);
