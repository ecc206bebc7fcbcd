// What the library keeps between lithography jobs: the parent image (the
// data item that was current when the host last took a condition for a
// job), the spectra of the last completed line trace or DPAT run, which are
// already in the data-item list, and the read-back image of the last
// completed map run, which is not until it is stored.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

struct LithographyState {
  // Items are known by address, and used only while the data-item list
  // still holds them.
  const ImageHeaderType* parent = nullptr;
  const ImageHeaderType* result[2] = {nullptr, nullptr};  // signal 1 and 2
  ImageHeaderType* mapImage = nullptr;                    // owned
  char lastTitle[40] = {};                                // of the last line trace stored

  // Frees the map image and forgets the rest.
  void Reset();
};
extern LithographyState Lithography;

// Makes the current data item the parent image (none without one).
void TakeParentImage();
// The parent image while it is still in the data-item list, else null.
ImageHeaderType* ParentImage();
// The item while the data-item list holds it, else null.
ImageHeaderType* ListedItem(const ImageHeaderType* item);
// The item while the data-item list holds it, else null.
ImageHeaderType* ListedItem(const ImageHeaderType* item);
