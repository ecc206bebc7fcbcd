// What the picking tests read back from the stand-in host: the length of the
// data-item list around an item and the "Cursor Information" window's text.
#pragma once
#include <cstdint>
#include <string>

#include "base/image_header.h"
#include "host/session.h"

// The number of items in the list that holds `im`.
inline int ItemsInList(const ImageHeaderType* im) {
  while (im && im->prev) im = im->prev;
  int n = 0;
  for (; im; im = im->next) ++n;
  return n;
}

// The lines of the open "Cursor Information" window, each ended by a
// newline; empty when it is not open.
inline std::string CursorInformation(vorlan::host::Session& session) {
  for (std::uint32_t h = 1; h < 20; ++h)
    if (vorlan::host::InfoWindow* w = session.Info(h); w && w->title == "Cursor Information") {
      std::string all;
      for (const std::string& line : w->lines) all += line + "\n";
      return all;
    }
  return "";
}
