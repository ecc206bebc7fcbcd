// Rendering images into a 512 x 512 frame store held in memory: a
// 1024 x 1024 image reduced by block means (look-up and shaded relief) and a
// 128 x 128 image magnified four times.
#include <benchmark/benchmark.h>

#include <vector>

#include "display/display_settings.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/row_renderer.h"

namespace {

void Render(benchmark::State& state, int n, u32 mode, i16 size) {
  std::vector<u8> index(512 * 512);
  VFS_open_vfs(VFSBuffers{index.data(), nullptr}, nullptr, 1, 512, 512, 512, 512);
  VFS_set_current_vfs(1);
  SetDisplayMode(size);
  SetRenderMode(mode);
  std::vector<u16> pixels(static_cast<size_t>(n) * n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      pixels[static_cast<size_t>(r) * n + c] = static_cast<u16>(40 * c + 17 * r);
  for (auto _ : state) {
    BeginFrameDrawing();
    SetDisplayOffset(0, 0);
    PrepareImageDisplay(n, n, 0, nullptr);
    for (int r = 0; r < n; ++r) DisplayImageLine(r, pixels.data() + static_cast<size_t>(r) * n);
    EndFrameDrawing();
    benchmark::DoNotOptimize(index.data());
  }
  state.SetItemsProcessed(state.iterations() * n * n);
  ResetFrameStores();
}

void BM_Render1024LookUp(benchmark::State& s) { Render(s, 1024, 0, 0); }
void BM_Render1024Shaded(benchmark::State& s) { Render(s, 1024, 1, 0); }
void BM_Render128Magnified(benchmark::State& s) { Render(s, 128, 0, 512); }
BENCHMARK(BM_Render1024LookUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render1024Shaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render128Magnified)->Unit(benchmark::kMillisecond);

}  // namespace
