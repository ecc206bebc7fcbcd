// The signal table: the source code a data item takes for a signal, and
// where scanlib's acquisition index differs from it.
#include "base/data_sources.h"

#include <gtest/gtest.h>

TEST(DataSources, ItemCodesOfSignals) {
  const std::pair<i32, u32> rows[] = {
      {src::kTopography, srcid::kTopography},
      {src::kBiasVoltage, srcid::kBiasVoltage},
      {src::kLogCurrent, srcid::kLogCurrent},
      {src::kPhase, srcid::kPhase},
      {src::kAux1, srcid::kAux1},
      {src::kPreScan, srcid::kPreScan},
      {src::kCalcCoefficient, srcid::kCalcCoefficient},
      {src::kCalcAdhesiveForce, srcid::kCalcAdhesiveForce},
      // Signals without an item code of their own read as Aux1.
      {src::kAdc6, srcid::kAux1},
      {src::kDissipation, srcid::kAux1},
      {src::kNotASource, srcid::kAux1},
      {-1, srcid::kAux1},
  };
  for (const auto& [bit, code] : rows)
    EXPECT_EQ(AdcSource2Channel(static_cast<u32>(bit)), code) << bit;
}

// The two code columns part only where a signal belongs to one library: the
// bias voltage and the calculated F-V images to proclib's items, the
// dissipation signal to scanlib's acquisition.
TEST(DataSources, ItemCodeAndAcquisitionIndexDifferOnlyForOneLibrarysSignals) {
  for (i32 bit :
       {src::kTopography, src::kLinearCurrent, src::kForce, src::kAmplitude, src::kFrequency,
        src::kPhase, src::kAux2, src::kAux3, src::kForce2, src::kPreScan}) {
    const DataSourceRow* row = FindDataSource(bit);
    ASSERT_NE(row, nullptr) << bit;
    EXPECT_EQ(row->itemCode, row->acqIndex) << bit;
  }
  EXPECT_EQ(FindDataSource(src::kBiasVoltage)->acqIndex, 0);
  EXPECT_EQ(FindDataSource(src::kDissipation)->itemCode, 0);
  EXPECT_EQ(FindDataSource(src::kDissipation)->acqIndex, srcid::kDissipation);
  EXPECT_EQ(FindDataSource(src::kCalcSurfacePotential)->acqIndex, 0);
  EXPECT_EQ(FindDataSource(src::kNotASource), nullptr);
}
