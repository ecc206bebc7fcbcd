// The coarse-stage dialogue: the drive record the library keeps and sends,
// the poll that reads the positions and stops an axis at its limit, the
// centring of X and Y, and the position sensors' calibration.
#include "scan/interface/coarse_stage_exports.h"
#include "vorlan/scanlib_stage.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/errors.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/settings_store.h"
#include "scan/hardware/sim_coarse_stage.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/hardware/stored_blocks.h"
#include "scan/interface/interface_conversions.h"
#include "scan/interface/param_values.h"
#include "scan/interface/parameter_sets.h"
#include "scan/procedures/tip_approach.h"

namespace {

// The drive code that stands an axis still; valid codes run from 1 to 3.
constexpr i32 kStop = 1;
// Stands in the record for an axis whose position cannot be given.
constexpr f64 kUnknownPosition = -20.0;

// The one state the stage exports share. They edit the drive codes here, and SendDrives passes
// them on to the controller.
struct CoarseStageState {
  wint_CoarseStageParamType drive{{kStop, kStop, kStop}, 0, {}, 2, {}, 0, 3};
  bool centring = false;      // X and Y run toward their centre
  bool centreButton = false;  // the centring push-button runs
  bool polling = false;
};
CoarseStageState g_stage;

// Only SPMType 1 drives X and Y; the other types have their codes held at stop.
bool ZOnly() { return OptionFlag.SPMType != 1; }

bool ValidDrive(i32 code) { return code >= 1 && code <= 3; }

void SendDrives() { stm_CoarseMove(g_stage.drive.drive); }

void StopApproachForStage() {
  if (stm_getCoarseZMode() != 0) TipApproach(0, static_cast<i16>(qvSTM.approachKind));
}

// Below 1 mm the text is in micrometres: 0.25 gives "250.000 um", 1.5 gives "1.500 mm", and no
// value gives "---".
void PutPositionText(char* text, std::size_t size, const std::optional<f64>& mm) {
  if (!mm)
    std::snprintf(text, size, "%s", "---");
  else if (std::fabs(*mm) < 1.0)
    std::snprintf(text, size, "%.3f %s", *mm * 1000.0, "um");
  else
    std::snprintf(text, size, "%.3f %s", *mm, "mm");
}

// Steps 3 to 6 of the poll on the kept record.
void ReadStage() {
  wint_CoarseStageParamType& r = g_stage.drive;
  f64 reading[3] = {};
  const bool read = stm_getCoarsePosition(reading) != 0;
  r.positionState = read ? 1 : 2;
  r.adminState = IsAdministratorLogin() ? 1 : 3;
  // Preset for every axis, so that a failed read leaves 0 and "---" rather than the positions of
  // the previous poll.
  for (int axis = 0; axis < 3; ++axis) {
    r.position[axis] = 0.0;
    PutPositionText(r.positionText[axis], sizeof r.positionText[axis], std::nullopt);
  }
  if (read) {
    const bool z_only = r.zOnly != 0;
    if (z_only) {
      i32 present[3];
      // Starts from the codes the controller has now, so that stopping X and Y passes Z's present
      // code on unchanged.
      stm_getCoarseDrive(present);
      r.drive[0] = r.drive[1] = kStop;
      if (present[0] != kStop || present[1] != kStop) {
        present[0] = present[1] = kStop;
        stm_CoarseMove(present);
      }
    }
    for (int axis = 0; axis < 3; ++axis) {
      // While centring, both limits shrink to 0, so an axis stops at the centre from whichever
      // side it comes.
      const f64 lower = g_stage.centring ? 0.0 : CoarseStageAdvParam.limit[axis][0];
      const f64 upper = g_stage.centring ? 0.0 : CoarseStageAdvParam.limit[axis][1];
      if ((!z_only || axis == 2) &&
          IsTargetReached(axis, &r.drive[axis], lower, upper, reading[axis]) != 0)
        SendDrives();
      const i16 a = static_cast<i16>(axis);
      const std::optional<f64> shown = CoarseStageMmToV(reading[axis], a);
      const std::optional<f64> mm = CoarseStageVToMm(reading[axis], a);
      // An axis without a calibrated span has no position to show.
      if ((!shown || !mm) && (!z_only || axis == 2)) r.positionState = 2;
      r.position[axis] = shown ? *shown : kUnknownPosition;
      PutPositionText(r.positionText[axis], sizeof r.positionText[axis], mm);
    }
  }
  r.speed = static_cast<u16>(stm_getdrivespeed());
  // Tested after the loop above, which is where the axes get stopped. Centring ends only when all
  // three stand still.
  if (g_stage.centring && r.drive[0] == kStop && r.drive[1] == kStop && r.drive[2] == kStop)
    g_stage.centring = false;
  // Comes last because the loop above fills in X and Y as well.
  if (r.zOnly != 0) {
    for (int axis = 0; axis < 2; ++axis) {
      r.position[axis] = kUnknownPosition;
      PutPositionText(r.positionText[axis], sizeof r.positionText[axis], std::nullopt);
    }
  }
}

}  // namespace

std::int16_t dl_GetCoarseStageParam(wint_CoarseStageParamType* record, std::int16_t stop) {
  // A nested poll, or one during the centring set-up, returns 1 and leaves the host's record
  // untouched. The host sees the same 1 while centring is under way.
  if (g_stage.centreButton || g_stage.polling) return 1;
  g_stage.polling = true;
  wint_CoarseStageParamType& r = g_stage.drive;
  r.zOnly = ZOnly() ? 1 : 0;
  if (stop != 0) {
    r.drive[0] = r.drive[1] = r.drive[2] = kStop;
    CoarseMoveRunning = 0;
    g_stage.centring = false;
    SendDrives();  // the stop reaches the motors, not only the record
  }
  ReadStage();
  if (record) *record = r;
  g_stage.polling = false;
  return g_stage.centring ? 1 : 0;
}

void dl_SetCoarseStageParam(wint_CoarseStageParamType* record) {
  TraceParamExport("dl_SetCoarseStageParam");
  // Ignored while the coarse Z mode is set, so the dialogue cannot change the drives under an
  // approach.
  if (!record || stm_getCoarseZMode() != 0) return;
  wint_CoarseStageParamType& r = g_stage.drive;
  r = *record;
  // Checked on the kept copy: a bad code becomes a stop there, while the host's record keeps its
  // own value.
  for (i32& code : r.drive)
    if (!ValidDrive(code)) {
      ReportError(kInternalError, "dl_SetCoarseStageParam drive %d", code);
      code = kStop;
    }
  stm_setdrivespeed(static_cast<i16>(r.speed));
  // Worked out again, because the copy above brought in the host's value.
  r.zOnly = ZOnly() ? 1 : 0;
  if (r.zOnly != 0) r.drive[0] = r.drive[1] = kStop;
  // With no move running the codes are only kept; dl_CoarseStage sends them when it starts one.
  if (CoarseMoveRunning.load() != 0) SendDrives();
}

void dl_GetCoarseStageAdvParam(wint_CoarseStageAdvParamType* record) {
  TraceParamExport("dl_GetCoarseStageAdvParam");
  if (!record) return;
  *record = CoarseStageAdvParam;
  // The X limits go out in reverse order, and the setter sorts them again: a kept pair of -5 and 5
  // is handed out as 5 and -5 and comes back as -5 and 5.
  std::swap(record->limit[0][0], record->limit[0][1]);
}

void dl_SetCoarseStageAdvParam(wint_CoarseStageAdvParamType* record) {
  TraceParamExport("dl_SetCoarseStageAdvParam");
  if (!record) return;
  CoarseStageAdvParam = *record;
  // ReadStage takes the first of each pair as the lower limit, so every pair is kept in ascending
  // order.
  for (auto& pair : CoarseStageAdvParam.limit)
    if (pair[0] > pair[1]) std::swap(pair[0], pair[1]);
  SoftStageSetLimits(CoarseStageAdvParam);
}

void dl_CoarseStage(std::int16_t on) {
  TraceParamExport("dl_CoarseStage");
  wint_CoarseStageParamType& r = g_stage.drive;
  // A speed outside 1 to 4 leaves the controller's present speed.
  if (r.speed >= 1 && r.speed <= 4) stm_setdrivespeed(static_cast<i16>(r.speed));
  // Otherwise the poll would go on using 0 as both limits and stop this move at the centre.
  g_stage.centring = false;
  if (on != 0) {
    AbortRunningScan();
    // A start while a move already runs is reported, yet carries on and sends the drives again.
    if (CoarseMoveRunning.load() != 0) ReportError(kInternalError, "%s", "dl_CoarseStage on");
    StopApproachForStage();
    CoarseMoveRunning = 1;
    SendDrives();
  } else {
    r.drive[0] = r.drive[1] = r.drive[2] = kStop;
    SendDrives();
    CoarseMoveRunning = 0;
  }
}

void dl_pb_CoarseStageCentre() {
  TraceParamExport("dl_pb_CoarseStageCentre");
  // Makes polls return at once while the scan and the approach are being stopped and the codes are
  // changing.
  g_stage.centreButton = true;
  if (CoarseMoveRunning.load() == 0) {
    AbortRunningScan();
    StopApproachForStage();
    f64 reading[3] = {};
    (void)stm_getCoarsePosition(reading);
    wint_CoarseStageParamType& r = g_stage.drive;
    r.drive[0] = GetMoveDirection(0, 0.0, reading[0]);
    r.drive[1] = GetMoveDirection(1, 0.0, reading[1]);
    r.drive[2] = kStop;
    // Set only if X or Y has to move. The poll then does the rest, stopping each axis at 0 and
    // clearing the flag.
    g_stage.centring = r.drive[0] != kStop || r.drive[1] != kStop;
    SendDrives();
  }
  g_stage.centreButton = false;
}

double dl_CoarseStage_V2mm(double volts, std::int16_t axis) {
  // An axis without a calibrated span gives 0, which looks the same as a true zero.
  return CoarseStageVToMm(volts, axis).value_or(0.0);
}

// Restores the load-time record with all axes at stop and the flags clear; nothing is sent to the
// motors.
void ResetCoarseStageExports() { g_stage = CoarseStageState{}; }
