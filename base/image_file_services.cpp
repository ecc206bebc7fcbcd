/*
 * Empty weak defaults, which a strong definition elsewhere replaces at link time.
 */
#include "base/image_file_services.h"

__attribute__((weak)) void SetImageFileWaitCursor(bool) {}

__attribute__((weak)) void DisplayLoadedImage(bool) {}

__attribute__((weak)) void AnnounceCurrentItem3D() {}
