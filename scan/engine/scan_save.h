// Saving what the end-of-scan processing keeps: every measurement goes at
// once into the user's data directory under a name made from its date and
// time, a tag for the acquisition mode and, for multi-channel scans, a letter
// per channel ("Img2024_0302_14030725_4INPUT_A.tif"). After each save the
// crash-recovery configuration is written, the file is listed in the
// measurement log and, once the whole measurement is saved, the host is told
// that data changed.
#pragma once
#include <cstddef>

#include "base/types.h"

struct ImageHeaderType;
struct DosDateType;
struct DosTimeType;

// Saves an item of an acquisition mode. Channel -1 for a single item, 0..3
// for the channels of a multi-channel scan, 0 for spectra; channel < 1
// starts a new measurement (new base name). A null item tells that channel
// k was dropped: nothing is saved, the notification rules still run.
void DumpImageToTempDirectory(ImageHeaderType* item, i32 mode, i32 channel);
// Saves a frequency sweep as "Freq<base>.spc"; notifies the host when asked.
void DumpFreqScanDataToTempDirectory(ImageHeaderType* item, i16 notify);

// The data folder the scans are saved in, with a trailing separator; an
// empty setting becomes the default folder of the login, created and kept.
// False (reported, naming the folder) when it does not fit a path.
bool ScanDataFolder(char* out, std::size_t size);
// The longest file name (without folder) a scan of the mode is saved under.
std::size_t LongestScanFileName(i32 mode);

// The base name of a measurement: "%04d_%02d%02d_%02d%02d%02d%02d" of the
// date and time followed by the mode's tag ("_2INPUT_", "_4INPUT_", ...).
void MakeScanBaseName(const DosDateType& date, const DosTimeType& time, i32 mode, char* out,
                      std::size_t size);
