// The ADC channel set: defaults, sources and bandwidths, the controller
// fields of every ADC (filter, offset byte or D/A offset, gain field) as the
// simulated controller latches them, and the reports of values outside the
// tables.
#include <array>

#include "controller_settings_support.h"

namespace ol = vorlan::platform;

TEST_F(ControllerTest, ChannelSetStartsWithItsDefaults) {
  EXPECT_EQ(ADCChannels.nChannels, 4);
  EXPECT_EQ(ADCChannels.GetSrc(0), 1);
  for (int ch = 1; ch < 4; ++ch) EXPECT_EQ(ADCChannels.GetSrc(ch), 0x200000);
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ADCChannels.GetBW(ch), 0);
  for (int n = 0; n < 16; ++n) {
    u32 gain = 0;
    // The start values differ from each default expected below, so an output that was not written
    // shows up.
    f64 filter = -1;
    i32 offset = -1;
    u8 autoset = 9;
    ADCChannels.GetADCSeting(&gain, &filter, &offset, &autoset, n);
    EXPECT_EQ(gain, 1u) << n;
    EXPECT_EQ(offset, 0) << n;
    EXPECT_EQ(autoset, n == 0 ? 1 : 0) << n;
    // Init applies the settings, which then drop what an ADC lacks.
    const bool has_filter = CADCChannel::CanSetOffsetCh(n);
    EXPECT_EQ(filter, has_filter ? 50000.0 : 0.0) << n;
  }
}

TEST_F(ControllerTest, InitWritesEveryADCOnlyWhileTheControllerIsOpen) {
  ADCChannels.Init();
  // Filters of 50000 Hz are the top codes: 7 on ADC 0, 3 elsewhere.
  EXPECT_EQ(Reg(61), 0x37);
  EXPECT_EQ(Reg(62), 0x33);
  EXPECT_EQ(Reg(63), 0x33);
  EXPECT_EQ(Reg(64), 0x33);
  for (int r = 65; r <= 72; ++r) EXPECT_EQ(Reg(r), 127) << r;  // offset 0
  // ADC 0 has no offset byte; its offset goes out through D/A channel 1, where 0x8000 stands for 0
  // mV.
  EXPECT_EQ(DacValues(1), (std::vector<int>{0x8000}));
  ExpectControllerMatchesShadow();
  stm_close();
  Clear();
  ADCChannels.Init();
  EXPECT_TRUE(ol::DaqSimWrites().empty());
}

TEST_F(ControllerTest, SetADCSettingWritesTheADCsFields) {
  // One call to SetADCSetting and what it must leave behind. The stored values differ from those
  // passed where an ADC lacks the filter or offset, or where the offset is clamped. Some rows also
  // check the neighbouring field of a shared register, which must keep its value from Init.
  struct Row {
    const char* what;
    int adc;
    u32 gain;
    f64 filter;
    i32 offset;
    std::vector<int> regs;                   // latched, in order
    std::vector<std::array<int, 3>> fields;  // register, mask, value after
    std::vector<int> dac1;                   // D/A channel 1 codes
    f64 stored_filter;
    i32 stored_offset;
  } rows[] = {
      {"ADC 0 gain 16, 1 kHz, 0 mV",
       0,
       16,
       1000.0,
       0,
       {61, 58},
       {{61, 7, 4}, {58, 0x30, 0x10}},
       {0x8000},
       1000.0,
       0},
      {"ADC 0 gain 32, +10 V",
       0,
       32,
       10.0,
       10000,
       {61, 58},
       {{61, 7, 0}, {58, 0x30, 0x20}},
       {0xFFFF},
       10.0,
       10000},
      {"ADC 0 -10 V",
       0,
       8,
       50000.0,
       -10000,
       {61, 58},
       {{61, 7, 7}, {58, 0x30, 0}},
       {0x0001},
       50000.0,
       -10000},
      {"ADC 4 100 Hz +10 V",
       4,
       1,
       100.0,
       10000,
       {62, 65},
       {{62, 0x30, 0x10}, {65, 0xFF, 0}},
       {},
       100.0,
       10000},
      {"ADC 2 has no offset",
       2,
       1,
       1000.0,
       500,
       {61},
       {{61, 0x30, 0x20}, {61, 0x07, 7}},
       {},
       1000.0,
       0},
      {"ADC 10 has no filter", 10, 1, 1000.0, -10000, {70}, {{70, 0xFF, 254}}, {}, 0.0, -10000},
      {"ADC 5 offset clamped",
       5,
       1,
       10.0,
       20000,
       {63, 66},
       {{63, 0x03, 0}, {66, 0xFF, 0}},
       {},
       10.0,
       10000},
      {"ADC 3 999.6 Hz rounds",
       3,
       1,
       999.6,
       0,
       {62},
       {{62, 0x03, 2}, {62, 0x30, 0x30}},
       {},
       999.6,
       0},
      {"ADC 9 bits 4-5",
       9,
       1,
       10.0,
       -5000,
       {64, 69},
       {{64, 0x30, 0}, {64, 0x03, 3}, {69, 0xFF, 190}},
       {},
       10.0,
       -5000},
      {"ADC 1 nothing", 1, 4, 100.0, 300, {}, {}, {}, 0.0, 0},
      {"ADC 13 nothing", 13, 2, 100.0, 300, {}, {}, {}, 0.0, 0},
  };
  for (const Row& r : rows) {
    // Init puts the fields back to their defaults after the previous row. Clear follows it, so
    // that only the writes of the tested call are compared.
    ADCChannels.Init();
    Clear();
    ADCChannels.SetADCSetting(r.gain, r.filter, r.offset, 1, r.adc);
    EXPECT_EQ(LatchedRegs(), r.regs) << r.what;
    for (const auto& [reg, mask, value] : r.fields)
      EXPECT_EQ(Reg(reg) & mask, value) << r.what << " register " << reg;
    // D/A codes lie 32767 to either side of 0x8000: +10 V is 0xFFFF and -10 V is 0x0001.
    EXPECT_EQ(DacValues(1), r.dac1) << r.what;
    u32 gain = 0;
    f64 filter = 0;
    i32 offset = 0;
    u8 autoset = 0;
    ADCChannels.GetADCSeting(&gain, &filter, &offset, &autoset, r.adc);
    // Gain and autoset are kept even for ADCs 1 and 13, where nothing is written to the
    // controller.
    EXPECT_EQ(gain, r.gain) << r.what;
    EXPECT_EQ(filter, r.stored_filter) << r.what;
    EXPECT_EQ(offset, r.stored_offset) << r.what;
    EXPECT_EQ(autoset, 1) << r.what;
    ExpectControllerMatchesShadow();
  }
  // No row may report its filter, not even 999.6 Hz, which takes the code of 1000 Hz but is stored
  // as passed.
  EXPECT_EQ(Reported("Filter2Reg"), 0u);
}

TEST_F(ControllerTest, FiltersAndGainsOutsideTheTablesAreReported) {
  // 75 Hz is not in the table: ADC 3 gets code 1, the one 100 Hz has, and the value is reported.
  ADCChannels.SetADCSetting(1, 75.0, 0, 0, 3);
  EXPECT_EQ(Reg(62) & 0x03, 1);
  EXPECT_EQ(Reported("Filter2Reg1 f=75 ch=3"), 1u);
  ADCChannels.SetADCSetting(3, 20.0, 0, 0, 0);
  EXPECT_EQ(Reg(61) & 0x07, 3);
  // A gain of 3 has no code, so the field goes to 0 while GetGain still answers 3.
  EXPECT_EQ(Reg(58) & 0x30, 0);
  EXPECT_EQ(Reported("Filter2Reg f=20 ch=0"), 1u);
  EXPECT_EQ(Reported("CADCChannel::SetADCSetting zg=3"), 1u);
  EXPECT_EQ(ADCChannels.GetGain(1), 3u);  // the gain passed is kept
  Clear();
  // ADC numbers end at 15, so 16 writes nothing and the log line repeats the values passed.
  ADCChannels.SetADCSetting(2, 100.0, 5, 1, 16);
  EXPECT_TRUE(ol::DaqSimWrites().empty());
  EXPECT_EQ(Reported("SetADCSetting gain 2 filter 100.000000 ofs 5 autoset 1"), 1u);
  // The gain of 16 marks ADC 0, so the read of ADC 40 below shows which ADC it falls back to. The
  // outputs not wanted are passed as null.
  ADCChannels.SetADCSetting(16, 100.0, 0, 0, 0);
  u32 gain = 0;
  ADCChannels.GetADCSeting(&gain, nullptr, nullptr, nullptr, 40);
  EXPECT_EQ(gain, 16u);  // ADC of source 1
  EXPECT_EQ(Reported("CADCChannel::GetADCSeting 40"), 1u);
  EXPECT_FALSE(CADCChannel::CanSetOffsetCh(17));
  EXPECT_EQ(Reported("CanSetOffset ch=17"), 1u);
  EXPECT_FALSE(CADCChannel::CanSetOffset(3));
  EXPECT_EQ(Reported("CanSetOffset s=3"), 1u);
  // A stored filter that is no number at all is just not in the table.
  EXPECT_EQ(CADCChannel::Filter2Reg(1e300, 2), 1);
  // The largest offset must give the same byte as +10 V, without overflowing on the way.
  EXPECT_EQ(CADCChannel::Offset2Reg(2147483647), 0);
}

TEST_F(ControllerTest, SingleFieldSettersRewriteTheWholeADC) {
  ADCChannels.SetADCSettingBySource(2, 1000.0, -10000, 0, 1);
  Clear();
  // Only the gain is passed, yet filter and offset go out again from the stored values: code 4 for
  // 1 kHz and 0x0001 for -10 V.
  ADCChannels.SetGain(32, 1);
  EXPECT_EQ(LatchedRegs(), (std::vector<int>{61, 58}));
  EXPECT_EQ(DacValues(1), (std::vector<int>{0x0001}));
  EXPECT_EQ(Reg(58) & 0x30, 0x20);
  EXPECT_EQ(Reg(61) & 0x07, 4);
  Clear();
  ADCChannels.SetGainOffsetAutoset(4, 250, 1, 16);  // ADC 4 keeps its filter
  EXPECT_EQ(LatchedRegs(), (std::vector<int>{62, 65}));
  EXPECT_EQ(ADCChannels.GetFilter(16), 50000.0);
  // Sources 0x10000 and 0x20000 lead to the same ADC as source 16, so a setting made through one
  // is read through the others.
  EXPECT_EQ(ADCChannels.GetOffset(0x10000), 250);
  EXPECT_EQ(ADCChannels.GetAutoset(0x20000), 1);
  EXPECT_EQ(Reg(65), CADCChannel::Offset2Reg(250));
  // Changing filter and autoset must leave the gain and offset set before.
  ADCChannels.SetFilter(10.0, 16);
  ADCChannels.SetAutoset(0, 16);
  u32 gain = 0;
  i32 offset = 0;
  ADCChannels.GetGainOffset(&gain, &offset, 16);
  EXPECT_EQ(gain, 4u);
  EXPECT_EQ(offset, 250);
  EXPECT_EQ(Reg(62) & 0x30, 0);
  ExpectControllerMatchesShadow();
}

TEST_F(ControllerTest, OffsetByteTable) {
  // 127 is zero and 10 V is 127 steps down, so 5000 mV is 63.5 steps and ends at 64. Too large
  // values stop at the ends of the byte, so -20000 gives 255 and not the 254 of -10000.
  const std::pair<i32, int> rows[] = {{10000, 0}, {0, 127},      {-10000, 254},
                                      {20000, 0}, {-20000, 255}, {5000, 64}};
  for (const auto& [mv, byte] : rows) EXPECT_EQ(CADCChannel::Offset2Reg(mv), byte) << mv;
}

TEST_F(ControllerTest, SourcesAndBandwidths) {
  // A source that cannot be used is replaced by source 1 and reported.
  ADCChannels.SetSrc(0x80000, 2);
  EXPECT_EQ(ADCChannels.GetSrc(2), 1);
  EXPECT_EQ(Reported("CADCChannel::SetSrc1 2 524288"), 1u);
  // Channels run from 0 to 3. A source set for channel 7 goes to channel 0, with a report.
  ADCChannels.SetSrc(64, 7);
  EXPECT_EQ(ADCChannels.GetSrc(0), 64);
  EXPECT_EQ(Reported("CADCChannel::SetSrc 7 64"), 1u);
  // 300 does not fit a byte, and its low byte would be 44. It is stored as 1, and both the 8-bit
  // and the 16-bit getter return that.
  ADCChannels.SetSrcBW(0x400000, static_cast<u16>(300), 3);
  i32 src = 0;
  u8 bw8 = 0;
  u16 bw16 = 0;
  ADCChannels.GetSrcBW(&src, &bw8, 3);
  ADCChannels.GetSrcBW(nullptr, &bw16, 3);
  EXPECT_EQ(src, 0x400000);
  EXPECT_EQ(bw8, 1);
  EXPECT_EQ(bw16, 1);
  // SetBW takes the bandwidth first, but its report names the channel first.
  ADCChannels.SetBW(2, 4);
  EXPECT_EQ(Reported("CADCChannel::SetBW 4 2"), 1u);
  // Getters asked for a channel outside the range answer 0 and report it.
  EXPECT_EQ(ADCChannels.GetBW(-1), 0);
  EXPECT_EQ(ADCChannels.GetSrc(4), 0);
  EXPECT_EQ(Reported("CADCChannel::GetBW -1"), 1u);
  EXPECT_EQ(Reported("CADCChannel::GetSrc 4"), 1u);
  ADCChannels.SetAllSrc(8, 1);
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ADCChannels.GetSrc(ch), 8);
}

TEST_F(ControllerTest, SourceToChannelByBoardAndAmplifierUnit) {
  // The ADC depends on board and amplifier unit as well as source: 1024 is ADC 4 on a DT2821 and
  // ADC 2 on a DT2827, and 512 moves from ADC 9 to 8 with the Kolt2 flag.
  struct Row {
    i32 type;
    bool kolt2;
    i32 source;
    i32 adc;
  } rows[] = {
      {kDT3016, false, 1, 0},        {kDT3016, false, 0x40000, 1},  {kDT3016, false, 0x20000, 4},
      {kDT3016, false, 0x100000, 5}, {kDT3016, false, 512, 9},      {kDT3016, true, 512, 8},
      {kDT3034, false, 32768, 15},   {kDT3016, false, 0x400000, 9}, {kDT2821, false, 1024, 4},
      {kDT2821, false, 8, 6},        {kDT2827, false, 1024, 2},     {kDT2827, false, 128, 3}};
  for (const Row& r : rows) {
    DAQBoard.type = r.type;
    Kolt2Flag = r.kolt2 ? 1 : 0;
    EXPECT_EQ(CADCChannel::Source2Channel(r.source), r.adc) << r.type << " " << r.source;
  }
  // Board and flag are put back first, so the 8 for source 512 can only come from the option flag.
  DAQBoard.type = kDT3016;
  Kolt2Flag = 0;
  dl_GetOptionFlagParamPtr()->flag[kOptionKolt2] = 1;
  EXPECT_EQ(CADCChannel::Source2Channel(512), 8);
  dl_GetOptionFlagParamPtr()->flag[kOptionKolt2] = 0;
  // An unknown source falls back to ADC 0, the same answer as for source 1; the log line tells
  // them apart.
  EXPECT_EQ(CADCChannel::Source2Channel(0x80000), 0);
  EXPECT_EQ(Reported("CADCChannel::Source2Channel  s=524288"), 1u);
}
