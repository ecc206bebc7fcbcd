// A fixture for the scan-tick tests: the board fixture plus an open scan
// module (its tables allocated), a 16-bit image item in slot 0 made as the
// scan start makes it (the end of the scan frees it) and helpers to start an
// acquisition on the simulated board with the board's messages forwarded
// through dl_DTScanMessages, as the host's tick does.
#pragma once
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <span>

#include "base/image_header.h"
#include "base/memory.h"
#include "board_test_support.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/main_scan.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_status_record.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/spm_calibration.h"
#include "vorlan/scanlib.h"

class ScanTickTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    ScanEngine.Reset();
    ASSERT_EQ(InitialiseScanModule(), 0u);
    Size(0, 0);
    ScanHostWindow = 1;
    OfflineMaskDelay = OfflineLineTime = OfflineStopwatch = 0;
    MaskedLinesShown = 0;
    MessageBoxShown = 0;
    qvSTM.acqMode = 3;
    AcqMode = 3;
    vorlan::platform::DefaultUi().ClearJournal();
  }
  void TearDown() override {
    if (NBuff >= 0) DeallocateBuffers2821(static_cast<i32>(qvSTM.acqMode));
    for (auto& slot : ScanSlots) FreeScanImage(&slot);
    ScanNesting = 0;
    ScanMode = kScanIdle;
    FinishScanMenu();
    ScanEngine.Reset();
    SPMCalParam[0] = wint_SPMCalType{};
    AllInternalFlag = 0;
    BoardTest::TearDown();
  }

  // The scan size and a fresh image item in slot 0, its pixels 0xEEEE.
  void Size(i16 nx, i16 ny) {
    scan_nx = nx;
    scan_ny = ny;
    scan_pa = 1;
    scan_pl = nx;
    FreeScanImage(&ScanSlots[0]);
    ImageHeaderType* im = AllocateHeader();
    ASSERT_NE(im, nullptr);
    InitImageHeader(im, nx, ny);
    im->kind = kKindImage;
    if (nx > 0 && ny > 0) {
      ASSERT_TRUE(AllocImageData(im));
      std::fill_n(im->pixelData, static_cast<size_t>(nx) * ny, u16{0xEEEE});
    }
    ScanSlots[0] = im;
    CurBufRecv = CurPointRecv = CurLineProc = 0;
  }
  ImageHeaderType* Item() { return ScanSlots[0]; }
  std::span<u16> Pixels() {
    ImageHeaderType* im = Item();
    if (!im || !im->pixelData) return {};
    return {im->pixelData, static_cast<size_t>(im->nx) * im->ny};
  }

  // A topography scan (mode 3) of nx x ny running on the simulated DT3016,
  // its messages forwarded to dl_DTScanMessages.
  void StartBoardScan(i16 nx, i16 ny) {
    Open("DT3016");
    IntClkFlag = 1;
    vorlan::platform::SetDaqMessageSink([](u32 window, u32 message, u32 wparam, u32 lparam) {
      if (window == 1 && message >= 1124 && message <= 1135)
        dl_DTScanMessages(static_cast<i32>(message), static_cast<i32>(wparam),
                          static_cast<i32>(lparam));
    });
    Size(nx, ny);
    Item()->clockPeriod = 0.01f;
    ScanChannels[0] = {1, 1};
    ASSERT_EQ(InitialiseBuffers2821(3, 0), 0u);
    ASSERT_TRUE(Initialise2821_Acq(3));
    ASSERT_EQ(vorlan::platform::olDaStart(DAQBoard.ad), 0u);
    ScanMode = kScanScanning;
  }

  wint_MainScanFunctionType Tick() {
    wint_MainScanFunctionType record;
    std::memset(&record, 0xAB, sizeof record);
    dl_MainScanFunction1(&record);
    return record;
  }
};
