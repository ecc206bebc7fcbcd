/*
 * Keeps one unsynchronised flag, false at load, that a scanlib build ignores.
 */
#include "base/exports_ready.h"

#include "base/flavour.h"

namespace {

bool g_ready = false;

}  // namespace

void SetExportsReady(bool ready) { g_ready = ready; }

bool ExportsReady() { return vorlan::flavour::kScanLib || g_ready; }
