// Records proclib's host hands over by pointer: the parameter, cantilever,
// calibration, lateral-modulation and background-subtraction records, and
// an item dropped from another window (its header, then its data entries,
// each as long as the buffer the host really holds). The first byte chooses
// the record, the rest fills it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_levelling.h"

namespace {

using vorlan::fuzz::FillRecord;

// The record as the host fills it, handed in and read back.
template <typename Record, typename Set, typename Get>
void SetAndGet(Set set, Get get, const std::uint8_t* data, std::size_t size) {
  auto record = FillRecord<Record>(data, size);
  set(record.get());
  get(record.get());
}

// A dropped item: the 6090 header bytes, then for each further entry a
// two-byte length (in units of 8 bytes) and that many bytes of data.
void Drop(const std::uint8_t* data, std::size_t size) {
  auto pick = std::make_unique<VFSPickUpType>();
  std::vector<std::vector<std::uint8_t>> buffers;
  buffers.emplace_back(6090, 0);
  const std::size_t header = std::min<std::size_t>(size, 6090);
  std::memcpy(buffers[0].data(), data, header);
  data += header;
  size -= header;
  while (size >= 2 && buffers.size() < 8) {
    const std::size_t want = (std::size_t(data[0]) | std::size_t(data[1]) << 8) * 8;
    data += 2;
    size -= 2;
    const std::size_t take = std::min(want, size);
    buffers.emplace_back(data, data + take);
    data += take;
    size -= take;
  }
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    pick->sizes[i] = static_cast<std::uint32_t>(buffers[i].size());
    pick->pointers[i] = buffers[i].empty() ? nullptr : buffers[i].data();
  }
  dl_VFS_drop_image(pick.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& env = vorlan::fuzz::Env();
  if (size == 0) return 0;
  const unsigned which = data[0] % 6;
  ++data;
  --size;
  switch (which) {
    case 0: SetAndGet<wint_ParamParamType>(dl_SetParamParam, dl_GetParamParam, data, size); break;
    case 1:
      SetAndGet<wint_CantileverParamType>(dl_SetCantiParam, dl_GetCantiParam, data, size);
      break;
    case 2: SetAndGet<wint_SPMCalType>(dl_SetSPMCalParam, dl_GetSPMCalParam, data, size); break;
    case 3:
      SetAndGet<LMCantileverImageParam>(dl_SetLMCantileverParam, dl_GetLMCantileverParam, data,
                                        size);
      break;
    case 4: dl_SetSubtBckgrndParam(FillRecord<wint_SubtBckgrndParamType>(data, size).get()); break;
    default: Drop(data, size); break;
  }
  env.Reset();
  return 0;
}
