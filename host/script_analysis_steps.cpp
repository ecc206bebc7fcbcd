// The steps of a host script that play proclib's analysis dialogs on the
// current image and save what they measured: the particle dialog with its
// statistics list, and the roughness dialog.
#include <memory>
#include <string>
#include <vector>

#include "host/script_steps.h"
#include "platform/files.h"
#include "vorlan/particle_records.h"
#include "vorlan/proclib_particles.h"
#include "vorlan/proclib_profiles.h"
#include "vorlan/profile_records.h"

namespace vorlan::host {
namespace {

constexpr long long kMaxLevel = 255;

void Wrote(ScriptContext& c, const std::string& path) {
  c.Record().written.push_back(platform::MapPath(path));
}

// particles LOW HIGH FILE: the particles of the current image whose display
// levels lie within LOW..HIGH (8-connected), their statistics compiled and
// written to FILE.
struct ParticlesArgs {
  long long low, high;
  std::string path;
};

bool ParseParticles(const Words& w, ParticlesArgs& a, std::string& why) {
  if (!ExpectCount(w, 3, 3, why) || !ParseWhole(w[0], 0, kMaxLevel, a.low, why) ||
      !ParseWhole(w[1], a.low, kMaxLevel, a.high, why))
    return false;
  a.path = w[2];
  return true;
}

bool Particles(ScriptContext& c, const ParticlesArgs& a, std::string& why) {
  auto get = c.Bind<decltype(&dl_GetParticleParam)>(Flavour::kProc, "dl_GetParticleParam", why);
  auto set = c.Bind<decltype(&dl_SetParticleParam)>(Flavour::kProc, "dl_SetParticleParam", why);
  auto statistics =
      c.Bind<decltype(&dl_GetParticleSttsParam)>(Flavour::kProc, "dl_GetParticleSttsParam", why);
  auto write =
      c.Bind<decltype(&dl_WriteObjectStatistics)>(Flavour::kProc, "dl_WriteObjectStatistics", why);
  if (!get || !set || !statistics || !write) return false;
  // The dialog's record is large: on the heap, its texts released with it.
  auto record = std::make_unique<wint_ParticleParamType>();
  record->initialise = 1;
  get(record.get());
  record->initialise = 0;
  record->connectivity = 8;
  record->thresholdLow = static_cast<std::int32_t>(a.low);
  record->thresholdHigh = static_cast<std::int32_t>(a.high);
  set(record.get());
  wint_ParticleSttsParamType list{};
  statistics(&list, 1, 0);
  const std::string path = c.PathOf(a.path);
  if (write(path.c_str()) != 1) {
    why = "proclib wrote no particle statistics to " + path;
    return false;
  }
  Wrote(c, path);
  return true;
}

// roughness FILE: the roughness of the whole current image, as the
// roughness dialog shows it, written to FILE.
struct RoughnessArgs {
  std::string path;
};

bool ParseRoughness(const Words& w, RoughnessArgs& a, std::string& why) {
  if (!ExpectCount(w, 1, 1, why)) return false;
  a.path = w[0];
  return true;
}

bool Roughness(ScriptContext& c, const RoughnessArgs& a, std::string& why) {
  auto get =
      c.Bind<decltype(&dl_GetRoughnessProfile)>(Flavour::kProc, "dl_GetRoughnessProfile", why);
  auto save = c.Bind<decltype(&dl_cm_SaveRoughnessProfileData)>(
      Flavour::kProc, "dl_cm_SaveRoughnessProfileData", why);
  if (!get || !save) return false;
  auto record = std::make_unique<wint_ProfileType>();
  if (get(record.get(), 1) != 0) {
    why = "proclib has no roughness of the current item";
    return false;
  }
  // The whole image: no area selected.
  record->settings.areaPresent = 0;
  const std::string path = c.PathOf(a.path);
  if (save(record.get(), path.c_str()) != 1) {
    why = "proclib could not save the roughness to " + path;
    return false;
  }
  Wrote(c, path);
  return true;
}

}  // namespace

std::vector<ScriptStep> AnalysisSteps() {
  return {
      MakeStep<ParticlesArgs>("particles", "particles LOW HIGH FILE", &ParseParticles, &Particles),
      MakeStep<RoughnessArgs>("roughness", "roughness FILE", &ParseRoughness, &Roughness),
  };
}

}  // namespace vorlan::host
