/*
 * Saves and restores the instrument's parameter blocks as one flat byte image with fixed offsets.
 * Saving assembles the whole image in memory and then writes it in one go; loading reads the whole
 * file, checks it and only then overwrites the live blocks. SaveConfigFile and LoadConfigFile deal
 * with memory and disk alone, so the dl_pb_ entry points capture the controller state before a
 * save and apply it after a load.
 */
#include "scan/engine/config_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/errors.h"
#include "base/image_file_io.h"
#include "base/messages.h"
#include "platform/files.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/feature_mask.h"
#include "scan/lockin/lockin_params.h"

namespace {

namespace pf = vorlan::platform;

constexpr char kRevision[4] = {'7', '0', '0', '\0'};
constexpr char kSubRevision[3] = {'4', '2', '\0'};
constexpr i32 kOldestRevision = 700;

// The four revision bytes and three sub-revision bytes come first, hence 7. Each later offset adds
// the size of the block before it: 791 + 5488 = 6279.
constexpr std::size_t kAtCondition = 7;
constexpr std::size_t kAtSavedConditions = kAtCondition + sizeof(SPMCondition);
constexpr std::size_t kAtSpsParams = kAtSavedConditions + sizeof SavedSPMConditions;
constexpr std::size_t kAtLIAOptions = kAtSpsParams + sizeof(CSPSParamBlock);
constexpr std::size_t kAtLIAParams = kAtLIAOptions + sizeof(wint_SPMParamScanOptionType);
// A record that changes size would move every block after it. These checks stop the build then,
// before existing files could be read at wrong offsets.
static_assert(kAtSavedConditions == 791 && kAtSpsParams == 6279 && kAtLIAOptions == 24048 &&
              kAtLIAParams == 24362);
static_assert(kAtLIAParams + sizeof(LIAParamBlock) == kConfigFileBytes);

// A stored controller state is taken only with a channel count and clock
// index that the controller code can index with. The fields are read from
// the bytes: a record built in memory would set up the controller.
bool PlausibleState(const u8* state) {
  // Copied out bytewise, because the first record starts at offset 7 and its fields are not
  // aligned for direct access.
  i32 channels = 0;
  u32 clock = 0;
  std::memcpy(&channels, state + offsetof(SPMCondition, adc) + offsetof(CADCChannel, nChannels),
              sizeof channels);
  std::memcpy(&clock, state + offsetof(SPMCondition, clockIndex), sizeof clock);
  // The count may equal kChannels, but the index must stay below kEntries. As the index is
  // unsigned, a negative stored value turns into a huge one and fails too.
  return channels >= 0 && channels <= CADCChannel::kChannels &&
         clock < static_cast<u32>(CClockTable::kEntries);
}

bool PlausibleStates(const u8* image) {
  // The live state and the saved ones lie back to back, so the loop includes its limit: i = 0 is
  // the live state at 7, i = 1 the first saved one at 791, i = 7 the last at 5495.
  for (int i = 0; i <= kSavedSPMConditions; ++i)
    if (!PlausibleState(image + kAtCondition + i * sizeof(SPMCondition))) return false;
  return true;
}

void Trace(const char* name) {
  if (DebugFlag) TracePrintf("%s\n", name);
}

// The stored image of the blocks, in file order.
std::unique_ptr<u8[]> BuildConfigImage() {
  // The buffer starts uninitialised; the copies below fill every byte, as the asserted offsets and
  // total size show.
  std::unique_ptr<u8[]> image(new (std::nothrow) u8[kConfigFileBytes]);
  if (!image) return image;
  u8* p = image.get();
  std::memcpy(p, kRevision, sizeof kRevision);
  std::memcpy(p + sizeof kRevision, kSubRevision, sizeof kSubRevision);
  std::memcpy(p + kAtCondition, &qvSTM, sizeof qvSTM);
  std::memcpy(p + kAtSavedConditions, SavedSPMConditions, sizeof SavedSPMConditions);
  std::memcpy(p + kAtSpsParams, &sts_param, sizeof sts_param);
  std::memcpy(p + kAtLIAOptions, &LIAOptions, sizeof LIAOptions);
  std::memcpy(p + kAtLIAParams, &LIAParams, sizeof LIAParams);
  return image;
}

// A curve source the instrument does not offer is stored as topography.
void KeepSelectableSources() {
  const u32 mask = GetFeatureMask();
  // A source must have at least one bit set and none outside the mask. With mask 0x7, 0x4 is kept,
  // while 0, 0x8 and 0xC become 1. This changes the live settings, not just the stored copy.
  for (u32* source : {&sts_param.iv.dataSource, &sts_param.sv.dataSource, &sts_param.is.dataSource})
    if ((*source & mask) == 0 || (*source & ~mask) != 0) *source = 1;
}

}  // namespace

void SaveConfigFile(const char* path) {
  if (!ControllerOpen || !path || !path[0]) return;
  KeepSelectableSources();
  const std::unique_ptr<u8[]> image = BuildConfigImage();
  if (!image) {
    ReportError(err::kDataFileWrite);
    return;
  }
  pf::SafeFile file(path);
  if (!file) {
    ReportError(err::kDataFileOpen);
    return;
  }
  WriteAll(file.get(), image.get(), kConfigFileBytes);
  CommitWrittenFile(file, path, err::kDataFileWrite);
}

void LoadConfigFile(const char* path) {
  if (!ControllerOpen || !path || !path[0]) return;
  std::FILE* file = pf::OpenFile(path, "rb");
  if (!file) {
    ReportError(err::kDataFileOpen);
    return;
  }
  // One byte more than a configuration file holds tells a longer file.
  std::unique_ptr<u8[]> image(new (std::nothrow) u8[kConfigFileBytes + 1]);
  // A failed allocation leaves the count at 0, so it ends in the configuration read error below
  // without the buffer being touched.
  const std::size_t got = image ? std::fread(image.get(), 1, kConfigFileBytes + 1, file) : 0;
  if (std::fclose(file) != 0) {
    ReportError(err::kDataFileClose);
    return;
  }
  if (got < sizeof kRevision + sizeof kSubRevision) {
    ReportError(err::kConfigurationRead);
    return;
  }
  // The extra zero byte ends the text for atoi even if the file's four bytes hold none. Text that
  // is no number reads as 0 and is refused as too old.
  char revision[sizeof kRevision + 1] = {};
  std::memcpy(revision, image.get(), sizeof kRevision);
  if (std::atoi(revision) < kOldestRevision || got != kConfigFileBytes ||
      !PlausibleStates(image.get())) {
    ReportError(err::kConfigurationRead);
    return;
  }
  // The spectroscopy block is checked before anything is taken, so a bad
  // file changes nothing.
  auto sps = std::make_unique<CSPSParamBlock>(sts_param);
  // Works on a copy of the present settings. This is the last step that can refuse the file, so
  // all blocks are replaced together or not at all.
  if (!LoadSPSParamBlock(*sps, image.get() + kAtSpsParams, sizeof(CSPSParamBlock))) return;
  std::memcpy(static_cast<void*>(&qvSTM), image.get() + kAtCondition, sizeof qvSTM);
  std::memcpy(static_cast<void*>(SavedSPMConditions), image.get() + kAtSavedConditions,
              sizeof SavedSPMConditions);
  sts_param = *sps;
  std::memcpy(&LIAOptions, image.get() + kAtLIAOptions, sizeof LIAOptions);
  std::memcpy(&LIAParams, image.get() + kAtLIAParams, sizeof LIAParams);
}

void dl_pb_SaveConfig(const char* path) {
  Trace("dl_pb_SaveConfig");
  if (!path) return;
  CaptureSPMCondition();
  SaveConfigFile(path);
  ap_RefreshParamDisplays();
}

void dl_pb_LoadConfig(const char* path) {
  Trace("dl_pb_LoadConfig");
  if (!path) return;
  LoadConfigFile(path);
  // Loading only replaces records in memory, so the state is handed on here. After a refused file
  // qvSTM is unchanged, and that state is passed.
  ApplySPMCondition(&qvSTM);
  ap_RefreshParamDisplays();
}
