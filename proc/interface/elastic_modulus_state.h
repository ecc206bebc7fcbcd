// The library's one elastic-modulus calculator, built on first use over the
// "Elastic Modulus" settings block and destroyed when the library unloads.
#pragma once
#include "proc/spectra/elastic_modulus.h"

ContactCalculator& TheContactCalculator();
// Back to the state at load: no reference curve, no stage run, no results.
void ResetElasticModulus();

// The debug plots (only under the debug option): the calculator's pixel
// curves, installed when it is built, and the reference curve with its
// sensitivity fits after Calculate.
void InstallElasticModulusDebugPlot(ContactCalculator& c);
void DebugSlopePlot(const ContactCalculator& c, const wint_ElasticModulusType& p);
