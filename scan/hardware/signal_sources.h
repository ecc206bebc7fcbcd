// Data sources (wint_SourceType bit values) mapped to the controller's
// output-source selector (register 60), to the host's source indices and to
// unit texts; and the four indicator readings the host shows while not
// scanning: tunnel current, phase, FM demodulator and RMS amplitude.
#pragma once
#include "base/types.h"

void stm_setOutputSource(i32 source);
i32 stm_getOutputSource();
void stm_setOutSrcBit7(u8 on);

i32 DataSource2Index(i32 source);
i32 GetDataSource(i32 source, i32 acq_mode);
// The unit text of a source into buffer (length bytes); null does nothing.
void SetSourceUnitStr(char* buffer, i32 source, i16 length);

// 1 when a reading was taken into *out; 0 leaves *out alone.
i16 stm_readCurrentIndicator(f64* volts);
i16 stm_readPhaseIndicator(f32* degrees);
i16 stm_readFMDIndicator(f32* volts);
i16 stm_readRMSIndicator(f32* volts);
