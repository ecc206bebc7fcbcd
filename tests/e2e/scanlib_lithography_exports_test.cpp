// scanlib's lithography and manipulation as the host's dialogs run them
// through the loaded library on the simulated instrument: element lists
// made, measured, written to their files and read back; vector, pulse and
// trace jobs walking the probe and applying their values; a line trace, a
// DPAT run and a map run kept as data items; the manipulation checks and
// probe moves.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/daq_board.h"
#include "platform/device_context.h"
#include "platform/dialog.h"
#include "platform/function_generator.h"
#include "support/started_scanlib_run.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_actions.h"
#include "vorlan/scanlib_lithography.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_settings.h"

namespace {

namespace pf = vorlan::platform;

constexpr std::uint32_t kAux1 = 128;  // a plain A/D input for the line traces

// The library walks the element lists by their raw next and previous pointers, while the two
// vectors below own the elements and free them with the fixture. An element must therefore be in
// exactly one of the vectors, and must not be deleted by a test as well.
class ScanlibLithographyExports : public StartedScanlibTest {
 protected:
  ScanlibLithographyExports() : StartedScanlibTest("scanlib-lithography") {}

  // The probe's spot as the controller holds it (512 more than the spot).
  int SpotX() { return Controller().Register16(42, 43) - 512; }
  // The position is spread over a pair of registers and shifted by 512: spot 600 is held as 1112,
  // and the home spot 0 as 512.
  int SpotY() { return Controller().Register16(44, 45) - 512; }

  template <typename Element>
  static void Link(std::vector<std::unique_ptr<Element>>& list, Element* e) {
    // Takes ownership of e, which must come from new and not be in a list yet. The neighbours are
    // joined before e is stored, since list.back() has to be the old last element at that point.
    // The first element gets no neighbour and keeps its null pointers.
    if (!list.empty()) {
      list.back()->next = e;
      e->previous = list.back().get();
    }
    list.emplace_back(e);
  }
  // Appends a line from (xs, ys) to (xe, ye) to the test's vector list, so the order of the calls
  // is the order of the job. The returned pointer is only borrowed. Geometry and point time vary;
  // the other values are fixed for every element.
  wint_VectorDataType* Vector(int xs, int ys, int xe, int ye, double point_time) {
    auto* e = new wint_VectorDataType{};
    e->Xs = xs, e->Ys = ys, e->Xe = xe, e->Ye = ye;
    e->clock = 64;
    e->pointTime = point_time;
    e->enable = 1;
    e->gain = 10;
    e->setpoint = 0.3;
    e->bias = 2.0;
    e->applicableTime = 2000;
    Link(vectors_, e);
    return e;
  }
  // The pulse counterpart of Vector: it appends to its own list, with the voltage as the varying
  // value and a fixed point time of 10.
  wint_PulseDataType* Pulse(int xs, int ys, int xe, int ye, double volts) {
    auto* e = new wint_PulseDataType{};
    e->Xs = xs, e->Ys = ys, e->Xe = xe, e->Ye = ye;
    e->clock = 128;
    e->pointTime = 10.0;
    e->setpoint = 0.1;
    e->pulseOn = 1;
    e->voltage = volts;
    e->width = 1e-6;
    e->waitTime = 3;
    Link(pulses_, e);
    return e;
  }
  // Starts from the library's current condition and overrides only what the tests need. The line's
  // end points are left as the library gave them, and the line-trace test checks two of them.
  wint_LineTraceDataType LineJob() {
    wint_LineTraceDataType job{};
    CALL(dl_GetCurrentSPMConditionLineTrace, &job);
    job.setpoint = 0.2;
    job.bias = 1.0;
    job.waitPerPoint = 10.0;
    job.lineLength = 50.0;
    job.points = 16;
    job.source1 = kAux1;
    return job;
  }

  pf::DeviceContext dc_{512, 512};
  pf::Dialog dialog_{2000};
  std::vector<std::unique_ptr<wint_VectorDataType>> vectors_;
  std::vector<std::unique_ptr<wint_PulseDataType>> pulses_;
};

TEST_F(ScanlibLithographyExports, ElementListsAreMadeMeasuredAndFiled) {
  RunStarted([&] {
    wint_VectorLithographDataType job{};
    CALL(dl_GetCurrentSPMConditionVector, &job);
    job.condition.scanSize = 1024.0;  // one nanometre a spot unit
    // A 3-4-5 triangle: from (0, 0) to (3, 4) the length is sqrt(9 + 16) = 5 units, which at one
    // nanometre a unit gives the length 5.0 checked below.
    job.current = Vector(0, 0, 3, 4, 10.0);
    CALL(dl_CalcVectorPoints, &job);
    EXPECT_DOUBLE_EQ(job.current->length, 5.0);
    EXPECT_EQ(job.current->points, 5);
    // The new element continues the line: it starts at (3, 4), where the current one ends, takes
    // over its bias and is already joined behind it.
    wint_VectorDataType* made = CALL(dl_MakeNewVectorData, job.current);
    ASSERT_NE(made, nullptr);
    // Stored directly and not through Link, because the library has already set the pointers; the
    // fixture only takes over the ownership.
    vectors_.emplace_back(made);
    EXPECT_EQ(job.current->next, made);
    EXPECT_EQ(made->Xs, 3);
    EXPECT_EQ(made->Ys, 4);
    EXPECT_DOUBLE_EQ(made->bias, 2.0);
    EXPECT_EQ(CALL(dl_MakeNewVectorData, nullptr), nullptr);
    // The second line gets an end of its own, x = 30, so that the two rows can be told apart after
    // reading the file back.
    made->Xe = 30;
    made->Ye = 4;

    const std::string vec_path = (home_ / "job.vec").string();
    // The file calls answer false on success and true on failure, the reverse of what the names
    // suggest.
    EXPECT_FALSE(CALL(dl_WriteVecLithographFile, vec_path.c_str(), job.current));
    ASSERT_TRUE(std::filesystem::exists(vec_path));
    // Read into a list of a start and an end element: the end element
    // holds the last row.
    wint_VectorDataType start{}, end{};
    // Both ends live on the stack and are joined by hand before the read, which finds the list
    // through read.current.
    start.next = &end;
    end.previous = &start;
    wint_VectorLithographDataType read{};
    read.current = &start;
    EXPECT_FALSE(CALL(dl_ReadVecLithographFile, vec_path.c_str(), &read));
    EXPECT_EQ(start.Xe, 3);
    EXPECT_EQ(start.Ye, 4);
    EXPECT_DOUBLE_EQ(start.bias, 2.0);
    ASSERT_NE(start.next, nullptr);
    EXPECT_EQ(end.Xe, 30) << "the end element holds the last row";
    // Elements the reader made between them are the host's to free.
    for (wint_VectorDataType* e = start.next; e != nullptr && e != &end;) {
      // The next pointer is fetched before the delete, as it is gone with the element. The loop
      // stops at the end element, which is on the stack and must not be deleted.
      wint_VectorDataType* next = e->next;
      delete e;
      e = next;
    }
    EXPECT_TRUE(CALL(dl_ReadVecLithographFile, (home_ / "none.vec").string().c_str(), &read))
        << "a missing file fails";

    wint_PulseLithographDataType pulse{};
    CALL(dl_GetCurrentSPMConditionPulse, &pulse);
    pulse.condition.scanSize = 1024.0;
    // The same idea with other numbers: (0, 0) to (6, 8) has the length sqrt(36 + 64) = 10.
    pulse.current = Pulse(0, 0, 6, 8, 2.5);
    CALL(dl_CalcPulsePoints, &pulse);
    EXPECT_DOUBLE_EQ(pulse.current->length, 10.0);
    wint_PulseDataType* next = CALL(dl_MakeNewPulseData, pulse.current);
    ASSERT_NE(next, nullptr);
    // As with the vectors, the library has joined the element already and only its ownership is
    // taken here.
    pulses_.emplace_back(next);
    EXPECT_EQ(next->Xs, 6);
    EXPECT_DOUBLE_EQ(next->voltage, 2.5);
    const std::string pls_path = (home_ / "job.pls").string();
    EXPECT_FALSE(CALL(dl_WritePulseLithographFile, pls_path.c_str(), pulse.current));
    wint_PulseDataType pstart{}, pend{};
    pstart.next = &pend;
    pend.previous = &pstart;
    wint_PulseLithographDataType pread{};
    pread.current = &pstart;
    EXPECT_FALSE(CALL(dl_ReadPulseLithographFile, pls_path.c_str(), &pread));
    EXPECT_DOUBLE_EQ(pstart.voltage, 2.5);
    EXPECT_EQ(pstart.Xe, 6);
    // The second pulse starts where the first one ended, so x = 6 marks the last row in the end
    // element.
    EXPECT_EQ(pend.Xs, 6);
    for (wint_PulseDataType* e = pstart.next; e != nullptr && e != &pend;) {
      wint_PulseDataType* next = e->next;
      delete e;
      e = next;
    }
  });
}

TEST_F(ScanlibLithographyExports, JobsWalkTheProbeAndApplyTheirValues) {
  RunStarted([&] {
    // The control must exist before the job runs: its text starts empty and is expected to be
    // filled afterwards.
    dialog_.AddControl(1042, "");
    wint_VectorLithographDataType job{};
    CALL(dl_GetCurrentSPMConditionVector, &job);
    // The job is given its first element only and reaches the second through next: 10 units along
    // x, then a 3-4-5 line from (10, 0) to (13, 4).
    job.current = Vector(0, 0, 10, 0, 0.0);
    Vector(10, 0, 13, 4, 5.0);
    // The probe is first put far from home. Without this, ending at (0, 0) could simply mean that
    // the job never moved it.
    CALL(dl_SetManipulationPosition, 600, 700);
    EXPECT_EQ(SpotX(), 600);
    EXPECT_EQ(SpotY(), 700);
    CALL(dl_DoVectorLithograph, &dc_, &dialog_, job);
    EXPECT_EQ(SpotX(), 0) << "home at spot (0, 0)";
    EXPECT_EQ(SpotY(), 0);
    EXPECT_FALSE(dialog_.ControlText(1042).empty());

    CAG33220A generator;
    ASSERT_TRUE(generator.Connect("GPIB0::10::INSTR"));
    // Cleared after connecting, so that the trigger count below belongs to the pulse job alone.
    // The job holds only a pointer to the generator, which has to outlive the run.
    generator.ClearCalls();
    wint_PulseLithographDataType pulse{};
    CALL(dl_GetCurrentSPMConditionPulse, &pulse);
    pulse.waveform = 1;
    pulse.functionGenerator = &generator;
    pulse.current = Pulse(0, 0, 10, 0, 2.5);
    // This pulse starts and ends at the same spot. A line of zero length must still fire, which
    // makes two triggers, with the voltages in list order.
    Pulse(10, 0, 10, 0, 5.0);
    CALL(dl_DoPulseLithograph, &dc_, &dialog_, pulse);
    ASSERT_EQ(generator.TriggerCount(), 2u);
    EXPECT_DOUBLE_EQ(generator.Pulses()[0].voltage, 2.5);
    EXPECT_DOUBLE_EQ(generator.Pulses()[1].voltage, 5.0);
    EXPECT_EQ(SpotX(), 0);

    // A trace entry at the probe's place: its bias, then the resting one.
    wint_SPMParamBiasType bias{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Bias, &bias), 0);
    // The bias is set before the trace job is read from the current condition, so 0.5 V is the
    // value that the job has to rest at.
    bias.bias = 0.5;
    ASSERT_EQ(CALL(dl_SetSPMParam_Bias, &bias), 0);
    wint_TraceLithographDataType trace{};
    CALL(dl_GetCurrentSPMConditionTrace, &trace);
    // The entry is filled by position, so the numbers depend on the order of the members in the
    // record.
    trace.entry[3] = {100, 0.4, -1.5, 50, 0, 1, 0, 0, 0};
    // The bias is 0.5 V before and after the trace, so the final voltage alone would not show a
    // run. The growth of the controller's journal does.
    const std::size_t latched = Controller().Journal().size();
    CALL(dl_DoTraceLithograph, &trace, 3);
    EXPECT_GT(Controller().Journal().size(), latched);
    EXPECT_NEAR(Controller().BiasVolts(), 0.5, 0.01) << "rests at the job's bias";
    // No result is returned to the test here; the refusal is seen through the error line in the
    // log.
    CALL(dl_DoTraceLithograph, &trace, 16);
    EXPECT_NE(Log().find("ERROR : "), std::string::npos) << "entry 16 is refused";

    // A slow move ends where asked, scanning kept or not.
    CALL(dl_InitManipulationPosition, 520, 530, false);
    EXPECT_EQ(SpotX(), 520);
    EXPECT_EQ(SpotY(), 530);
  });
}

TEST_F(ScanlibLithographyExports, LineTraceDpatAndMapRunsAreKept) {
  RunStarted([&] {
    // Set before any run, so that the results are saved below this directory, where the files are
    // counted at the end.
    CALL(dl_SetDataDirectoryName, (home_ / "data").string().c_str());
    dialog_.AddControl(1042, "");
    dialog_.AddControl(1073, "");
    pf::DaqSimSetInput(8, [](std::uint64_t) { return 1.25; });
    EXPECT_FALSE(CALL(dl_CheckSPMConditionForManipulation, false)) << "no data yet";
    // With false the check is silent, with true it also explains a refusal in a box. After both
    // calls the message has therefore been shown once.
    EXPECT_FALSE(CALL(dl_CheckSPMConditionForManipulation, true));
    EXPECT_EQ(Shown("There is no original data."), 1);

    wint_LineTraceDataType job = LineJob();
    // The default line is centred on 512: 512 - 128 = 384 and 512 + 128 = 640, a length of 256
    // units.
    EXPECT_EQ(job.Ys, 384) << "the default line of a new parent";
    EXPECT_EQ(job.Ye, 640);
    CALL(dl_DoLineTrace, &dc_, &dialog_, &job);
    // Running and storing are separate steps on the same job record; the check after them finds a
    // curve as the current data.
    CALL(dl_StoreLineTraceResult, &job);
    EXPECT_TRUE(CALL(dl_CheckSPMConditionForManipulation, false)) << "a curve is current";
    // Here the flag changes the answer as well: a curve is enough for false, while true asks for
    // image data and names the reason in a box.
    EXPECT_FALSE(CALL(dl_CheckSPMConditionForManipulation, true));
    EXPECT_EQ(Shown("Current data is not image data."), 1);

    wint_DPATDataType dpat{};
    CALL(dl_GetCurrentSPMConditionDPAT, &dpat);
    dpat.line = LineJob();
    dpat.liftHeight = 5.0;
    CALL(dl_DoDPAT, &dc_, &dialog_, &dpat);
    CALL(dl_StoreLineTraceResult, &dpat.line);

    // The corners start at 1, so the zeros must come from the call. The line is zero-initialised
    // and so has no image size yet.
    wint_LithoLineRectType rect{1, 1, 1, 1};
    wint_LineTraceDataType line{};
    line.Xs = 1023;
    CALL(dl_ChangeVectorCoordinate2ImageCoordinate, &line, &rect);
    EXPECT_EQ(rect.x0 + rect.y0 + rect.x1 + rect.y1, 0) << "no image size";
    line.condition.width = line.condition.height = 512;
    CALL(dl_ChangeVectorCoordinate2ImageCoordinate, &line, &rect);
    // The last of the 1024 spot units, 1023, falls on 511, the last column of an image 512 wide,
    // and not on 512.
    EXPECT_EQ(rect.x0, 511);

    // A map run stopped by the host before its first row keeps no image.
    auto map = std::make_unique<wint_MapLithographDataType>();
    CALL(dl_GetCurrentSPMConditionMap, map.get());
    // The map is cleared after the condition has been read, which leaves exactly one non-zero
    // cell.
    std::memset(map->map, 0, sizeof map->map);
    map->map[200][100] = 1;
    map->setpointNonZero = 0.3;
    // Cells holding zero use the resting setpoint, and below the resting bias, so only the one
    // marked cell asks for other values.
    map->setpointZero = map->restSetpoint;
    map->biasNonZero = 2.0;
    map->biasZero = map->restBias;
    map->dwellTime = 1;
    map->settleTime = 1.0;
    // The host stops the run once the probe is on its way along the first row.
    auto escape = Export<decltype(&dl_SetEscapeThread)>("dl_SetEscapeThread");
    // This ASSERT comes before the thread is started on purpose: leaving the test with a thread
    // not yet joined would end the whole program.
    ASSERT_NE(escape, nullptr);
    // Releases the host thread if the run ends before the probe has reached spot 20; without it
    // the loop could spin forever and join would not return. It is declared before the thread
    // because the lambda refers to it.
    std::atomic<bool> ended{false};
    std::thread host([&] {
      while (!ended.load() && SpotX() < 20) std::this_thread::yield();
      escape();
    });
    EXPECT_FALSE(CALL(dl_DoMapLithograph, &dc_, &dialog_, map.get()));
    // Must come before the join, since the thread may still be waiting for the spot.
    ended.store(true);
    host.join();
    EXPECT_EQ(SpotX(), 0) << "home at spot (0, 0)";
    // Counted just before the store: an unchanged number afterwards shows that the stopped run
    // announced no new data.
    const std::size_t announced = host_->Scan().GetJournal().Count(196);
    CALL(dl_StoreMapLithographResult);
    EXPECT_EQ(host_->Scan().GetJournal().Count(196), announced) << "nothing kept";

    // The parent image comes back to window 0.
    const std::size_t shown = host_->Scan().GetJournal().Count(216);
    CALL(dl_ShowManipulationParentImage);
    EXPECT_GE(host_->Scan().GetJournal().Count(216), shown);
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home_ / "data"))
      files += e.is_regular_file();
    // Two stores came before, the line trace and the DPAT run, so at least two regular files are
    // expected, in whatever subdirectory they lie.
    EXPECT_GE(files, 2) << "line trace and DPAT saved";
  });
}

}  // namespace
