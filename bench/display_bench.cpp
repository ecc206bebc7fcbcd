// Display hot paths: a whole frame of rows through the memory fast path (with
// the true-colour mirror), and the replay of a busy display list.
#include <benchmark/benchmark.h>

#include <vector>

#include "display/display_list.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "platform/device_context.h"

namespace {

// Opens store 1 over its own buffers and makes it current. The destructor's body closes the store
// before the members are destroyed, so the buffers and the window outlive its use of them.
struct Frame {
  Frame() : index(512 * 512), rgb(512 * 512 * 3), window(512, 512) {
    SetTrueColourFlag(true);
    VFS_open_vfs(VFSBuffers{index.data(), rgb.data()}, &window, 1, 512, 512, 512, 512);
    VFS_set_current_vfs(1);
  }
  ~Frame() { VFS_close_vfs(1); }
  std::vector<u8> index, rgb;
  vorlan::platform::SurfaceWindow window;
};

void BM_FrameOfRowsInMemory(benchmark::State& state) {
  Frame frame;
  std::vector<u8> row(512);
  // Four neighbouring pixels share a value, and the row runs from 35 to 35 + 127 = 162.
  for (int x = 0; x < 512; ++x) row[x] = u8(35 + x / 4);
  for (auto _ : state) {
    BeginFrameDrawing();
    for (int y = 0; y < 512; ++y) FramePutLine(row.data(), 512, 0, y);
    EndFrameDrawing();
    benchmark::DoNotOptimize(frame.rgb.data());
  }
  // An item is one pixel here, but one recorded line in the replay below.
  state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_FrameOfRowsInMemory);

void BM_ReplayThousandItems(benchmark::State& state) {
  Frame frame;
  CVfs& list = *CurrentVFS()->displayList;
  BeginFrameDrawing();
  // The list is filled once, outside the timed loop, so only clearing the journal and replaying
  // are measured. At i = 512 the end points start over.
  for (int i = 0; i < 1000; ++i) list.DrawLine(i % 512, 0, 511 - i % 512, 511, 0xFF00 + i, 1);
  EndFrameDrawing();
  vorlan::platform::DeviceContext dc(1024, 1024);
  for (auto _ : state) {
    dc.ClearJournal();
    list.RedrawVFS({0, 0, 1023, 1023}, {0, 0, 1023, 1023}, &dc);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ReplayThousandItems);

}  // namespace
