// The signal-source, output-source and scan-filter dialogues.
#include "base/acquisition_modes.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/feature_mask.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/signal_sources.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/interface_conversions.h"
#include "scan/interface/param_values.h"
#include "vorlan/scanlib_params.h"

namespace {

constexpr int kChannels = CADCChannel::kChannels;

// The amplifier unit's FM signals: in its FM mode the phase input carries
// the demodulator and the channels it marked carry the dissipation; out of
// it they go back to the phase. True when a channel moved.
bool FollowFmMode(wint_SPMParamSourceType& record) {
  bool changed = false;
  const bool fm = KOLTParam.IsFMMode() != 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    u32 source = record.source[ch];
    if (fm) {
      // In FM mode a phase channel becomes the frequency channel, unless its flag below turns it
      // into dissipation.
      if (source == src::kPhase) source = src::kFrequency;
      if (KOLTParam.flags[ch] != 0) {
        source = src::kDissipation;
        // Clearing the flag makes the move happen once; a source picked later is not overridden
        // again.
        KOLTParam.flags[ch] = 0;
      }
    } else if (source == src::kFrequency) {
      source = src::kPhase;
    } else if (source == src::kDissipation) {
      source = src::kPhase;
      // Frequency and dissipation both turn into phase, so the flag records which channel had been
      // dissipation. If channels 1 and 2 carried frequency and dissipation, both show phase
      // outside FM mode, and on return the flag on channel 2 restores the difference.
      KOLTParam.flags[ch] = 1;
    }
    // Channels whose source stays the same are not written to the ADC again.
    if (source != record.source[ch]) {
      record.source[ch] = source;
      ADCChannels.SetSrc(static_cast<i32>(source), ch);
      changed = true;
    }
  }
  return changed;
}

// The sources each channel may take and which channels are fixed, by the
// active dialogue and the acquisition mode.
void OfferSources(wint_SPMParamSourceType& record, i32 dialogue, u32 present) {
  using namespace acq;
  const i32 mode = static_cast<i32>(present);
  auto allow = [&](std::initializer_list<u32> masks) {
    // Masks are handed out from channel 0 upwards; a short list does not write the later entries.
    int ch = 0;
    for (u32 mask : masks) record.allowed[ch++] = mask;
  };
  auto fix = [&](int first, int last) {
    // State 2 marks a fixed channel and 1 a selectable one; first and last are both included.
    for (int ch = first; ch <= last; ++ch) record.state[ch] = 2;
  };
  // Every channel starts as selectable, so the cases below need to name just the fixed ones.
  for (u32& state : record.state) state = 1;
  switch (dialogue) {
    case 1: {
      // All four channels get the instrument's full mask, and the mode decides how many stay
      // selectable: four with four inputs, two with two inputs, none in spectroscopy, and channel
      // 0 alone otherwise.
      const u32 mask = GetFeatureMask();
      allow({mask, mask, mask, mask});
      if (mode == kTwoInputs512 || mode == kTwoInputs)
        fix(2, 3);
      else if (IsSpectroscopyMode(mode))
        fix(0, 3);
      else if (mode != kFourInputs)
        fix(1, 3);
      break;
    }
    case 2:
      // 13 is 1 + 4 + 8. Channel 1 gets the same sources plus "no signal", so it can be switched
      // off.
      allow({13, 13 + src::kNoSignal});
      if (mode == kMirrorImage512) fix(2, 3);
      if (mode == kIVCurve || mode == kSpsMapping) fix(0, 3);
      break;
    case 4:
      // 641 is 1 + 128 + 512.
      allow({641, 641 + src::kNoSignal});
      fix(2, 3);
      break;
    case 8:
      // 49 is 1 + 16 + 32.
      allow({49, 49 + src::kNoSignal});
      if (mode == kMirrorImage512) fix(2, 3);
      if (mode == kFfm || mode == kForceCurve) fix(0, 3);
      break;
    case 32:
      allow({1, 4096});
      fix(2, 3);
      break;
    case 64: allow({512, 1, 1}); break;
    case 128:
    case 256:
      allow({1, 1024, 2048});
      fix(3, 3);
      break;
    case 512:
      allow({1, 1024});
      fix(2, 3);
      break;
    case 1024:
    case 2048:
      allow({1});
      fix(1, 3);
      break;
    case 4096: {
      // 385 is 1 + 128 + 256; without Kolt2Flag the added 512 makes 897.
      const u32 mask = 385 + (Kolt2Flag.load() != 0 ? u32(src::kDissipation) : 512u);
      allow({mask, mask + src::kNoSignal});
      fix(2, 3);
      break;
    }
    // An unlisted dialogue is reported and leaves all channels selectable.
    default: ReportError(kInternalError, "dl_GetSPMParamSource %d", dialogue); break;
  }
}

// A channel's replacement for a source it may not take.
u32 AllowedReplacement(u32 source, u32 allowed) {
  // Sources 4 and 8 stand in for each other first; after that "no signal" is preferred, then 1.
  // Source 512 against a mask of 13 therefore becomes 1, and against 13 plus "no signal" it
  // becomes "no signal".
  if (source == 4 && (allowed & 8)) return 8;
  if (source == 8 && (allowed & 4)) return 4;
  if (allowed & src::kNoSignal) return src::kNoSignal;
  return 1;
}

}  // namespace

extern "C" {

i32 dl_GetSPMParamSource(wint_SPMParamSourceType* record, u16* changed) {
  TraceParamExport("dl_GetSPMParamSource");
  if (!record) return 0;
  for (int n = 0; n < kSourceIndexCount; ++n) {
    ADCSetting setting{};
    ADCChannels.GetADCSettingRecord(&setting, static_cast<i32>(SPMParamSource_n2Src(n)));
    wint_SourceADCSettingType& out = record->adc[n];
    out.gain = setting.gain;
    out.filter = setting.filter;
    out.offset = setting.offset;
    out.autoset = setting.autoset;
  }
  for (int ch = 0; ch < kChannels; ++ch) {
    i32 source = 0;
    u16 bandwidth = 0;
    ADCChannels.GetSrcBW(&source, &bandwidth, ch);
    record->source[ch] = static_cast<u32>(source);
    record->bandwidth[ch] = static_cast<i16>(bandwidth);
  }
  // A null changed skips FollowFmMode altogether. The flag is set to 1 on a move and left
  // untouched otherwise, so its earlier value survives when nothing moved.
  if (changed && FollowFmMode(*record)) *changed = 1;

  const i32 dialogue = ParamDialogue.ActiveDialogue.load();
  OfferSources(*record, dialogue, AcqMode.load());
  for (int ch = 0; ch < kChannels; ++ch) {
    // One shared bit is enough to keep a channel's source.
    if ((record->source[ch] & record->allowed[ch]) != 0) continue;
    ADCChannels.SetSrc(
        static_cast<i32>(AllowedReplacement(record->source[ch], record->allowed[ch])), ch);
    // Read back from the channel, so the record shows the source it now holds.
    record->source[ch] = static_cast<u32>(ADCChannels.GetSrc(ch));
  }
  if (dialogue == 4 || dialogue == 8 || dialogue == 4096) sts_param.fc.dataSource = src::kForce;
  if (dialogue != 1) {
    const bool no_signal = ADCChannels.GetSrc(1) == src::kNoSignal;
    // Modes 22 and 29 are exchanged to match channel 1: 22 with a signal there becomes 29, and 29
    // without one becomes 22. This follows the replacements above because they can switch that
    // channel on or off.
    if (AcqMode.load() == 22 && !no_signal)
      setAcqMode(29);
    else if (AcqMode.load() == 29 && no_signal)
      setAcqMode(22);
  }
  CaptureSPMCondition();
  return 0;
}

i32 dl_SetSPMParamSource(wint_SPMParamSourceType* record) {
  TraceParamExport("dl_SetSPMParamSource");
  if (record) {
    // Channel sources and bandwidths are set first, then the gain, filter, offset and autoset of
    // each source.
    for (int ch = 0; ch < kChannels; ++ch)
      ADCChannels.SetSrcBW(static_cast<i32>(record->source[ch]),
                           static_cast<u16>(record->bandwidth[ch]), ch);
    for (int n = 0; n < kSourceIndexCount; ++n) {
      const i32 source = static_cast<i32>(SPMParamSource_n2Src(n));
      wint_SourceADCSettingType& in = record->adc[n];
      // An ADC the scan sets up itself keeps the offset it found, unless
      // the host takes the set-up back.
      if (ADCChannels.GetAutoset(source) != 0 && in.autoset == 0)
        in.offset = ADCChannels.GetOffset(source);
      // A kept offset has been written into the host's record too, so the host sees the value in
      // use.
      ADCChannels.SetADCSettingBySource(in.gain, in.filter, in.offset, in.autoset, source);
    }
  }
  CaptureSPMCondition();
  return 0;
}

i16 dl_GetSPMParamCh2Source(wint_SPMParamSourceType* record) {
  TraceParamExport("dl_GetSPMParamCh2Source");
  if (!record) return 0;
  record->outputSource = qvSTM.ch2Source;
  // 65535 allows the low sixteen source bits; dissipation is added when Kolt2Flag is set.
  record->allowedOutput = 65535u + (Kolt2Flag.load() != 0 ? u32(src::kDissipation) : 0u);
  return 0;
}

i16 dl_SetSPMParamCh2Source(wint_SPMParamSourceType* record) {
  TraceParamExport("dl_SetSPMParamCh2Source");
  if (record) {
    stm_setOutputSource(static_cast<i32>(record->outputSource));
    qvSTM.ch2Source = record->outputSource;
  }
  // The condition is captured even when the host passed no record.
  CaptureSPMCondition();
  return 0;
}

i16 dl_GetSPMParamTest(wint_SPMParamScanFilterType* record) {
  TraceParamExport("dl_GetSPMParamTest");
  if (!record) return 0;
  record->filter = static_cast<u32>(stm_getScanFilter());
  return 0;
}

i16 dl_SetSPMParamTest(wint_SPMParamScanFilterType* record) {
  TraceParamExport("dl_SetSPMParamTest");
  if (record) {
    stm_setScanFilter(static_cast<i32>(record->filter));
    // The filter is read back, so the host sees the value the controller reports after the change.
    record->filter = static_cast<u32>(stm_getScanFilter());
  }
  CaptureSPMCondition();
  return 0;
}

}  // extern "C"
