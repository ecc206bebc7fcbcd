/*
 * Turns an A/D code into a signed value, looking up the board's current encoding on every call.
 */
#include "scan/engine/raw_conversion.h"

#include "platform/daq_board.h"
#include "scan/hardware/adc_codes.h"
#include "scan/hardware/daq_board.h"

i32 ConvertADCEncoding(i32 code) {
  return DAQBoard.ad_format.encoding == vorlan::platform::kOlOffsetBinary ? OffsetBinary2SignedN(code)
                                                                          : code;
}
