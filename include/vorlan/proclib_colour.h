// proclib's colour exports: the buttons of the host's colour dialog (the
// colour-table editor, user colour-table files, the overlay and marker
// colours, the copy of the colour table into the current item) and the
// colour dialog's record. The file button and the record's set both
// libraries offer are in vorlan/colour_records.h.
#pragma once
#include <cstdint>

#include "vorlan/colour_records.h"
#include "vorlan/export.h"

// Starts the colour-table editor on a new table; 0 when its pick started.
VORLAN_EXPORT std::int16_t dl_pb_ColourNew();
// Starts the colour-table editor on the current table.
VORLAN_EXPORT void dl_pb_ColourEdit();
// Saves user table 6 or 7 as a 768-byte colour-table file.
VORLAN_EXPORT void dl_pb_ColourSave(const char* fileName);
// The overlay colour (the entry of the dialog's overlay choice, and entry 34).
VORLAN_EXPORT void dl_pb_ColourDefine(std::uint16_t red, std::uint16_t green, std::uint16_t blue);
// The marker colour (entry 33).
VORLAN_EXPORT void dl_pb_ColourSet(std::uint16_t red, std::uint16_t green, std::uint16_t blue);
// Copies the current colour table's low bytes into the current item.
VORLAN_EXPORT void dl_pb_Colour_CopyToImage();

// The colour dialog's record: the get fills it with the current colour
// table and the library's choices (dl_SetColourParam: vorlan/colour_records.h).
VORLAN_EXPORT void dl_GetColourParam(wint_ColourParamType* record);
