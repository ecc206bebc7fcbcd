// The library's one elastic-modulus calculator, built on first use over the
// "Elastic Modulus" settings block and destroyed when the library unloads.
#pragma once
#include "proc/spectra/elastic_modulus.h"

ContactCalculator& TheContactCalculator();
// Back to the state at load: no reference curve, no stage run, no results.
void ResetElasticModulus();
