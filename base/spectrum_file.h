// Spectrum files (".SPC"): the 6090-byte stored header of one spectrum
// followed by its data block, nx f32 Y values then nx f32 X values. Files of
// older revisions have a shorter header (902 bytes up to revision 303, 1872
// up to 404) directly followed by the data. The reference spectra inside
// image files use the same record.
#pragma once
#include <cstdio>

#include "base/types.h"

struct ImageHeaderType;

// Reads the header and data of one spectrum from the file position into a
// record outside the list (AllocateHeader; free with FreeSpecMem on its
// specData and FreeHeader). The header is brought to revision 700 and old
// Y values rescaled. Null on failure (reported: 0x8006 short, 0x8036 failed
// read, 0x8009 bad header, 0x8027 unknown revision).
ImageHeaderType* loadSpec(std::FILE* file);
// Loads a spectrum file as a new item after the current one, makes it
// current and shows it unless noDisplay. 0 ok, 1 failure (reported; the list
// and the current item are left as they were).
i32 LoadSpectrumFile(const char* path, bool trace, bool noDisplay);
// Writes the item as a spectrum file, setting its revision and save date
// and time. 0 ok, 1 failure (reported; a failed save can leave a partial
// file). A spectrum its reader would refuse (fewer than 3 or more than 8192
// points) is not written: 0x8009.
i32 SaveSpectrumFile(ImageHeaderType* item, const char* path);
// Writes the 6090 header bytes and the nx*8 data bytes at the file position.
// 0 ok, 1 failure (reported: 0x8005 short write, 0x8037 failed write,
// 0x8009 for a spectrum its reader would refuse, with nothing written).
i32 WriteSpectrumBody(std::FILE* file, const ImageHeaderType* item);

// The column separator of the text exports: a tab.
inline constexpr char kSpectrumTextSeparator = '\t';
// Writes the spectrum as an X/Y text file: the line "No.\tX\tY", then one
// line per point with its number (from 1), X and the physical Y value.
// 0 ok, 1 failure (reported: 0x8200 no spectrum, 0x8008 the file cannot be
// made, 0x800B a failed write).
i32 WriteSpectrumText(const ImageHeaderType* item, const char* path);
