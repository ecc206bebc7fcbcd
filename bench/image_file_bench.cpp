// Image file timings: saving and loading a 1024 x 1024 16-bit image. The
// counters "vs_write" and "vs_read" give our time divided by that of plain
// system calls moving the same bytes (open, one write or read, close; the
// write synced to disk, as our safe writer syncs every file it replaces;
// the read into new memory, as a loaded image's pixels are).
// Where libtiff is installed, the same pixels are also written and read as
// a plain 16-bit TIFF with it, and "vs_libtiff" gives our time divided by
// libtiff's.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_file.h"
#include "base/image_header.h"
#include "base/memory.h"

namespace {

constexpr int kSide = 1024;

// libtiff is loaded at run time so that the libraries never depend on it.
struct LibTiff {
  using Tiff = void*;
  Tiff (*open)(const char*, const char*) = nullptr;
  int (*setField)(Tiff, unsigned, ...) = nullptr;
  int (*writeScanline)(Tiff, void*, unsigned, unsigned) = nullptr;
  int (*readScanline)(Tiff, void*, unsigned, unsigned) = nullptr;
  void (*close)(Tiff) = nullptr;
  bool ok = false;

  LibTiff() {
    void* h = dlopen("libtiff.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!h) h = dlopen("libtiff.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    open = reinterpret_cast<decltype(open)>(dlsym(h, "TIFFOpen"));
    setField = reinterpret_cast<decltype(setField)>(dlsym(h, "TIFFSetField"));
    writeScanline = reinterpret_cast<decltype(writeScanline)>(dlsym(h, "TIFFWriteScanline"));
    readScanline = reinterpret_cast<decltype(readScanline)>(dlsym(h, "TIFFReadScanline"));
    close = reinterpret_cast<decltype(close)>(dlsym(h, "TIFFClose"));
    ok = open && setField && writeScanline && readScanline && close;
  }
};

const LibTiff& GetLibTiff() {
  static const LibTiff t;
  return t;
}

// A product folder of its own and one 1024 x 1024 image in the list.
struct Workspace {
  std::filesystem::path home;
  ImageHeaderType* image = nullptr;

  Workspace() {
    // Image-sized blocks come from the heap and stay there when freed, for
    // our load and for the plain read alike: with the allocator's moving
    // thresholds one of them took fresh pages from the system (a fault on
    // each page, the larger part of the time on a virtual machine) while
    // the other reused those the first had just freed.
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    home = std::filesystem::temp_directory_path() / ("vorlan_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("VORLAN_HOME", home.c_str(), 1);
    image = NewDataItem(nullptr);
    image->nx = image->ny = kSide;
    AllocImageData(image);
    for (int i = 0; i < kSide * kSide; ++i)
      image->pixelData[i] = static_cast<u16>(i * 2654435761u >> 16);
    SetCurrentData(image);
  }
  ~Workspace() {
    while (GetDataListHead()) EraseCurrentData(GetDataListHead());
    std::filesystem::remove_all(home);
  }
  std::string Path(const char* name) const { return (home / name).string(); }
};

Workspace& Space() {
  static Workspace w;
  return w;
}

// Plain system calls on the same bytes as our file.
double PlainWriteSeconds(const std::string& path, const std::vector<char>& bytes) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0)
    std::abort();
  ::close(fd);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of this thread, kernel time included: a read from the
// page cache is the processor's work, and unlike the clock on the wall
// this time does not grow while other programs hold the processor.
double ThreadSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The bytes go to new memory, as a loaded image's do.
double PlainReadSeconds(const std::string& path, std::size_t size) {
  const double start = ThreadSeconds();
  const std::unique_ptr<char[]> bytes(new char[size]);
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0 || ::read(fd, bytes.get(), size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fd);
  benchmark::DoNotOptimize(bytes.get());
  return ThreadSeconds() - start;
}

std::vector<char> FileBytes(const std::string& path) {
  std::vector<char> bytes(std::filesystem::file_size(path));
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0 || ::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  ::close(fd);
  return bytes;
}

double LibTiffWriteSeconds(const std::string& path, u16* pixels) {
  const LibTiff& t = GetLibTiff();
  const auto start = std::chrono::steady_clock::now();
  void* tif = t.open(path.c_str(), "w");
  t.setField(tif, 256u, kSide);  // ImageWidth
  t.setField(tif, 257u, kSide);  // ImageLength
  t.setField(tif, 258u, 16);     // BitsPerSample
  t.setField(tif, 262u, 1);      // PhotometricInterpretation: min-is-black
  t.setField(tif, 278u, kSide);  // RowsPerStrip
  for (int y = 0; y < kSide; ++y)
    t.writeScanline(tif, pixels + y * kSide, static_cast<unsigned>(y), 0);
  t.close(tif);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double LibTiffReadSeconds(const std::string& path, u16* pixels) {
  const LibTiff& t = GetLibTiff();
  const double start = ThreadSeconds();
  void* tif = t.open(path.c_str(), "r");
  for (int y = 0; y < kSide; ++y)
    t.readScanline(tif, pixels + y * kSide, static_cast<unsigned>(y), 0);
  t.close(tif);
  return ThreadSeconds() - start;
}

void BM_SaveTiffImage1024(benchmark::State& state) {
  Workspace& w = Space();
  const std::string path = w.Path("bench.tif");
  saveTiffImage(w.image, path.c_str(), 0);
  const std::vector<char> bytes = FileBytes(path);
  double ours = 0, plain = 0, theirs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(saveTiffImage(w.image, path.c_str(), 0));
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    plain += PlainWriteSeconds(w.Path("plain.bin"), bytes);
    if (GetLibTiff().ok) theirs += LibTiffWriteSeconds(w.Path("peer.tif"), w.image->pixelData);
    state.ResumeTiming();
  }
  state.counters["vs_write"] = ours / plain;
  if (theirs > 0) state.counters["vs_libtiff"] = ours / theirs;
}
BENCHMARK(BM_SaveTiffImage1024)->Unit(benchmark::kMillisecond);

void BM_LoadImage1024(benchmark::State& state) {
  Workspace& w = Space();
  const std::string path = w.Path("bench.tif");
  saveTiffImage(w.image, path.c_str(), 0);
  if (GetLibTiff().ok) LibTiffWriteSeconds(w.Path("peer.tif"), w.image->pixelData);
  std::vector<u16> peer(std::size_t{kSide} * kSide);
  const std::size_t size = std::filesystem::file_size(path);
  double ours = 0, plain = 0, theirs = 0;
  bool plainFirst = false;
  for (auto _ : state) {
    // The read that comes second finds the file's bytes (and the memory
    // the first one freed) in the processor's caches, the first finds what
    // libtiff left: each side goes first every other time.
    state.PauseTiming();
    if (plainFirst) plain += PlainReadSeconds(path, size);
    state.ResumeTiming();
    SetCurrentData(w.image);
    const double start = ThreadSeconds();
    benchmark::DoNotOptimize(loadImage(path.c_str(), false, false, true));
    ours += ThreadSeconds() - start;
    state.PauseTiming();
    EraseCurrentData(GetCurrentData());
    if (!plainFirst) plain += PlainReadSeconds(path, size);
    plainFirst = !plainFirst;
    if (GetLibTiff().ok) theirs += LibTiffReadSeconds(w.Path("peer.tif"), peer.data());
    state.ResumeTiming();
  }
  state.counters["vs_read"] = ours / plain;
  if (theirs > 0) state.counters["vs_libtiff"] = ours / theirs;
}
BENCHMARK(BM_LoadImage1024)->Unit(benchmark::kMillisecond);

}  // namespace
