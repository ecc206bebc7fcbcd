// The multi-spectra display's helpers shared by its plotting and its files.
#pragma once
#include <string>

#include "vorlan/proclib_multi_spec.h"

// The first 126 bytes of the instance's parameters to and from the
// "Multi Spec Plot" settings block.
void StoreMultiSpecSettings(const wint_MultiSpecParamType& set);
void TakeMultiSpecSettings(wint_MultiSpecParamType* set);

// Each axis's limits in order, its step at least a thousandth of its range;
// a limit or step that is no float takes its default.
void OrderMultiSpecAxes(wint_MultiSpecParamType* set);

// An item array of n items (none for n <= 0); null without memory
// (reported).
MultiSpecParam_ItemType* NewMultiSpecItems(int n);

// The readout that no curve crossing gave.
inline constexpr double kNoReadout = 1.7976931348623157e308;
