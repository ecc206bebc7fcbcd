// The buttons of the host's colour dialog and its record.
#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "display/board.h"
#include "display/colour_param.h"
#include "display/colour_table_editor.h"
#include "display/colour_tables.h"
#include "display/display_settings.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "proc/interface/code_conversions.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib_colour.h"

using vorlan::proc::TraceExport;

namespace {

constexpr int kMarkerEntry = 33;

// Resolves the stored overlay choice at each call. A choice outside 0 to 17 is reported by
// GetColurLUTIndex and gives entry 0.
i16 OverlayEntry() { return GetColurLUTIndex(static_cast<i16>(ColourParam().overlayColour)); }

}  // namespace

i16 dl_pb_ColourNew() {
  if (!vorlan::proc::LibraryReady()) return 1;
  TraceExport("dl_pb_ColourNew     ");
  // The argument tells a new table (1) from an edit (0). Only this button passes the result on,
  // and it also returns 1 when the library is not ready.
  return DefineLUT(1);
}

void dl_pb_ColourEdit() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_ColourEdit    ");
  (void)DefineLUT(0);
}

void dl_pb_ColourOpen(const char* fileName) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_ColourOpen    ");
  OpenColourTableFile(fileName);
}

void dl_pb_ColourSave(const char* fileName) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_ColourSave    ");
  // A path that does not fit ends the call before anything is written.
  if (!ColourPathFits(fileName)) return;
  SaveLUT(fileName);
}

void dl_pb_ColourDefine(u16 red, u16 green, u16 blue) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_ColourDefine  ");
  const i16 entry = OverlayEntry();
  const i16 table = CurrentColourTable();
  // A colour the output table refuses (0x8864) changes nothing.
  if (SetOutputLUTEntry(table, entry, red, green, blue) != 0) return;
  // The overlay colour entry is changed in the output table only; ColourTables below receives the
  // colour just at the chosen entry.
  SetOutputLUTEntry(table, kOverlayColourEntry, red, green, blue);
  ColourTableType& t = ColourTables[table];
  t.red[entry] = red;
  t.green[entry] = green;
  t.blue[entry] = blue;
  TracePrintf("ColourDefine (%d %d %d)\n", red, green, blue);
}

void dl_pb_ColourSet(u16 red, u16 green, u16 blue) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_ColourSet     ");
  const i16 table = CurrentColourTable();
  // ColourTables follows only when the output table took the colour, which keeps the two in step.
  // The colour bar is redrawn in either case.
  if (SetOutputLUTEntry(table, kMarkerEntry, red, green, blue) == 0) {
    ColourTableType& t = ColourTables[table];
    t.red[kMarkerEntry] = red;
    t.green[kMarkerEntry] = green;
    t.blue[kMarkerEntry] = blue;
  }
  DrawColourBar();
}

void dl_pb_Colour_CopyToImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_Colour_CopyToImage ");
  ImageHeaderType* item = GetCurrentData();
  if (item == nullptr) {
    ReportError(kInternalError, "%s", "dl_pb_Colour_CopyToImage");
    return;
  }
  const ColourTableType& t = ColourTables[CurrentColourTable()];
  for (int i = 0; i < 256; ++i) {
    // The item gets its own 8-bit copy of all 256 entries, so later changes to the table do not
    // reach it.
    item->colourRed[i] = static_cast<u8>(t.red[i]);
    item->colourGreen[i] = static_cast<u8>(t.green[i]);
    item->colourBlue[i] = static_cast<u8>(t.blue[i]);
  }
  MessageBoxCaption("Look up table copied to image", nullptr, false);
}

void dl_GetColourParam(wint_ColourParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_GetColourParam   ");
  wint_ColourParamType& param = ColourParam();
  // The shared record is brought up to date first, even when the caller passes null, and then
  // copied out.
  param.colourTable = static_cast<u16>(ColourTableNo);
  CopyOverlayColour(OverlayEntry());
  // Both mode fields get the same value: 1 only if the true-colour flag is set and there is a
  // current item, otherwise 2.
  param.colourMode = param.colourMode2 = GetTrueColourFlag() && GetCurrentData() ? 1 : 2;
  if (record) *record = param;
}

void dl_SetColourParam(const wint_ColourParamType* record) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SetColourParam   ");
  if (record == nullptr) return;
  // The entry comes from the incoming record's choice, not through OverlayEntry(), which would
  // still read the stored one.
  ApplyColourParam(*record, GetColurLUTIndex(static_cast<i16>(record->overlayColour)));
}
