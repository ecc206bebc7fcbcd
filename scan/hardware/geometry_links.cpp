/*
 * Fills the controller setters' link table with lambdas that query the calibration, spot, stage
 * and sweep state at the moment of each call, so a changed scanner or a new requested scan size is
 * seen without filling the table again.
 */
#include "scan/hardware/geometry_links.h"

#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/scan_offsets.h"
#include "scan/hardware/spm_calibration.h"

void FillGeometryControllerLinks(ControllerLinks& links) {
  links.piezo_voltage = [] { return CurrentSPMCal().piezoVoltage; };
  links.calibrated_z_sensitivity = [] { return CurrentSPMCal().zSensitivity; };
  links.spot_at_origin = [] { return stm_getspotx() == 0 && stm_getspoty() == 0; };
  links.stage_flag = [] { return static_cast<i32>(stm_getStageFlag()); };
  links.set_zscan_offset = [](i32 mode, f64 volts) {
    stm_setZscan_ofsV(static_cast<u32>(mode), volts);
  };
  links.set_scan_area_regs = [](u8 clock_index) {
    SetScanAreaRegs(ScanGeometry.requestedScanSize, ScanGeometry.scanAngle, clock_index);
  };
}
