// The system's tone generator (the Windows Beep): a tone of a frequency and
// a length; and the system's sound of a message type (MessageBeep). The
// stand-in plays nothing; it keeps a journal of the tones and sounds asked
// for, which tests and the stand-in host read.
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

// The sound of the information icon.
inline constexpr std::uint32_t kSoundInformation = 0x40;
void MessageSound(std::uint32_t type);
std::vector<std::uint32_t> MessageSoundJournal();

// Clears both journals.
void ClearToneJournal();

}  // namespace vorlan::platform
