/*
 * Stores zero through each given pointer; a null one is skipped.
 */
#include "display/spectrum_plot_services.h"

__attribute__((weak)) void GetDisplayOffset(u16* x, u16* y) {
  if (x) *x = 0;
  if (y) *y = 0;
}

__attribute__((weak)) void GetDisplayAreaOrigin(u16* x, u16* y) {
  if (x) *x = 0;
  if (y) *y = 0;
}
