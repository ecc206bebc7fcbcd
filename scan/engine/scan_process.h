// End-of-scan processing: the raw item that an acquisition filled becomes the
// data items the user keeps. Raw signed A/D values are scaled into the 16-bit
// display range (optionally after a plane subtraction), multi-channel
// acquisitions are split into one image per channel, spectroscopy curves are
// averaged into one spectrum with its X axis; each result is titled, appended
// to the data-item list, announced, displayed and saved.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// 1 while Process runs.
extern i16 ProcessingScan;
// Item id of the last image processed in the primary slot (spectra taken at
// a point of it are linked to it); -1 when none.
extern i32 LastImageId;
// The last title entered, offered as the next default.
extern char LastTitle[40];

// The AFM signal at the set-point that the processing records in AFM
// images: the calculators of the cantilever calibration and the live signal
// reading, installed by their owners. Until one is installed its value
// counts as 0 and nothing is recorded for it.
struct AFMSignalLinks {
  f64 (*v2force)(f64 volts) = nullptr;      // deflection voltage to force (nN)
  f64 (*rms2force)(f64 rms) = nullptr;      // RMS amplitude to force (nN)
  f64 (*rms2amplitude)(f64 rms) = nullptr;  // RMS value to amplitude (nm)
  f64 (*freq_shift)(f64 volts) = nullptr;   // FM-detector voltage to frequency shift (Hz)
  // Mean of `count` readings of a source with its ADC filter at `filter_hz`.
  f64 (*signal_value)(i32 source, f64 filter_hz, i32 count) = nullptr;
};
void SetAFMSignalLinks(const AFMSignalLinks& links);
// The mean of `count` readings of a source through the installed link; 0.0
// until one is installed.
f64 CurrentSignalValue(i32 source, f64 filter_hz, i32 count);

// Turns the item of a scan slot that an acquisition of that mode filled into
// data items: scaled, titled, appended, announced, displayed and saved (or,
// in a grab-and-repeat series, saved under the series' name and dropped).
// Only the primary slot (an ordinary scan) asks for titles and saves. The
// engine is idle (ScanMode 2) from the start of the processing on.
void Process(ImageHeaderType** slot, i32 mode, i16 primary);

// The spot lies on the last image taken (it exists and the spot is not at
// the origin): a spectrum taken now belongs to it.
bool SpotOnLastImage();
// The spectrum taken at a point of the last image is linked to that image
// and placed on it.
void LinkToLastImage(ImageHeaderType* item);

// Scales the rows first..last of the item (lines 0: all rows; an up-down
// image keeping its second half: the last `lines` rows) from signed raw
// values to 0..65535 and fills the other rows with the minimum. Levelling 1
// subtracts a fitted plane from topography (source 1); the raw minimum and
// maximum and the plane's coefficients come back through the outputs.
// Levelling 4 scales each row as the live display does (tilt removed, the
// channel's fixed contrast). Plane 0 only: the item's own pixels. 1 done, 0 the plane subtraction
// failed.
i16 ScaleScanImage(ImageHeaderType* item, i32 mode, i32 levelling, i32 lines, i32 source, i16 plane,
                   i32* minimum, i32* maximum, f64 coefficients[3]);

// The bitwise inverse of the value for data sources 2 and 3, else the value.
i32 InvertForSource(i32 source, i32 value);
// The bitwise inverse for an item whose first data source is 4 or 8.
i16 InvertForCurrentSource(const ImageHeaderType* item, i16 value);
