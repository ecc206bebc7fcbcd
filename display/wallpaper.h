// The wallpaper's loaded bitmap, for the exports' tests.
#pragma once

// Which bitmap is loaded: the built-in 1014 or 1015, kFileWallpaper for the
// user's file, 0 none.
inline constexpr int kFileWallpaper = 1;
int LoadedWallpaper();
