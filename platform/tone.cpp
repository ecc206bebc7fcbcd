/*
 * Appends the requested tones and message sounds to two lists in one process-wide journal. A
 * single mutex guards both lists, and the readers return copies, so a caller can walk a result
 * while other threads add entries.
 */
#include "platform/tone.h"

#include <mutex>

namespace vorlan::platform {

namespace {

struct Journal {
  std::mutex mutex;
  std::vector<ToneRecord> tones;
  std::vector<std::uint32_t> sounds;
};

// Constructed on first call, so use during another file's static initialisation also works.
Journal& TheJournal() {
  static Journal journal;
  return journal;
}

}  // namespace

void Tone(std::uint32_t hz, std::uint32_t ms) {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> lock(j.mutex);
  j.tones.push_back({hz, ms});
}

std::vector<ToneRecord> ToneJournal() {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> lock(j.mutex);
  return j.tones;
}

void MessageSound(std::uint32_t type) {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> lock(j.mutex);
  j.sounds.push_back(type);
}

std::vector<std::uint32_t> MessageSoundJournal() {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> lock(j.mutex);
  return j.sounds;
}

void ClearToneJournal() {
  Journal& j = TheJournal();
  std::lock_guard<std::mutex> lock(j.mutex);
  j.tones.clear();
  j.sounds.clear();
}

}  // namespace vorlan::platform
