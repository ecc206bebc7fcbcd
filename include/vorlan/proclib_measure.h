// proclib's measurement tool, exported whole: markers (points, lines,
// rectangles, circles, polygons) placed by the host's dialog on the current
// image, drawn with their labels and area fills, their statistics and those
// of each marker category, the per-voltage spectra under them when the
// image carries a mapping set, line profiles as spectra, and the table and
// spectrum exports. There is one instance (dl_GetMeasureClass); the host's
// dialog exchanges the parameter record with it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

struct ImageHeaderType;

#pragma pack(push, 1)
// A point in image pixels.
struct POINTs {
  std::int16_t x;
  std::int16_t y;
};

// Marker shapes and the statistics categories they count in.
enum MeasureMarkerShape : std::uint32_t {
  kMarkerPoint = 1,      // point 0
  kMarkerLine = 2,       // points 0 and 1 are the ends
  kMarkerRectangle = 4,  // points 0, 1, 2: three corners of a parallelogram
  kMarkerCircle = 8,     // point 0 the centre, point 1 on the rim
  kMarkerPolygon = 16,   // the vertices; the cursor point seeds the interior
};

struct MeasureMarkerType {
  std::uint32_t imageId;  // item id of the image the marker belongs to
  std::uint32_t id;
  std::uint32_t shape;   // MeasureMarkerShape
  std::uint32_t colour;  // 0x00BBGGRR
  char name[40];         // its label
  std::int32_t nPoints;
  POINTs* points;  // allocated by the host's dialog (process heap)
  POINTs cursor;   // pointer while edited; a polygon's interior seed
  std::uint8_t statsValid;
  float mean;
  float minimum;  // a point marker's value
  float maximum;
  float length;  // line length, distance to the previous point, or area
  float rms;
  float ra;
  float surface;  // surface length (line) or area
  float volume;   // cross-section area (line) or volume (areas)
  std::uint8_t selectedForExport;
  float* perVoltage;  // one mean per mapping image (allocated by InitMeasureMarkerType)
  float unused1;
  float unused2;
  std::int32_t pixelCount;  // pixels behind perVoltage (0 = no spectrum)
};

// Statistics table index.
enum MeasureCategory {
  kCategoryPoint = 0,
  kCategoryLine = 1,
  kCategoryArea = 2,
  kCategoryImage = 3
};

struct wint_MeasureParamType {
  std::uint32_t window;  // host's measurement window (message 1171, mouse poll)
  std::int32_t dialogSetting4;
  std::int32_t editedMarker;  // -1 none
  std::int32_t markerCount;
  MeasureMarkerType* markers;  // allocated by the host's dialog, kept by the class
  std::int32_t dialogSetting20;
  std::int32_t areaFill;  // 0 blend a third of the colour, else paint
  std::int32_t dialogSetting28;
  std::uint32_t volumeMode;  // 1 none, 2 above, 4 below, 8 both
  float referenceHeight;
  std::uint32_t count[4];
  float minimum[4];
  float maximum[4];
  float mean[4];
  float rms[4];
  float ra[4];
  float length[4];   // length (points, lines) or area
  float surface[4];  // surface length or area
  float volume[4];   // volume or cross-section area
  std::uint8_t autoY;
  float yMin;
  float yMax;
  float yStep;
  std::uint32_t diffType;  // wint_DiffSpecType 0..4
  std::int16_t diffPoints;
  std::uint32_t averageMode;  // 1 none, 2 mean, 4 pixel-weighted, 8 automatic
  std::uint32_t averageColour;
  float* average;  // one value per mapping image
  std::uint8_t averageValid;
};
#pragma pack(pop)

static_assert(sizeof(POINTs) == 4);
static_assert(offsetof(MeasureMarkerType, name) == 16);
static_assert(offsetof(MeasureMarkerType, nPoints) == 56);
static_assert(offsetof(MeasureMarkerType, points) == 60);
static_assert(offsetof(MeasureMarkerType, cursor) == 60 + sizeof(void*));
static_assert(offsetof(MeasureMarkerType, statsValid) == 64 + sizeof(void*));
static_assert(offsetof(MeasureMarkerType, mean) == 65 + sizeof(void*));
static_assert(offsetof(MeasureMarkerType, volume) == 93 + sizeof(void*));
static_assert(offsetof(MeasureMarkerType, selectedForExport) == 97 + sizeof(void*));
static_assert(offsetof(MeasureMarkerType, perVoltage) == 98 + sizeof(void*));
static_assert(offsetof(MeasureMarkerType, pixelCount) == 106 + 2 * sizeof(void*));
static_assert(sizeof(MeasureMarkerType) == 110 + 2 * sizeof(void*));
static_assert(offsetof(wint_MeasureParamType, markers) == 16);
static_assert(offsetof(wint_MeasureParamType, dialogSetting20) == 16 + sizeof(void*));
static_assert(offsetof(wint_MeasureParamType, volumeMode) == 28 + sizeof(void*));
static_assert(offsetof(wint_MeasureParamType, count) == 36 + sizeof(void*));
static_assert(offsetof(wint_MeasureParamType, volume) == 164 + sizeof(void*));
static_assert(offsetof(wint_MeasureParamType, autoY) == 180 + sizeof(void*));
static_assert(offsetof(wint_MeasureParamType, diffPoints) == 197 + sizeof(void*));
static_assert(offsetof(wint_MeasureParamType, average) == 207 + sizeof(void*));
static_assert(offsetof(wint_MeasureParamType, averageValid) == 207 + 2 * sizeof(void*));
static_assert(sizeof(wint_MeasureParamType) == 208 + 2 * sizeof(void*));

// How a long statistics computation may be stopped: 0 may be interrupted by
// the user's activity, 1 was interrupted, 2 runs to the end.
using MeasureRunState = std::int32_t;

#pragma pack(push, 1)
class VORLAN_CLASS_EXPORT CMeasure {
 public:
  CMeasure();
  // Frees the markers of the record: their point lists, their per-voltage
  // arrays and the marker array.
  ~CMeasure();
  // The instance owns the markers and its buffers: it is never copied.
  CMeasure(const CMeasure&) = delete;
  CMeasure& operator=(const CMeasure&) = delete;

  // Starts measuring the current image; spectroscopy asks for the mapping
  // set's spectra. 0 started, 1 refused.
  int MeasureInitialise(bool spectroscopy, std::uint32_t window);
  void MeasureFinish();
  void CopyMeasureParamFromDlg(wint_MeasureParamType* record);
  // Redraws, then returns the record (the dialog's edited marker stays).
  void CopyMeasureParamToDlg(wint_MeasureParamType* record);
  void InitMeasureMarkerType(MeasureMarkerType* marker);
  void DisplayImageWithMarkers();
  void DisplayIDlist();
  // The marker spectra into frame store `frame`; with a prefix each
  // selected one (and the average) is also written. The number of
  // problems (0: every spectrum complete).
  int DisplaySpectra(MeasureRunState* state, int frame, const char* prefix, bool text);
  void ExtractLine(int marker);
  // The measurement table: 0 written, 1 failed (the old file stays).
  int ExportToTXT(const char* path);
  void ExportSpectra(wint_MeasureParamType* record);
  void ResetYScale(std::uint32_t diffType);
  float GetZdata(POINTs pixel, bool physical);
  float Convert2UnitsFromNx(int column);
  float Convert2UnitsFromNy(int row);
  int ConvertUnitsToNx(float length);
  int ConvertUnitsToNy(float length);

  wint_MeasureParamType param;
  std::int32_t nextId;
  std::int32_t extractFrame;  // "Extract profile" frame store, -1 none
  std::uint8_t spectroscopy;
  ImageHeaderType* image;
  std::uint16_t* singleMask;  // nx x ny: one area marker
  std::uint16_t* markerMap;   // nx x ny: 1 + area index; bit 15 labels and crosses
  std::uint8_t overlap;
  float* voltages;
  float lowestVoltage;
  float highestVoltage;
  float yRangeLow[5];
  float yRangeHigh[5];
  std::int32_t nx;
  std::int32_t ny;
  std::uint32_t imageId;
  std::int32_t imageFrame;
  std::int32_t spectroFrame;  // "Spectroscopy" frame store, -1 none

 private:
  void ShowMarkerIDs(std::uint16_t* map);
  int draw_lineto_mem_OR(int x0, int y0, int x1, int y1, std::uint16_t* mask, bool* overlapped,
                         std::uint16_t bits, int stride, int rows, bool collect, float* values);
  int CalcNoOfPointsThatOverlapWithMask(const int rect[4], const std::uint16_t* map, int stride,
                                        int rows);
  void MarkerAreaCalcs(MeasureRunState* state, bool keepCursor, const ImageHeaderType* im,
                       const int* region, const std::uint16_t* mask, float* area, float* surface,
                       float* volume, float* mean, float* minimum, float* maximum, float* ra,
                       float* rms, float* perVoltage, int* count);
  int CountNoOfMarkers(const ImageHeaderType* im);
  int DiffSpecType2Index(std::uint32_t diffType);
  void DifferentiateSPS(const float* x, const float* y, float* outX, float* outY);
  void ExportOneSpectrum(const float* x, const float* y, int n, const char* prefix, int marker,
                         bool text);
  bool PeekUserActivity();
};
#pragma pack(pop)
static_assert(offsetof(CMeasure, nextId) == sizeof(wint_MeasureParamType));
static_assert(sizeof(CMeasure) == sizeof(wint_MeasureParamType) + 78 + 4 * sizeof(void*));

// The single instance.
VORLAN_EXPORT CMeasure* dl_GetMeasureClass();
