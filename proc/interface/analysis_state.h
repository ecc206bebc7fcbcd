// The interface state of the particle and profile dialogs: the images they
// work on (kept by item id, so that an erased image reads as none) and the
// profile marker pairs. Reset at start-up.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Load-time state of the particle dialogs and of particle detection and
// statistics: no source or particle image, thresholds (-1, -1), no
// statistics, connectivity 4.
void ResetParticleAnalysis();
// Load-time state of the profile dialogs: no profile image, every marker 0,
// length unit nm.
void ResetProfileDialogs();

// The image the profile dialogs work on, or null.
ImageHeaderType* ProfileImage();
void SetProfileImage(ImageHeaderType* item);
