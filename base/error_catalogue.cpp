/*
 * Turns error numbers into texts. The general catalogue is expanded into a sorted array that is
 * searched by halving, and each entry carries a mask that hides it from the library it does not
 * belong to. The few C run-time numbers go through a switch instead, and a Linux errno has to pass
 * through ErrnoCode before that switch can be asked. All tables are constant, so the lookups share
 * no changing state.
 */
#include "base/error_catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

#include "base/error_codes.h"
#include "base/errors.h"
#include "base/flavour.h"

namespace vorlan {

namespace {

// Built by aggregate initialisation from VORLAN_ERROR_ENTRY, so the order of the fields must match
// the order in that macro.
struct CatalogueEntry {
  unsigned code;
  std::uint8_t libraries;
  const char* text;
};

// One bit, 2 in scanlib and 1 in proclib; an entry marked kBoth (3) passes the test against
// either.
constexpr std::uint8_t kThisLibrary = flavour::kScanLib ? err::kScanOnly : err::kProcOnly;

#define VORLAN_ERROR_ENTRY(name, code, libraries, text) {code, err::libraries, text},
constexpr CatalogueEntry kGeneralErrors[] = {VORLAN_ERROR_CATALOGUE(VORLAN_ERROR_ENTRY)};
#undef VORLAN_ERROR_ENTRY

// The comparison is strict, so two entries with the same code fail as well as two in the wrong
// order.
constexpr bool SortedByCode() {
  for (std::size_t i = 1; i < std::size(kGeneralErrors); ++i)
    if (kGeneralErrors[i - 1].code >= kGeneralErrors[i].code) return false;
  return true;
}
// The binary search in GeneralErrorText depends on this order; an entry added in the wrong place
// stops the build instead of making codes unfindable.
static_assert(SortedByCode());

}  // namespace

// A number listed twice in VORLAN_RUNTIME_ERRORS would give two equal case labels and fail to
// compile.
const char* RuntimeErrorText(unsigned number) {
  switch (number) {
#define VORLAN_RUNTIME_CASE(name, code, text) \
  case err::name: return text;
    VORLAN_RUNTIME_ERRORS(VORLAN_RUNTIME_CASE)
#undef VORLAN_RUNTIME_CASE
    default: return nullptr;
  }
}

const char* GeneralErrorText(unsigned code) {
  auto it = std::lower_bound(std::begin(kGeneralErrors), std::end(kGeneralErrors), code,
                             [](const CatalogueEntry& e, unsigned c) { return e.code < c; });
  // lower_bound gives the first entry that is not smaller, which need not be the code asked for:
  // 0x8021 has no entry and lands on 0x8022.
  if (it == std::end(kGeneralErrors) || it->code != code) return nullptr;
  // In proclib a scan-only code such as 0x8040 is found but masked out (2 & 1 = 0), so it looks
  // the same as an unknown code.
  return (it->libraries & kThisLibrary) ? it->text : nullptr;
}

unsigned ErrnoCode(int linux_errno) {
  // Linux and the legacy run-time agree on 1 to 34; above that the legacy
  // numbers are shifted, so those are translated by name.
  switch (linux_errno) {
    // Linux numbers this 35 and the legacy table 36. Linux's own 36 is ENAMETOOLONG, so without
    // the translation a name that is too long would get the deadlock text.
    case EDEADLK: return err::kDeadlockAvoided;
    case ENAMETOOLONG: return 38;
    case ENOLCK: return 39;
    case ENOSYS: return 40;
    case ENOTEMPTY: return 41;
    case EILSEQ: return 42;
    // A negative value becomes 0, for which RuntimeErrorText has no text. Other numbers pass
    // through unchanged.
    default: return linux_errno < 0 ? 0u : static_cast<unsigned>(linux_errno);
  }
}

}  // namespace vorlan
