/*
 * Keeps the amplifier unit's settings and passes changes on to a journal of calls, to the
 * simulated cantilever and, as register words, to the digital-output port. A typical setter takes
 * the unit's mutex, changes the set that the current mode selects, records the call and then runs
 * Publish or WriteDrive. Those helpers take no mutex themselves and rely on the caller holding it.
 * Register writes also take the port's TimedLock, so the order is mutex first, port lock second.
 * Until InitKOLTControl hands over a port and its lock, settings are stored and published but no
 * register is written.
 */
#include "platform/kolt_unit.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/sim_cantilever.h"
#include "platform/sim_controller.h"

namespace vorlan::platform {

// One mode's settings (the unit keeps an AC-mode and an FM-mode set).
struct KoltSet {
  double freq_khz = 300.0;
  // Index 0 is the amplitude that reaches the cantilever and the port; index 1 is only stored and
  // read back.
  double amp_v[2] = {0.5, 0.5};
  std::int16_t osc = 0;
  double phase = 0.0;
  std::int16_t pol_rev = 0;
  std::int16_t lp_khz = 500, hp_khz = 10, bpf = 0;
  std::int32_t bp_khz = 300;
  std::int16_t rmsdc_gain = 1, ab_gain = 1, sig_rev = 0, cd_gain = 1, rms_filter = 0;
  float pd_gain = 1.0f;
  std::int16_t pll = 0, pll_agc = 0, pll_ref = 0, pll_llf = 0, pll_llfilter = 0, pll_pgain = 0;
  std::int16_t pll_range = 152, pll_loop = 20;
  double pll_agc_ref = 1.0;
  std::int16_t phase_display = 1;
  double sweep_start_khz = 100.0, sweep_end_khz = 500.0;
};

// The mutex guards everything in here, but not the public fields of KOLTControl. stored and
// stored_mode are filled and cleared together, so stored_mode alone tells whether a saved state
// exists. stored_ac is independent: ClearStoreCurrentParam leaves it and only ResetUnit empties
// it. lock and dout are borrowed from the caller of InitKOLTControl and are not released here.
struct KoltUnitState {
  mutable std::mutex mutex;
  KoltSet sets[2];
  std::int16_t mode = 1;
  std::int16_t lmc = 0;
  bool dds = false;
  std::optional<KoltSet> stored[2];
  std::optional<std::int16_t> stored_mode;
  std::optional<KoltSet> stored_ac;
  std::int32_t second_generation = 0;
  TimedLock* lock = nullptr;
  OlHandle dout = 0;
  std::int16_t offline = 0;
  int dropped = 0;
  std::vector<std::string> calls;
  std::string peak_text, q_text;
};

}  // namespace vorlan::platform

using vorlan::platform::KoltSet;
using vorlan::platform::KoltUnitState;
using vorlan::platform::OlHandle;
using vorlan::platform::PortForm;

// Built during static initialisation, so static constructors in other source files cannot rely on
// it being ready.
KOLTControl KOLTParam;

namespace {

// Only mode 4 uses the FM set. All other modes share set 0, so a frequency set in mode 1 is still
// in force after a switch to mode 2.
bool IsFm(std::int16_t mode) { return mode == 4; }

KoltSet& InForce(KoltUnitState& u) { return u.sets[IsFm(u.mode) ? 1 : 0]; }
// Any selector other than 0 or 1 means the set in force, not just -1. The reference points into
// the shared state, so it must be read before the mutex is released.
const KoltSet& Selected(KoltUnitState& u, std::int32_t selector) {
  if (selector == 0) return u.sets[0];
  if (selector == 1) return u.sets[1];
  return InForce(u);
}

// NAN marks an argument as absent, which lets one function serve calls with no, one or two
// numbers. A real NaN passed as the first argument therefore leaves just the name in the journal.
void Record(KoltUnitState& u, const char* name, double a = NAN, double b = NAN) {
  char text[96];
  if (std::isnan(a))
    std::snprintf(text, sizeof text, "%s", name);
  else if (std::isnan(b))
    std::snprintf(text, sizeof text, "%s %g", name, a);
  else
    std::snprintf(text, sizeof text, "%s %g, %g", name, a, b);
  u.calls.emplace_back(text);
}

// The unit's own registers of the controller, written as controller words
// through the port under the handed lock.
void WriteRegister(KoltUnitState& u, std::uint8_t reg, std::uint8_t value) {
  // Offline, or without a handed-over port, the write is skipped silently and does not count as
  // dropped.
  if (u.offline || !u.lock || !u.dout) return;
  PortForm form;
  if (!vorlan::platform::DaqPortFormOf(u.dout, &form)) return;
  // The wait runs with the unit's mutex held, so other calls on the unit wait too. TimedLock is
  // not recursive: a thread that already holds the port lock and calls a setter waits out the 100
  // ms and loses the write.
  if (!u.lock->Lock(100)) {
    ++u.dropped;
    return;
  }
  // Register number in the high byte, value in the low byte. Bit 15 is kept clear because it
  // serves as the strobe, which leaves seven bits for the register number (up to 127).
  const auto word = static_cast<std::uint16_t>((reg << 8 | value) & 0x7FFF);
  if (form == PortForm::kPlain) {
    // The same word goes out three times with bit 15 low, high, low, so data and register number
    // are steady around the pulse. Register 80 with value 4 gives 0x5004, 0xD004, 0x5004.
    for (std::uint16_t w : {word, static_cast<std::uint16_t>(word | 0x8000), word})
      vorlan::platform::olDaPutSingleValue(u.dout, w, 0, 1.0);
  } else {
    // This port form has its bytes swapped and its levels inverted, so the strobe moves from bit
    // 15 to bit 7 and pulses low instead of high. Register 80 with value 4: 0x5004 swaps to
    // 0x0450, inverts to 0xFBAF, and the words sent are 0xFBAF, 0xFB2F, 0xFBAF.
    const auto swapped = static_cast<std::uint16_t>(word << 8 | word >> 8);
    const auto w = static_cast<std::uint16_t>(~swapped & 0xFF7F);
    for (std::uint16_t v :
         {static_cast<std::uint16_t>(w | 0x80), w, static_cast<std::uint16_t>(w | 0x80)})
      vorlan::platform::olDaPutSingleValue(u.dout, v, 0, 1.0);
  }
  u.lock->Unlock();
}

void Publish(KoltUnitState& u);

// Low byte to register lo, high byte to lo + 1. Each half is a write of its own, with its own wait
// for the port lock.
void WriteRegister16(KoltUnitState& u, std::uint8_t lo, std::uint16_t value) {
  WriteRegister(u, lo, static_cast<std::uint8_t>(value & 0xFF));
  WriteRegister(u, static_cast<std::uint8_t>(lo + 1), static_cast<std::uint8_t>(value >> 8));
}

// Publishes first, so the cantilever follows even when the port is absent or busy. Seven register
// writes follow; with the port lock busy throughout, a call can take about 0.7 s.
void WriteDrive(KoltUnitState& u) {
  Publish(u);
  const KoltSet& s = InForce(u);
  // 300 kHz becomes 300000 Hz = 0x000493E0, sent as 0x93E0 to registers 88 and 89 and 0x0004 to 90
  // and 91. Negative frequencies are sent as 0.
  const auto hz = static_cast<std::uint32_t>(std::lround(std::fmax(s.freq_khz, 0.0) * 1000.0));
  WriteRegister16(u, 88, static_cast<std::uint16_t>(hz & 0xFFFF));  // fm_freq
  WriteRegister16(u, 90, static_cast<std::uint16_t>(hz >> 16));
  // Scales 0 to 10 V onto 0 to 65535: 0.5 V gives 3276.75, rounded to 3277. The clamp applies to
  // the register only; the stored amplitude stays as it was given.
  WriteRegister16(u, 92,
                  static_cast<std::uint16_t>(
                      std::lround(std::fmin(std::fmax(s.amp_v[0], 0.0), 10.0) / 10.0 * 65535.0)));
  WriteRegister(u, 81, static_cast<std::uint8_t>((s.osc ? 1 : 0) | (u.lmc ? 2 : 0)));  // fmd_vco
}

// The cantilever follows the set in force after every change.
void Publish(KoltUnitState& u) {
  // Mode and second_generation belong to the whole unit, the other values to the set in force. A
  // mode change alone can therefore change the whole drive.
  const KoltSet& s = InForce(u);
  vorlan::platform::SimCantileverDrive d;
  d.freq_khz = s.freq_khz;
  d.amp_v = s.amp_v[0];
  d.osc = s.osc != 0;
  d.phase_deg = s.phase;
  d.pol_rev = s.pol_rev != 0;
  d.mode = u.mode;
  d.pll_range_hz = s.pll_range;
  d.pll = s.pll != 0;
  d.second_generation = u.second_generation != 0;
  vorlan::platform::SimCantileverSetDrive(d);
}

std::string Format(const char* format, va_list args) {
  // Longer texts are cut to 255 characters.
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

}  // namespace

KOLTControl::KOLTControl() : unit(new KoltUnitState) {}
KOLTControl::~KOLTControl() { delete unit; }

// Holds the mutex to the end of the enclosing scope. The mutex is not recursive, so a method that
// uses this must call the free helpers, never another method that locks.
#define KOLT_LOCK std::lock_guard<std::mutex> hold(unit->mutex)

void KOLTControl::InitKOLTControl(std::int32_t second_generation,
                                  vorlan::platform::TimedLock* port_lock, OlHandle dout,
                                  std::int16_t offline) {
  KOLT_LOCK;
  unit->second_generation = second_generation;
  unit->lock = port_lock;
  unit->dout = dout;
  unit->offline = offline;
  Record(*unit, "InitKOLTControl", second_generation, offline);
  // The port fields are already replaced here, so the current mode and drive go to the new port at
  // once.
  WriteRegister(*unit, 80, static_cast<std::uint8_t>(unit->mode));
  WriteDrive(*unit);
}

void KOLTControl::SetFrequency(double khz) {
  KOLT_LOCK;
  InForce(*unit).freq_khz = khz;
  Record(*unit, "SetFrequency", khz);
  WriteDrive(*unit);
}
double KOLTControl::GetFrequency(std::int32_t sel) {
  KOLT_LOCK;
  return Selected(*unit, sel).freq_khz;
}

void KOLTControl::SetAmpV(double volts, std::int16_t channel) {
  KOLT_LOCK;
  // Channel 1 selects the second amplitude; any other number falls back to the first.
  InForce(*unit).amp_v[channel == 1 ? 1 : 0] = volts;
  Record(*unit, "SetAmpV", volts, channel);
  WriteDrive(*unit);
}
double KOLTControl::GetAmpV(std::int32_t sel, std::int16_t channel) {
  KOLT_LOCK;
  return Selected(*unit, sel).amp_v[channel == 1 ? 1 : 0];
}
float KOLTControl::GetMaxAmpV() { return 10.0f; }

void KOLTControl::SetOSC(std::int16_t on) {
  KOLT_LOCK;
  InForce(*unit).osc = on ? 1 : 0;
  Record(*unit, "SetOSC", on);
  WriteDrive(*unit);
}
std::int16_t KOLTControl::GetOSC(std::int32_t sel) {
  KOLT_LOCK;
  return Selected(*unit, sel).osc;
}

void KOLTControl::SetLMC(std::int16_t on) {
  KOLT_LOCK;
  // Belongs to the unit, not to a set, so it survives mode changes and is not part of the saved
  // sets.
  unit->lmc = on ? 1 : 0;
  Record(*unit, "SetLMC", on);
  WriteDrive(*unit);
}
void KOLTControl::SetDDS(bool on) {
  KOLT_LOCK;
  unit->dds = on;
  Record(*unit, "SetDDS", on ? 1 : 0);
}
std::int16_t KOLTControl::GetExternalOSC() { return 0; }

void KOLTControl::SetPhaseShift(double degrees) {
  KOLT_LOCK;
  InForce(*unit).phase = degrees;
  Record(*unit, "SetPhaseShift", degrees);
  Publish(*unit);
  // Brings any angle into 0 to below 360; the inner fmod keeps the sign, hence the added turn. -90
  // becomes 270 and is sent as 49151, while GetPhaseShift still returns -90.
  const double wrapped = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
  WriteRegister16(*unit, 94,
                  static_cast<std::uint16_t>(wrapped / 360.0 * 65535.0));  // phase_shifter
}
double KOLTControl::GetPhaseShift(std::int32_t sel) {
  KOLT_LOCK;
  return Selected(*unit, sel).phase;
}
void KOLTControl::SetPhaseDisplay(std::int16_t on) {
  KOLT_LOCK;
  InForce(*unit).phase_display = on;
  Record(*unit, "SetPhaseDisplay", on);
}
std::int16_t KOLTControl::GetPhaseDisplay(std::int32_t sel) {
  KOLT_LOCK;
  return Selected(*unit, sel).phase_display;
}

void KOLTControl::SetMode(std::int16_t mode) {
  KOLT_LOCK;
  unit->mode = mode;
  Record(*unit, "SetMode", mode);
  Publish(*unit);
  WriteRegister(*unit, 80, static_cast<std::uint8_t>(mode));  // egh_afm
}
std::int16_t KOLTControl::GetMode() {
  KOLT_LOCK;
  return unit->mode;
}
std::int16_t KOLTControl::IsFMMode() {
  KOLT_LOCK;
  return IsFm(unit->mode) ? 1 : 0;
}

// Plain settings of the set in force: store, record, no port traffic.
#define KOLT_SETTING(Setter, Getter, type_, field)  \
  void KOLTControl::Setter(type_ v) {               \
    KOLT_LOCK;                                      \
    InForce(*unit).field = v;                       \
    Record(*unit, #Setter, static_cast<double>(v)); \
    Publish(*unit);                                 \
  }                                                 \
  type_ KOLTControl::Getter(std::int32_t sel) {     \
    KOLT_LOCK;                                      \
    return Selected(*unit, sel).field;              \
  }
// Each use defines a setter and its getter, and the setter's name becomes the journal entry. All
// publish, though of these fields only pol_rev, pll and pll_range reach the cantilever.
KOLT_SETTING(SetPhasePolRev, GetPhasePolRev, std::int16_t, pol_rev)
KOLT_SETTING(SetLPFrequency, GetLPFrequency, std::int16_t, lp_khz)
KOLT_SETTING(SetHPFrequency, GetHPFrequency, std::int16_t, hp_khz)
KOLT_SETTING(SetBPF, GetBPF, std::int16_t, bpf)
KOLT_SETTING(SetBPFrequency, GetBPFrequency, std::int32_t, bp_khz)
KOLT_SETTING(SetRMSDCGain, GetRMSDCGain, std::int16_t, rmsdc_gain)
KOLT_SETTING(SetABGain, GetABGain, std::int16_t, ab_gain)
KOLT_SETTING(SetAFMSigRev, GetAFMSigRev, std::int16_t, sig_rev)
KOLT_SETTING(SetPDGain, GetPDGain, float, pd_gain)
KOLT_SETTING(SetPLL, GetPLL, std::int16_t, pll)
KOLT_SETTING(SetPLLAGC, GetPLLAGC, std::int16_t, pll_agc)
KOLT_SETTING(SetPLLRef, GetPLLRef, std::int16_t, pll_ref)
KOLT_SETTING(SetPLLLLF, GetPLLLLF, std::int16_t, pll_llf)
KOLT_SETTING(SetPLLLLFilter, GetPLLLLFilter, std::int16_t, pll_llfilter)
KOLT_SETTING(SetPLLPGain, GetPLLPGain, std::int16_t, pll_pgain)
KOLT_SETTING(SetPLLDynamicRange, GetPLLDynamicRange, std::int16_t, pll_range)
KOLT_SETTING(SetPLLLoopGain, GetPLLLoopGain, std::int16_t, pll_loop)
KOLT_SETTING(SetPLLAGCRef, GetPLLAGCRef, double, pll_agc_ref)
#undef KOLT_SETTING

std::int16_t KOLTControl::GetCDGain(std::int32_t sel) {
  KOLT_LOCK;
  return Selected(*unit, sel).cd_gain;
}
std::int16_t KOLTControl::GetRMSFilter(std::int32_t sel) {
  KOLT_LOCK;
  return Selected(*unit, sel).rms_filter;
}
double KOLTControl::GetFrictionRMS() { return 0.0; }
std::int16_t KOLTControl::GetNWA() { return 0; }
double KOLTControl::GetBrownian() { return 0.0; }
double KOLTControl::GetPLLAGCGain() {
  KOLT_LOCK;
  return InForce(*unit).pll_agc ? 1.0 : 0.0;
}
double KOLTControl::GetPLLExcitation() {
  KOLT_LOCK;
  return InForce(*unit).amp_v[0];
}
double KOLTControl::GetPLLBeatNoise() { return 0.0; }

void KOLTControl::StoreCurrentParam() {
  KOLT_LOCK;
  unit->stored[0] = unit->sets[0];
  unit->stored[1] = unit->sets[1];
  unit->stored_mode = unit->mode;
  Record(*unit, "StoreCurrentParam");
}
void KOLTControl::RestoreCurrentParam() {
  KOLT_LOCK;
  // Recorded before the check, so a restore with nothing saved still shows in the journal.
  Record(*unit, "RestoreCurrentParam");
  if (!unit->stored_mode) return;
  unit->sets[0] = *unit->stored[0];
  unit->sets[1] = *unit->stored[1];
  // Must precede WriteDrive, which picks the set by mode. The saved copies stay, so the same state
  // can be restored again.
  unit->mode = *unit->stored_mode;
  WriteRegister(*unit, 80, static_cast<std::uint8_t>(unit->mode));
  WriteDrive(*unit);
}
std::int16_t KOLTControl::IsStoreCurrentParam() {
  KOLT_LOCK;
  return unit->stored_mode ? 1 : 0;
}
void KOLTControl::ClearStoreCurrentParam() {
  KOLT_LOCK;
  unit->stored[0].reset();
  unit->stored[1].reset();
  unit->stored_mode.reset();
  Record(*unit, "ClearStoreCurrentParam");
}
void KOLTControl::StoreCurrentParamAC() {
  KOLT_LOCK;
  unit->stored_ac = unit->sets[0];
  Record(*unit, "StoreCurrentParamAC");
}
void KOLTControl::RestoreCurrentParamAC() {
  KOLT_LOCK;
  Record(*unit, "RestoreCurrentParamAC");
  if (!unit->stored_ac) return;
  unit->sets[0] = *unit->stored_ac;
  // In FM mode the AC set is not in force, so its return must not touch the drive registers.
  if (!IsFm(unit->mode)) WriteDrive(*unit);
  Publish(*unit);
}

void KOLTControl::SetSweepRange(double start_khz, double end_khz) {
  KOLT_LOCK;
  InForce(*unit).sweep_start_khz = start_khz;
  InForce(*unit).sweep_end_khz = end_khz;
  Record(*unit, "SetSweepRange", start_khz, end_khz);
}
double KOLTControl::GetStartFrequency(std::int32_t sel) {
  KOLT_LOCK;
  return Selected(*unit, sel).sweep_start_khz;
}
double KOLTControl::GetEndFrequency(std::int32_t sel) {
  KOLT_LOCK;
  return Selected(*unit, sel).sweep_end_khz;
}

void KOLTControl::SetFrequencyPeakStrPtr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatted before the mutex is taken, which keeps the lock short; a null format gives an empty
  // text.
  std::string text = format ? Format(format, args) : "";
  va_end(args);
  KOLT_LOCK;
  unit->peak_text = std::move(text);
}
void KOLTControl::SetQFactorStrPtr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format ? Format(format, args) : "";
  va_end(args);
  KOLT_LOCK;
  unit->q_text = std::move(text);
}

std::vector<std::string> KOLTControl::Calls() const {
  KOLT_LOCK;
  return unit->calls;
}
void KOLTControl::ClearCalls() {
  KOLT_LOCK;
  unit->calls.clear();
}
void KOLTControl::ResetUnit() {
  {
    // The inner scope ends the lock before the public fields are reset, as the mutex does not
    // cover them. No register is written: the port is forgotten and only the cantilever hears of
    // the defaults.
    KOLT_LOCK;
    unit->sets[0] = unit->sets[1] = KoltSet{};
    unit->mode = 1;
    unit->lmc = 0;
    unit->dds = false;
    unit->stored[0].reset();
    unit->stored[1].reset();
    unit->stored_mode.reset();
    unit->stored_ac.reset();
    unit->second_generation = 0;
    unit->lock = nullptr;
    unit->dout = 0;
    unit->offline = 0;
    unit->dropped = 0;
    unit->calls.clear();
    unit->peak_text.clear();
    unit->q_text.clear();
    Publish(*unit);
  }
  f0 = f1 = f2 = Ymax = Q = maxPhaseResponse = maxPhaseResponsePhase = 0.0;
  passSettings = 1;
  for (auto& f : flags) f = 0;
  oscAmpVSliderRange = 10.0f;
}
std::string KOLTControl::FrequencyPeakText() const {
  KOLT_LOCK;
  return unit->peak_text;
}
std::string KOLTControl::QFactorText() const {
  KOLT_LOCK;
  return unit->q_text;
}
bool KOLTControl::Offline() const {
  KOLT_LOCK;
  return unit->offline != 0;
}
std::int32_t KOLTControl::SecondGeneration() const {
  KOLT_LOCK;
  return unit->second_generation;
}
vorlan::platform::TimedLock* KOLTControl::PortLock() const {
  KOLT_LOCK;
  return unit->lock;
}
OlHandle KOLTControl::PortHandle() const {
  KOLT_LOCK;
  return unit->dout;
}
int KOLTControl::DroppedWrites() const {
  KOLT_LOCK;
  return unit->dropped;
}
