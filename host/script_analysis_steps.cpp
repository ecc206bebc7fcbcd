// The steps of a host script that play proclib's analysis dialogs on the
// current image and save what they measured: the particle dialog with its
// statistics list, the roughness dialog and the elastic-modulus dialog.
#include <memory>
#include <string>
#include <vector>

#include "base/image_header.h"
#include "host/script_steps.h"
#include "platform/files.h"
#include "vorlan/particle_records.h"
#include "vorlan/proclib_elastic_modulus.h"
#include "vorlan/proclib_files.h"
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

// modulus SPRING RADIUS POISSON FILE: the elastic-modulus stages on the
// current force-curve map, the reference curve the one the person chooses
// (the force curve in memory), the cantilever's spring constant (N/m), the
// tip's radius (nm) and the sample's Poisson ratio as given; the modulus
// image is saved to FILE.
struct ModulusArgs {
  double spring, radius, poisson;
  std::string path;
};

bool ParseModulus(const Words& w, ModulusArgs& a, std::string& why) {
  if (!ExpectCount(w, 4, 4, why) || !ParseNumber(w[0], a.spring, why) ||
      !ParseNumber(w[1], a.radius, why) || !ParseNumber(w[2], a.poisson, why))
    return false;
  a.path = w[3];
  return true;
}

bool Modulus(ScriptContext& c, const ModulusArgs& a, std::string& why) {
  auto select = c.Bind<decltype(&dl_ElasticModulus_SelectFC)>(Flavour::kProc,
                                                              "dl_ElasticModulus_SelectFC", why);
  auto get = c.Bind<decltype(&dl_GetElasticModulusParam)>(Flavour::kProc,
                                                          "dl_GetElasticModulusParam", why);
  auto set = c.Bind<decltype(&dl_SetElasticModulusParam)>(Flavour::kProc,
                                                          "dl_SetElasticModulusParam", why);
  auto calculate = c.Bind<decltype(&dl_ElasticModulus_Calculate)>(
      Flavour::kProc, "dl_ElasticModulus_Calculate", why);
  auto apply1 =
      c.Bind<decltype(&dl_ElasticModulus_Apply1)>(Flavour::kProc, "dl_ElasticModulus_Apply1", why);
  auto apply2 =
      c.Bind<decltype(&dl_ElasticModulus_Apply2)>(Flavour::kProc, "dl_ElasticModulus_Apply2", why);
  auto apply3 =
      c.Bind<decltype(&dl_ElasticModulus_Apply3)>(Flavour::kProc, "dl_ElasticModulus_Apply3", why);
  auto current =
      c.Bind<decltype(&dl_GetCurrentImagePtr)>(Flavour::kProc, "dl_GetCurrentImagePtr", why);
  auto make_current =
      c.Bind<decltype(&dl_SetCurrentImagePtr)>(Flavour::kProc, "dl_SetCurrentImagePtr", why);
  auto save = c.Bind<decltype(&dl_SaveData)>(Flavour::kProc, "dl_SaveData", why);
  auto close = c.Bind<decltype(&dl_ElasticModulus_CloseDlg)>(Flavour::kProc,
                                                             "dl_ElasticModulus_CloseDlg", why);
  if (!select || !get || !set || !calculate || !apply1 || !apply2 || !apply3 || !current ||
      !make_current || !save || !close)
    return false;
  ImageHeaderType* map = current();
  HostString title;
  if (!map || select(&title) < 0) {
    why = "no force curve was chosen as the reference";
    return false;
  }
  // The person closes the dialog whatever it made: its per-pixel curves go.
  struct Closing {
    decltype(close) fn;
    ~Closing() { fn(); }
  } closing{close};
  wint_ElasticModulusType p{};
  if (get(&p) != 0) {
    why = "the current item is not a force-curve map";
    return false;
  }
  p.springConstant = a.spring;
  p.tipRadius = a.radius;
  p.poissonRatio = a.poisson;
  if (set(&p) != 0 || calculate() != 0 || apply1() != 0 || apply2() != 0 || apply3() != 0 ||
      !map->next) {
    why = "proclib made no elastic-modulus image of the current map";
    return false;
  }
  if (get(&p) == 0)
    c.Say("modulus: sensitivity " + std::to_string(p.outInSlope) + " / " +
          std::to_string(p.inOutSlope) + " V/nm; " + p.apply1Text + " " + p.apply2Text + " " +
          p.apply3Text + "\n");
  make_current(map->next);
  const std::string path = c.PathOf(a.path);
  if (save(1, path.c_str(), 0, false) != 0) {
    why = "proclib could not save " + path;
    return false;
  }
  Wrote(c, path);
  c.Record().poisson = p.poissonRatio;
  return true;
}

}  // namespace

std::vector<ScriptStep> AnalysisSteps() {
  return {
      MakeStep<ParticlesArgs>("particles", "particles LOW HIGH FILE", &ParseParticles, &Particles),
      MakeStep<RoughnessArgs>("roughness", "roughness FILE", &ParseRoughness, &Roughness),
      MakeStep<ModulusArgs>("modulus", "modulus SPRING RADIUS POISSON FILE", &ParseModulus,
                            &Modulus),
  };
}

}  // namespace vorlan::host
