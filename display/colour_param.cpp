/*
 * Holds the colour record last applied and pushes it to the display. The order in ApplyColourParam
 * matters: CopyOverlayColour works on whichever table is current, so the new table is selected
 * first, and the colour bar is drawn last.
 */
#include "display/colour_param.h"

#include <cstring>

#include "base/data_items.h"
#include "base/error_codes.h"
#include "base/errors.h"
#include "display/board.h"
#include "display/colour_table_editor.h"
#include "display/colour_tables.h"
#include "display/display_settings.h"
#include "display/frame_store.h"
#include "display/image_layout.h"

namespace {

constexpr std::size_t kMaxPath = 259;

constexpr wint_ColourParamType kLoadTimeParam{3, 0, 0, 2, 2};
wint_ColourParamType g_param = kLoadTimeParam;

}  // namespace

wint_ColourParamType& ColourParam() { return g_param; }

// The mask acts as a modulo only while kColourTables is a power of two.
i16 CurrentColourTable() { return static_cast<i16>(ColourTableNo & (kColourTables - 1)); }

void CopyOverlayColour(i16 entry) {
  u16 r = 0, g = 0, b = 0;
  // On a non-zero return entry 34 keeps its colour instead of taking the zeros above.
  if (GetOutputLUTEntry(CurrentColourTable(), entry, &r, &g, &b) == 0)
    SetOutputLUTEntry(CurrentColourTable(), kOverlayColourEntry, r, g, b);
}

void ApplyColourParam(const wint_ColourParamType& record, i16 overlayEntry) {
  g_param = record;
  SetColourSource(static_cast<i32>(g_param.colourSource));
  SetColourTable(g_param.colourTable);
  CopyOverlayColour(overlayEntry);
  DrawColourBar();
}

bool ColourPathFits(const char* path) {
  // A null path is refused and reported too.
  if (path && std::strlen(path) <= kMaxPath) return true;
  ReportFileError(vorlan::err::kDataFileOpen, path);
  return false;
}

void OpenColourTableFile(const char* path) {
  if (!ColourPathFits(path)) return;
  LoadLUT(path);
  if (GetTrueColourFlag() && GetCurrentData()) DisplayCurrentData();
}

void ResetColourParam() { g_param = kLoadTimeParam; }
