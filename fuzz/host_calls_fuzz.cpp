// A sequence of the host's export calls with arguments and records from the
// input, through the stand-in host with both libraries loaded and started
// (scanlib on the simulated instrument, offline; proclib with its frame
// store): images dropped into proclib, its filters, image arithmetic,
// background subtraction and kernels, the steps through and erasures of its
// item list, its display and the display, plot and colour records of both
// libraries, and scanlib's scan, bias and feedback records; the person's
// answer to the next box may be queued. Each input is a list of calls: one
// byte names the call, the bytes after it its arguments or record. After every call the item list
// must hold together (the items counted, exactly one of them current, the current item the one the
// list says), and every box the libraries showed must carry a text of their catalogue. The
// libraries are started once; each input begins from their records as they started and ends with
// every item closed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/display_window.h"
#include "host/host.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "vorlan/colour_records.h"
#include "vorlan/display_param.h"
#include "vorlan/drag_drop.h"
#include "vorlan/host_string.h"
#include "vorlan/image_record.h"
#include "vorlan/plot_param.h"
#include "vorlan/proclib_colour.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_filters.h"
#include "vorlan/proclib_image_math.h"
#include "vorlan/proclib_levelling.h"
#include "vorlan/scanlib_display.h"
#include "vorlan/scanlib_params.h"

namespace {

namespace fs = std::filesystem;
using vorlan::host::Flavour;

// The scanlib start-up options of an offline installation: internal clock,
// lock-in, temperature unit and Kelvin probe.
constexpr const char* kScanOptions = "/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM ";

// Each new image is drawn into the 512 x 512 frame store, which takes tens
// of milliseconds under the sanitizers: an input makes at most this many
// calls.
constexpr int kCallsPerInput = 24;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// The input, taken from the front.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return size_ == 0; }
  std::uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  // A record as far as the input reaches, zero beyond; on the heap, so the
  // sanitizer sees a read past its end.
  template <typename Record>
  std::unique_ptr<Record> Take() {
    auto record = std::make_unique<Record>();
    const std::size_t n = std::min(size_, sizeof(Record));
    std::memcpy(static_cast<void*>(record.get()), data_, n);
    data_ += n;
    size_ -= n;
    return record;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A record of the host's taken through its Get export when the library
// started and handed back through its Set export at each input's start.
template <typename Record, typename Get, typename Set>
struct Kept {
  Get get = nullptr;
  Set set = nullptr;
  Record started{};
  void Capture() { (void)get(&started); }
  void Restore() {
    auto copy = std::make_unique<Record>(started);
    (void)set(copy.get());
  }
  // The host's record from the input handed in, then read back into it.
  void SetThenGet(Input& in) {
    auto record = in.Take<Record>();
    (void)set(record.get());
    (void)get(record.get());
  }
};

class Calls {
 public:
  Calls() : clock_({2026, 1, 2, 5, 9, 5, 3, 0}) {
    ::setenv("VORLAN_HOME", Home().c_str(), 1);
    ::setenv("VORLAN_DAQ", "sim", 1);
    // Waits pass at once on a clock of the program's own.
    vorlan::platform::SetClock(&clock_);
    host_ = std::make_unique<vorlan::host::Host>();
    if (host_->Start(Flavour::kScan, kScanOptions) != 0) Fail("scanlib did not start");
    if (host_->Start(Flavour::kProc, "") != 0) Fail("proclib did not start");
    if (vorlan::host::OpenFrameStore(host_->Proc(), Proc(), 1, false) != 0)
      Fail("proclib opened no frame store");
    Bind();
    EachKept([](auto& kept) { kept.Capture(); });
    (void)get_colour_(&colour_);
    EndInput();
  }

  void Run(Input& in) {
    EachKept([](auto& kept) { kept.Restore(); });
    {
      auto colour = std::make_unique<wint_ColourParamType>(colour_);
      set_colour_(colour.get());
    }
    for (int calls = 0; !in.Empty() && calls < kCallsPerInput; ++calls) {
      const std::size_t boxes = host_->Ui().Journal().size();
      Call(in);
      CheckItems();
      CheckBoxes(boxes);
    }
    EndInput();
  }

 private:
  template <typename Fn>
  void EachKept(Fn fn) {
    fn(scan_display_);
    fn(proc_display_);
    fn(scan_plot_);
    fn(proc_plot_);
    fn(scan_param_);
    fn(bias_);
    fn(feedback_);
    fn(spm_display_);
  }

  const vorlan::host::Library& Scan() { return host_->GetLibrary(Flavour::kScan); }
  const vorlan::host::Library& Proc() { return host_->GetLibrary(Flavour::kProc); }

  template <typename Fn>
  Fn Need(const vorlan::host::Library& library, const char* name) {
    Fn fn = library.Bind<Fn>(name);
    if (fn == nullptr) Fail(std::string("no export ") + name);
    return fn;
  }
#define BIND(library, name) Need<decltype(&name)>(library(), #name)

  void Bind() {
    scan_display_ = {BIND(Scan, dl_GetDisplayParam), BIND(Scan, dl_SetDisplayParam)};
    proc_display_ = {BIND(Proc, dl_GetDisplayParam), BIND(Proc, dl_SetDisplayParam)};
    scan_plot_ = {BIND(Scan, dl_GetPlotParam), BIND(Scan, dl_SetPlotParam)};
    proc_plot_ = {BIND(Proc, dl_GetPlotParam), BIND(Proc, dl_SetPlotParam)};
    scan_param_ = {BIND(Scan, dl_GetSPMParam_Scan), BIND(Scan, dl_SetSPMParam_Scan)};
    bias_ = {BIND(Scan, dl_GetSPMParam_Bias), BIND(Scan, dl_SetSPMParam_Bias)};
    feedback_ = {BIND(Scan, dl_GetSPMParam_FBack), BIND(Scan, dl_SetSPMParam_FBack)};
    spm_display_ = {BIND(Scan, dl_GetSPMParamDisplay), BIND(Scan, dl_SetSPMParamDisplay)};
    get_colour_ = BIND(Proc, dl_GetColourParam);
    set_colour_ = BIND(Proc, dl_SetColourParam);
    set_scan_colour_ = BIND(Scan, dl_SetColourParam);
    drop_ = BIND(Proc, dl_VFS_drop_image);
    describe_ = BIND(Proc, dl_GetDataDescriptor);
    current_ = BIND(Proc, dl_GetCurrentImagePtr);
    erase_all_ = BIND(Proc, dl_EraseAllData);
    median5_ = BIND(Proc, dl_ImageMedianFilter5);
    median9_ = BIND(Proc, dl_ImageMedianFilter9);
    convolve3_ = BIND(Proc, dl_Convolve3x3);
    convolve5_ = BIND(Proc, dl_Convolve5x5);
    edge3_ = BIND(Proc, dl_EdgeEnhance3x3);
    get_kernel3_ = BIND(Proc, dl_Get3x3KernelParam);
    set_kernel3_ = BIND(Proc, dl_Set3x3KernelParam);
    single_math_ = BIND(Proc, dl_SingleImageMath);
    double_math_ = BIND(Proc, dl_DoubleImageMath);
    normalise_ = BIND(Proc, dl_NormaliseImage);
    normalise_sd_ = BIND(Proc, dl_NormaliseSD);
    fix_z_ = BIND(Proc, dl_FixImageZScale);
    get_background_ = BIND(Proc, dl_GetSubtBckgrndParam);
    set_background_ = BIND(Proc, dl_SetSubtBckgrndParam);
    subtract_ = BIND(Proc, dl_pb_SubtBckgrnd);
    next_ = BIND(Proc, dl_NextData1);
    previous_ = BIND(Proc, dl_PreviousData1);
    next_type_ = BIND(Proc, dl_NextDataType1);
    previous_type_ = BIND(Proc, dl_PreviousDataType1);
    erase_next_ = BIND(Proc, dl_EraseDataNext);
    erase_previous_ = BIND(Proc, dl_EraseDataPrevious);
    erase_others_ = BIND(Proc, dl_EraseAllDataExceptCurrent);
    set_item_ = BIND(Proc, dl_SetDataItem);
    // proclib's display exports, named here: their header and scanlib's
    // declare records of the same name.
    display_image_ = Need<Action>(Proc(), "dl_pb_DisplayImage");
    display_data_ = Need<Action>(Proc(), "dl_DisplayData");
    full_display_ = Need<Action>(Proc(), "dl_FullDisplay");
  }
#undef BIND

  // An n x n image (2 to 65 pixels a side) whose pixels come from the
  // input, dropped into proclib as from the other library's window.
  void DropImage(Input& in) {
    const int n = 2 + in.Byte() % 64;
    auto header = std::make_unique<ImageHeaderType>();
    header->RevNo = 700;
    header->SubRevNo = 42;
    header->kind = 1;
    header->source = 1 + in.Byte() % 4;
    header->scanParamsValid = 1;
    header->nx = header->ny = static_cast<std::int16_t>(n);
    header->scanSizeX = header->scanSizeY = 1.0f + in.Byte();
    header->dataAtRaw0 = 0.0f;
    header->dataAtRaw65535 = 10.0f;
    for (int i = 0; i < 256; ++i) header->lut[i] = static_cast<std::uint8_t>(i);
    std::snprintf(header->title, sizeof header->title, "fuzz %d", n);
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(n) * n);
    const std::uint16_t a = in.Word(), b = in.Word();
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint16_t>(a * (i % static_cast<std::size_t>(n)) + b * (i / n));
    auto pick = std::make_unique<VFSPickUpType>();
    pick->sizes[0] = kStoredHeaderBytes;
    pick->pointers[0] = header.get();
    pick->sizes[1] = static_cast<std::uint32_t>(pixels.size() * 2);
    pick->pointers[1] = pixels.data();
    const std::size_t boxes = host_->Ui().Journal().size();
    if (drop_(pick.get()) != 0 && host_->Ui().Journal().size() == boxes)
      Fail("a refused drop reported nothing");
  }

  void Call(Input& in) {
    switch (in.Byte() % 25) {
      case 0: DropImage(in); break;
      case 24:
        // The person's answer to the next box the libraries show.
        host_->Ui().QueueAnswer(in.Byte() & 1 ? vorlan::platform::kIdOk
                                              : vorlan::platform::kIdCancel);
        break;
      case 1: (in.Byte() & 1 ? median9_ : median5_)(); break;
      case 2: {
        const std::uint16_t kind = in.Byte() % 10;
        switch (in.Byte() % 3) {
          case 0: convolve3_(kind); break;
          case 1: convolve5_(kind); break;
          default: edge3_(kind); break;
        }
        break;
      }
      case 3: {
        const std::uint16_t kind = in.Byte() % 10;
        std::int16_t values[9];
        for (std::int16_t& v : values) v = static_cast<std::int16_t>(in.Word());
        set_kernel3_(kind, values);
        get_kernel3_(kind, values);
        break;
      }
      case 4: {
        // The operations that ask for a value get the script's default.
        const std::uint16_t op = in.Byte() % 12;
        (in.Byte() & 1 ? double_math_ : single_math_)(op);
        break;
      }
      case 5: normalise_(); break;
      case 6: normalise_sd_(); break;
      case 7: fix_z_(); break;
      case 8: {
        auto record = in.Take<wint_SubtBckgrndParamType>();
        (void)set_background_(record.get());
        const std::int32_t action = in.Byte() % 4;
        get_background_(record.get(), action);
        // Action 0 opens a subtraction on the current image (or keeps it
        // open); the others end it.
        subtraction_open_ = action == 0;
        break;
      }
      case 9: subtract_(); break;
      case 10: next_(); break;
      case 11: previous_(); break;
      case 12: next_type_(); break;
      case 13: previous_type_(); break;
      case 14: erase_next_(); break;
      case 15: erase_previous_(); break;
      case 16: erase_others_(); break;
      case 17: set_item_(static_cast<std::int16_t>(in.Word())); break;
      case 18:
        switch (in.Byte() % 3) {
          case 0: display_image_(); break;
          case 1: display_data_(); break;
          default: full_display_(); break;
        }
        break;
      case 19: (in.Byte() & 1 ? scan_display_ : proc_display_).SetThenGet(in); break;
      case 20: (in.Byte() & 1 ? scan_plot_ : proc_plot_).SetThenGet(in); break;
      case 21: {
        auto record = in.Take<wint_ColourParamType>();
        (in.Byte() & 1 ? set_scan_colour_ : set_colour_)(record.get());
        break;
      }
      case 22: scan_param_.SetThenGet(in); break;
      default:
        switch (in.Byte() % 3) {
          case 0: bias_.SetThenGet(in); break;
          case 1: feedback_.SetThenGet(in); break;
          default: spm_display_.SetThenGet(in); break;
        }
        break;
    }
  }

  // The item list as the host sees it: every item described, exactly one
  // described as current when there are any, and the current item there
  // exactly when the list holds items.
  void CheckItems() {
    int items = 0, current = 0;
    HostString text;
    for (;; ++items) {
      const int answer = describe_(static_cast<std::int16_t>(items), &text, 0, 16);
      if (answer == 4) break;
      if (answer == 1)
        ++current;
      else if (answer != 2)
        Fail("an item described as neither current nor not: " + std::to_string(answer));
      if (items > 100000) Fail("an item list without end");
    }
    if (items > 0 && current != 1)
      Fail(std::to_string(items) + " items, " + std::to_string(current) + " of them current");
    if ((current_() != nullptr) != (items > 0))
      Fail(std::to_string(items) + " items and the current item " +
           (current_() ? "there" : "missing"));
  }

  // Every box shown since `from` carries a catalogue text.
  void CheckBoxes(std::size_t from) {
    const std::vector<vorlan::platform::MessageBoxRecord> journal = host_->Ui().Journal();
    for (std::size_t i = from; i < journal.size(); ++i) {
      const std::string& text = journal[i].text;
      if (text.empty()) Fail("a box without a text");
      if (text.find("Invalid error number") != std::string::npos)
        Fail("a report outside the catalogue: " + text);
    }
  }

  // Closes every item; the list must then be empty.
  void EndInput() {
    vorlan::platform::ScriptedUi& ui = host_->Ui();
    // Answers the input queued and did not use go first.
    ui.ClearJournal();
    // A subtraction the input left open is closed without making an item.
    if (subtraction_open_) {
      auto record = std::make_unique<wint_SubtBckgrndParamType>();
      get_background_(record.get(), 1);
      subtraction_open_ = false;
    }
    ui.SetRule("Close all data ?", vorlan::platform::kIdOk);
    erase_all_();
    if (current_() != nullptr) Fail("an item left after every item was closed");
    ui.ClearJournal();
    host_->Scan().GetJournal().Clear();
    host_->Proc().GetJournal().Clear();
  }

  // The product folder, removed at exit (the libraries stay loaded).
  static const fs::path& Home() {
    static const vorlan::fuzz::PrivateFolder folder("vorlan-fuzz-calls");
    return folder.Path();
  }

  vorlan::platform::ManualClock clock_;
  std::unique_ptr<vorlan::host::Host> host_;
  bool subtraction_open_ = false;

  Kept<wint_DisplayParamType, void (*)(wint_DisplayParamType*),
       void (*)(const wint_DisplayParamType*)>
      scan_display_, proc_display_;
  Kept<wint_PlotParamType, void (*)(wint_PlotParamType*), void (*)(const wint_PlotParamType*)>
      scan_plot_, proc_plot_;
  Kept<wint_SPMParamScanType, decltype(&dl_GetSPMParam_Scan), decltype(&dl_SetSPMParam_Scan)>
      scan_param_;
  Kept<wint_SPMParamBiasType, decltype(&dl_GetSPMParam_Bias), decltype(&dl_SetSPMParam_Bias)> bias_;
  Kept<wint_SPMParamFbackFilterType, decltype(&dl_GetSPMParam_FBack),
       decltype(&dl_SetSPMParam_FBack)>
      feedback_;
  Kept<wint_SPMParamDisplayType, decltype(&dl_GetSPMParamDisplay), decltype(&dl_SetSPMParamDisplay)>
      spm_display_;
  wint_ColourParamType colour_{};
  decltype(&dl_GetColourParam) get_colour_ = nullptr;
  decltype(&dl_SetColourParam) set_colour_ = nullptr;
  decltype(&dl_SetColourParam) set_scan_colour_ = nullptr;
  decltype(&dl_VFS_drop_image) drop_ = nullptr;
  decltype(&dl_GetDataDescriptor) describe_ = nullptr;
  decltype(&dl_GetCurrentImagePtr) current_ = nullptr;
  decltype(&dl_EraseAllData) erase_all_ = nullptr;
  decltype(&dl_ImageMedianFilter5) median5_ = nullptr;
  decltype(&dl_ImageMedianFilter9) median9_ = nullptr;
  decltype(&dl_Convolve3x3) convolve3_ = nullptr;
  decltype(&dl_Convolve5x5) convolve5_ = nullptr;
  decltype(&dl_EdgeEnhance3x3) edge3_ = nullptr;
  decltype(&dl_Get3x3KernelParam) get_kernel3_ = nullptr;
  decltype(&dl_Set3x3KernelParam) set_kernel3_ = nullptr;
  decltype(&dl_SingleImageMath) single_math_ = nullptr;
  decltype(&dl_DoubleImageMath) double_math_ = nullptr;
  decltype(&dl_NormaliseImage) normalise_ = nullptr;
  decltype(&dl_NormaliseSD) normalise_sd_ = nullptr;
  decltype(&dl_FixImageZScale) fix_z_ = nullptr;
  decltype(&dl_GetSubtBckgrndParam) get_background_ = nullptr;
  decltype(&dl_SetSubtBckgrndParam) set_background_ = nullptr;
  decltype(&dl_pb_SubtBckgrnd) subtract_ = nullptr;
  decltype(&dl_NextData1) next_ = nullptr;
  decltype(&dl_PreviousData1) previous_ = nullptr;
  decltype(&dl_NextDataType1) next_type_ = nullptr;
  decltype(&dl_PreviousDataType1) previous_type_ = nullptr;
  decltype(&dl_EraseDataNext) erase_next_ = nullptr;
  decltype(&dl_EraseDataPrevious) erase_previous_ = nullptr;
  decltype(&dl_EraseAllDataExceptCurrent) erase_others_ = nullptr;
  decltype(&dl_SetDataItem) set_item_ = nullptr;
  using Action = void (*)();
  Action display_image_ = nullptr;
  Action display_data_ = nullptr;
  Action full_display_ = nullptr;
};

}  // namespace

// The host and both libraries keep what one input opened (windows, texts
// shown) for the next, so nearly every input ends holding more memory than
// it began with, and the fuzzer's leak check after each such input (a run
// again and a scan of the whole heap) made this program crawl: it is left
// to the leak check at exit, which still finds what was lost.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char no_leak_check_per_input[] = "-detect_leaks=0";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, no_leak_check_per_input);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Never destroyed: the libraries stay loaded to the end, so the leak
  // check at exit sees what they hold.
  static Calls& calls = *new Calls;
  Input in(data, size);
  calls.Run(in);
  return 0;
}
