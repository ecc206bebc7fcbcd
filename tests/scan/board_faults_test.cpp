// Faults of the simulated board while an acquisition runs (a status error,
// a stuck buffer, a lost notification, each at a seeded point), for every
// kind of acquisition the scan engine runs: the acquisition ends within a
// bounded time, through its failure path with a report through the
// catalogue (a lost notice costs nothing: its line is taken from the
// board), gives the board its buffers back, and the next scan on the same
// library runs to its end and is saved.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/acquisition_modes.h"
#include "base/data_items.h"
#include "base/image_header.h"
#include "base/mapping_file_section.h"
#include "platform/daq_board.h"
#include "platform/files.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/sps_settings.h"
#include "scan/hardware/bias_sweep.h"
#include "scan_engine_support.h"
#include "vorlan/scanlib.h"

namespace ol = vorlan::platform;

namespace {

enum class Operation { kTopography, kCurve, kMapping };
enum class Fault { kGetBufferStatus, kValidSamplesStatus, kStuckBuffer, kLostNotice };

const char* Name(Operation r) {
  switch (r) {
    case Operation::kTopography: return "topography";
    case Operation::kCurve: return "I-V curves";
    case Operation::kMapping: return "mapping";
  }
  return "";
}
const char* Name(Fault f) {
  switch (f) {
    case Fault::kGetBufferStatus: return "status error taking a buffer";
    case Fault::kValidSamplesStatus: return "status error reading its samples";
    case Fault::kStuckBuffer: return "stuck buffer";
    case Fault::kLostNotice: return "lost notification";
  }
  return "";
}

class BoardFaults : public ScanEngineTest {
 protected:
  void SetUp() override {
    ScanEngineTest::SetUp();
    RegisterMappingFileSections();  // the saved mapping carries its planes
    qvSTM.AutoTitle = 1;            // titled from the window, no prompt
  }

  // Chooses the acquisition; the curves and the mapping keep their clock.
  static void Prepare(Operation run) {
    switch (run) {
      case Operation::kTopography: Mode(acq::kImage128); return;
      case Operation::kCurve:
        sts_param.iv.nPoints = 128;
        sts_param.iv.curveCount = 8;
        sts_param.iv.dataSource = 4;
        setAcqMode(acq::kIVCurve);
        CaptureSPMCondition();
        return;
      case Operation::kMapping:
        sts_param.mappingPoints = 16;
        sts_param.SPSAcqMode = acq::kIVCurve;
        sts_param.iv.dataSource = 4;
        setAcqMode(acq::kSpsMapping);
        CaptureSPMCondition();
        return;
    }
  }

  static void Inject(Fault fault, int at) {
    switch (fault) {
      case Fault::kGetBufferStatus:
        // Every buffer taken runs the service first; `at` takes succeed.
        ol::DaqSimFail(ol::DaqOp::kGetBuffer, ol::kOlNoCommandResponse, 1, at);
        return;
      case Fault::kValidSamplesStatus:
        ol::DaqSimFail(ol::DaqOp::kValidSamples, ol::kOlNoCommandResponse, 1, at);
        return;
      case Fault::kStuckBuffer: ol::DaqSimStickBuffer(at); return;
      case Fault::kLostNotice: ol::DaqSimLoseMessages(ol::kOlMsgBufferDone, at); return;
    }
  }

  // Ticks until the acquisition leaves the scanning states or a minute of
  // the clock has passed.
  void TickToTheEnd() {
    for (int ticks = 0; ticks < 60000 / 65; ++ticks) {
      const i32 state = ScanMode.load();
      if (state != kScanScanning && state != kScanAllPoints) return;
      Tick();
    }
  }

  static bool Scanning() {
    const i32 state = ScanMode.load();
    return state == kScanScanning || state == kScanAllPoints;
  }
};

TEST_F(BoardFaults, EveryAcquisitionEndsThroughItsFailurePathAndTheNextScanRuns) {
  std::mt19937 seeds(43);
  for (Operation run : {Operation::kTopography, Operation::kCurve, Operation::kMapping}) {
    for (Fault fault : {Fault::kGetBufferStatus, Fault::kValidSamplesStatus, Fault::kStuckBuffer,
                        Fault::kLostNotice}) {
      // Within the first lines (curves) of the acquisition, never the first.
      const int at = 1 + static_cast<int>(seeds() % 6);
      SCOPED_TRACE(std::string(Name(run)) + ", " + Name(fault) + " after " + std::to_string(at));
      Prepare(run);
      const std::size_t errors = Errors().size();
      dl_pb_SingleScan();
      ASSERT_TRUE(Scanning());
      Inject(fault, at);
      TickToTheEnd();
      EXPECT_FALSE(Scanning()) << "the acquisition hangs";
      if (fault == Fault::kLostNotice) {
        // The line waits on the board: taken without its notice, nothing
        // is lost and nothing to report.
        EXPECT_EQ(ol::DaqSimLostMessages(), 1);
        EXPECT_EQ(ScanMode.load(), kScanIdle);
        EXPECT_EQ(Errors().size(), errors);
        const ImageHeaderType* item = GetCurrentData();
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(ol::PathExists(item->path)) << item->path;
      } else {
        EXPECT_GT(Errors().size(), errors) << "nothing reported";
      }
      EXPECT_FALSE(ol::DaqSimAdRunning());
      EXPECT_EQ(NBuff, -1) << "the buffers stay allocated";
      EXPECT_EQ(ol::DaqSimBufferCount(), 0);
      ol::DaqSimFail(ol::DaqOp::kGetBuffer, 0, 0);
      ol::DaqSimFail(ol::DaqOp::kValidSamples, 0, 0);
      ol::DaqSimStickBuffer(-1);
      ol::DaqSimLoseMessages(0, 0, 0);

      // The next scan on the same library runs and is saved.
      Mode(acq::kImage128);
      const std::size_t before = Errors().size();
      dl_pb_SingleScan();
      ASSERT_EQ(ScanMode.load(), kScanScanning);
      TickToTheEnd();
      EXPECT_EQ(ScanMode.load(), kScanIdle);
      EXPECT_EQ(Errors().size(), before);
      const ImageHeaderType* image = GetCurrentData();
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->kind, kKindImage);
      EXPECT_EQ(image->partialRows, 0);
      EXPECT_TRUE(ol::PathExists(image->path)) << image->path;
      EXPECT_EQ(ol::DaqSimBufferCount(), 0);
    }
  }
}

}  // namespace
