// The system's tone generator (the Windows Beep): a tone of a frequency and
// a length. The stand-in plays nothing; it keeps a journal of the tones
// asked for, which tests and the stand-in host read.
#pragma once
#include <cstdint>
#include <vector>

namespace vorlan::platform {

struct ToneRecord {
  std::uint32_t hz;
  std::uint32_t ms;
};

void Tone(std::uint32_t hz, std::uint32_t ms);
std::vector<ToneRecord> ToneJournal();
void ClearToneJournal();

}  // namespace vorlan::platform
