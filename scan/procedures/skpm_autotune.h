// The Kelvin-probe (SKPM) autotune: a force-versus-voltage sweep fitted
// with a parabola finds the bias that nulls the contact potential, the
// parabola's width sets the bias oscillation, the lock-in amplifier is
// tuned, the CPD feedback is started and checked. Everything here runs on
// the SKPM dialog's worker; the controller, the data items and the display
// are reached through the host's thread (autotune_thread.h).
#pragma once
#include "base/types.h"
#include "vorlan/scanlib_skpm.h"

// The coefficients of the last fit: constant, linear, quadratic.
extern f64 SKPMFitCoefficients[3];

// One F-V sweep of +-amplitude around the record's sweep centre, fitted:
// the bias of the parabola's minimum, the KFM offset of its width and the
// correlation coefficient. False when it failed or was stopped.
[[nodiscard]] bool SKPMFVSweep(f64 amplitude, wint_SKPMAutotuneParamType* r, f64* bias,
                               f64* kfm_offset, f64* coefficient);
// Sweeps with a growing amplitude until the fit is good, and asks the
// person to accept the bias. False on failure or Abort.
[[nodiscard]] bool SKPMFindBias(wint_SKPMAutotuneParamType* r, f64* bias, f64* kfm_offset);
// Sets the bias oscillation from the record and tunes the lock-in
// amplifier's sensitivity, time constant and phase.
[[nodiscard]] bool SKPMTuneLockIn(wint_SKPMAutotuneParamType* r);
// Moves the bias up by 1 V and checks that the CPD signal follows.
[[nodiscard]] bool SKPMCheckCPDChange();
// Sets or releases the feedback hold and waits for the tip to settle; true
// when stopped meanwhile.
bool SKPMTipRetract(bool on);
// The whole autotune on the record; true on success. Every failure puts
// the KFM record, the set-point, the bias and the sweep centre back.
[[nodiscard]] bool SKPMAutotuneSequence(wint_SKPMAutotuneParamType* r);
