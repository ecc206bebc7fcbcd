// The bias output's two modes: normal (+-10 V) and high voltage (+-200 V,
// the controller's values then stand for 20 times as much). Changing the
// mode asks the user, holds the feedback while the output settles and
// rescales the four bias values so that the voltages at the sample stay.
#pragma once
#include "base/types.h"

// Switches to high voltage (non-zero) or normal; nothing while a scan runs,
// while an LMC object still has points, when the mode is already the one
// asked for, or when the user declines.
void ChangeVoltageOutputMode(i16 high_bias);
