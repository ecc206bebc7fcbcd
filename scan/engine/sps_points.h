// Spectroscopy at scheduled points of a topography scan: when the scan has
// reached a listed point, StartSPSScan interrupts it there and runs the
// spectroscopy acquisition into the next scan slot; once that spectrum is
// finished, RestoreScanAfterSPS resumes the topography scan at the line of
// the point (RestartState keeps what is needed for it).
#pragma once
#include "base/types.h"

// Runs the spectroscopy of the listed point (x, line y).
void StartSPSScan(i16 x, i16 y);
// Resumes the topography scan after the spectroscopy point, and asks for the
// spectrum's title (cancelled: the spectrum is erased).
void RestoreScanAfterSPS();
