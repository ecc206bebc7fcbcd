/*
 * Keeps the live lock-in settings and moves them to and from the settings store under keys chosen
 * by model, so the 5110 and the 7265 keep separate sets. InitialiseLIAParams loads them and, if
 * nothing was read, writes starting values for both models and loads again.
 */
#include "scan/lockin/lockin_params.h"

#include "scan/hardware/device_options.h"
#include "scan/hardware/settings_store.h"

wint_SPMParamScanOptionType LIAOptions{};
LIAParamBlock LIAParams{};

namespace {

constexpr f64 kFastTimeConstantMax = 0.00064;
constexpr f64 kTimeConstantMin = 0.005;

struct ModelKeys {
  const char* options;
  const char* params;
};

// The keys of the selected model, or null keys for none.
ModelKeys KeysOfModel(u16 model) {
  // Null keys make LoadLIAParams return 0 and SaveLIAParams do nothing.
  if (model == 5110) return {"Opt5110", "LIA5110"};
  if (model == 7265) return {"Opt7265", "LIA7265"};
  return {nullptr, nullptr};
}

i16 LockInOnCom() { return OptionFlag.LockInOnCom != 0 ? 1 : 0; }

template <typename Fn>
void ForEachRecord(wint_SPMParamScanOptionType& options, LIAParamBlock& params, Fn fn) {
  // The flag passed to fn is true just for the last stored pair, which SetDefaults gives mode2F 2
  // instead of 0.
  for (auto& record : options.lockIn) fn(record, false);
  for (int p = 0; p < kLIAStoredPairs; ++p)
    for (auto& record : params.pair[p]) fn(record, p == kLIAStoredPairs - 1);
}

void SetDefaults(LockInSettings& r, bool fifthPair) {
  r.enabled = LockInOnCom();
  r.sensitivity = 1.0;
  // Both values lie within the limits LoadLIAParams applies, so reloading leaves them unchanged.
  r.timeConstant = OptionFlag.Option7265 ? 1e-5 : kTimeConstantMin;
  r.referencePhase = 0.0;
  r.oscFrequency = 20.0;
  r.oscLevel = 1.0;
  r.outputType = 1;
  r.mode2F = fifthPair ? 2 : 0;
  r.hostValue1 = 20.0;
  r.hostValue2 = 30.0;
  r.hostValue3 = -1.0;
  r.hostWord = 35;
  r.hostFlag1 = 1;
  r.hostFlag2 = 0;
}

}  // namespace

// Returns how many of the two blocks were read, 0 to 2.
i32 LoadLIAParams() {
  const u16 model = OptionFlag.LockInModel;
  const ModelKeys keys = KeysOfModel(model);
  if (keys.options == nullptr) return 0;
  i32 read =
      static_cast<i32>(LoadSettingStruct(0, keys.options, &LIAOptions, sizeof LIAOptions) != 0);
  read += static_cast<i32>(LoadSettingStruct(0, keys.params, &LIAParams, sizeof LIAParams) != 0);
  if (model == 7265) {
    const bool fast = OptionFlag.Option7265 != 0;
    ForEachRecord(LIAOptions, LIAParams, [fast](LockInSettings& r, bool) {
      // With the fast option a stored 0.01 becomes 0.00064; without it a stored 0.001 becomes
      // 0.005.
      if (fast && r.timeConstant > kFastTimeConstantMax) r.timeConstant = kFastTimeConstantMax;
      if (!fast && r.timeConstant < kTimeConstantMin) r.timeConstant = kTimeConstantMin;
    });
  }
  // The stored flags of the pairs give way to the present option; those in LIAOptions stay as
  // loaded until lia_Identify sets them.
  for (auto& pair : LIAParams.pair)
    for (auto& record : pair) record.enabled = LockInOnCom();
  return read;
}

void SaveLIAParams() {
  const ModelKeys keys = KeysOfModel(OptionFlag.LockInModel);
  if (keys.options == nullptr) return;
  SaveSettingStruct(0, keys.options, &LIAOptions, sizeof LIAOptions);
  SaveSettingStruct(0, keys.params, &LIAParams, sizeof LIAParams);
}

void InitialiseLIAParams() {
  if (LoadLIAParams() != 0) return;
  SaveSettingStruct(0, "Opt5110", &LIAOptions, sizeof LIAOptions);
  SaveSettingStruct(0, "LIA5110", &LIAParams, sizeof LIAParams);
  // Defaults go into copies, so the live blocks change only through the final load.
  wint_SPMParamScanOptionType options = LIAOptions;
  LIAParamBlock params = LIAParams;
  ForEachRecord(options, params, SetDefaults);
  SaveSettingStruct(0, "Opt7265", &options, sizeof options);
  SaveSettingStruct(0, "LIA7265", &params, sizeof params);
  LoadLIAParams();
}
