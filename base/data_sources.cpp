/*
 * Resolves a signal bit to its row in one constant table and, from that row, to the source code a
 * data item stores. FindDataSource does the search, and AdcSource2Channel builds on it and adds
 * the fallback for signals that have no item code. The table is the sole data here and is never
 * written, so the lookups keep no state and can be called in any order.
 */
#include "base/data_sources.h"

#include <iterator>

namespace {

// clang-format off
constexpr DataSourceRow kRows[] = {
  // bit                       itemCode                        acqIndex                label          unit
  {src::kNone,                 0,                              0,                      "",            ""},
  {src::kTopography,           srcid::kTopography,             srcid::kTopography,     "TOPO",        "nm"},
  {src::kBiasVoltage,          srcid::kBiasVoltage,            0,                      "",            "V"},
  {src::kLinearCurrent,        srcid::kLinearCurrent,          srcid::kLinearCurrent,  "LinI",        "nA"},
  {src::kLogCurrent,           srcid::kLogCurrent,             srcid::kLogCurrent,     "LogI",        "nA"},
  {src::kForce,                srcid::kForce,                  srcid::kForce,          "Force",       "V"},
  {src::kFriction,             srcid::kFrictionForce,          srcid::kFrictionForce,  "Friction",    "V"},
  {src::kAdc6,                 0,                              0,                      "",            "V"},
  {src::kAmplitude,            srcid::kAmplitude,              srcid::kAmplitude,      "Amplitude",   "V"},
  {src::kFrequency,            srcid::kFrequency,              srcid::kFrequency,      "Frequency",   "V"},
  {src::kPhase,                srcid::kPhase,                  srcid::kPhase,          "Phase",       "deg"},
  {src::kAux1,                 srcid::kAux1,                   srcid::kAux1,           "LIA1(AUX1)",  "V"},
  {src::kAux2,                 srcid::kAux2,                   srcid::kAux2,           "LIA2(AUX2)",  "V"},
  {src::kAux3,                 srcid::kAux3,                   srcid::kAux3,           "CPD(AUX3)",   "V"},
  {src::kAdc13,                0,                              0,                      "",            "V"},
  {src::kAdc14,                0,                              0,                      "",            "V"},
  {src::kAdc15,                0,                              0,                      "",            "V"},
  {src::kAdc4Extra,            0,                              0,                      "",            "V"},
  {src::kForce2,               srcid::kForce2,                 srcid::kForce2,         "",            "V"},
  {src::kPreScan,              srcid::kPreScan,                srcid::kPreScan,        "",            "V"},
  {src::kAdc5Extra,            0,                              0,                      "",            "V"},
  {src::kNoSignal,             0,                              0,                      "",            nullptr},
  {src::kDissipation,          0,                              srcid::kDissipation,    "Dissipation", "V"},
  {src::kCalcCoefficient,      srcid::kCalcCoefficient,        0,                      "",            nullptr},
  {src::kCalcSurfacePotential, srcid::kCalcSurfacePotential,   0,                      "",            nullptr},
  {src::kCalcAdhesiveForce,    srcid::kCalcAdhesiveForce,      0,                      "",            nullptr},
};
// clang-format on

}  // namespace

// The value must equal a row's `bit` exactly; it is not tested as a mask. A combination such as
// kTopography | kForce (1 + 16 = 17) therefore finds nothing. Exact comparison also keeps the
// calculated images apart from real signals: kCalcCoefficient, 0x600000, contains the bits of both
// kNoSignal (0x200000) and kDissipation (0x400000). The pointer refers to the constant table, so
// it stays valid and the caller must not free it.
const DataSourceRow* FindDataSource(i32 bit) {
  // No two rows share a `bit`, so the order of the rows does not affect the result.
  for (const DataSourceRow& row : kRows)
    if (row.bit == bit) return &row;
  // kNotASource (0x80000) ends up here because it has no row. kNone (0) does have one, so a
  // non-null result does not prove that there is a signal.
  return nullptr;
}

// Gives the item code, not the acquisition index. For example kForce (16) gives 8 and kFriction
// (32) gives 10.
u32 AdcSource2Channel(u32 sourceBit) {
  // A value with its top bit set turns negative in the cast and matches no row.
  const DataSourceRow* row = FindDataSource(static_cast<i32>(sourceBit));
  // Two cases fall back to kAux1 (4): a value without a row, and a row whose itemCode is 0. kAdc6
  // (64) is of the second kind, and so is kDissipation, although its acqIndex is 21. A caller
  // cannot tell the fallback from a genuine kAux1 signal.
  return static_cast<u32>(row && row->itemCode != 0 ? row->itemCode : srcid::kAux1);
}
