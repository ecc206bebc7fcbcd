// proclib's multi-spectra display, exported whole: many spectra overlaid in
// the "Group Plot" window, each with its colour, X and Y shift and gain,
// ramps that turn shown as two sweeps, up to four line markers read off on
// every curve, and the settings file and text export of such a display.
// There is one instance (dl_GetMultiSpecDisp); the host's dialog copies its
// parameters out, edits them and hands them back. Texts are the host
// framework's string objects; a path is the whole file path.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/host_string.h"

// One plot item: a spectrum, or one sweep of a spectrum whose ramp turns.
struct MultiSpecParam_ItemType {
  std::int32_t id = 0;                            // data-item id of the spectrum
  std::int16_t sweepPart = 0;                     // 0 whole curve, 1 first sweep, 2 second sweep
  std::int16_t matches = 0;                       // 1 when it passes the primary's match rules
  std::int16_t selected = 0;                      // 1 when the user shows it
  std::uint32_t colour = 0;                       // RGB, red in the low byte
  HostString title;                               // the data item's title
  HostString fileName;                            // its file name without folder and extension
  HostString directory;                           // the folder, with its trailing backslash
  HostString modeText;                            // the measurement mode
  HostString sweepName;                           // the ramp's direction ("Up->Down", ...)
  std::int16_t points = 0;                        // points of this sweep part
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // physical, before shift and gain
  double shiftX = 0, shiftY = 0, gainX = 1, gainY = 1;
  // Y where vertical markers 1 and 2 cross the curve, X where horizontal
  // markers 1 and 2 cross it; the largest double where none does.
  double readouts[4] = {0, 0, 0, 0};
};

#pragma pack(push, 1)
struct wint_MultiSpecParamType {
  std::int16_t matchYUnits;        // show only spectra of the primary's data source
  std::int16_t matchScanMode;      // show only spectra of the primary's acquisition mode
  std::int16_t lockGainAndShifts;  // the host's option, kept and saved
  std::int16_t showAverages;       // the host's option, kept and saved
  std::int16_t autoAxisX;          // non-zero: the X range from the data
  std::int16_t autoAxisY;
  double xMin, xMax, xStep;  // the manual X axis
  double yMin, yMax, yStep;
  std::int16_t displayUnitsX;  // non-zero: the axis carries its title
  std::int16_t displayUnitsY;
  std::int16_t markerOn[4];        // vertical 1, 2, horizontal 1, 2
  double markerPosition[4];        // plot pixels (X for vertical, Y for horizontal)
  std::uint32_t markerColour[4];   // RGB of each marker's legend text
  std::int32_t primaryId;          // data-item id of the primary spectrum
  std::int16_t lockOption;         // the host's second lock value, kept and saved
  std::int32_t numberOfSpectra;    // items in use
  std::int32_t allocatedItems;     // length of the item array
  MultiSpecParam_ItemType* items;  // owned by the record's holder
};
#pragma pack(pop)
static_assert(offsetof(wint_MultiSpecParamType, xMin) == 12);
static_assert(offsetof(wint_MultiSpecParamType, yMin) == 36);
static_assert(offsetof(wint_MultiSpecParamType, displayUnitsX) == 60);
static_assert(offsetof(wint_MultiSpecParamType, markerOn) == 64);
static_assert(offsetof(wint_MultiSpecParamType, markerPosition) == 72);
static_assert(offsetof(wint_MultiSpecParamType, markerColour) == 104);
static_assert(offsetof(wint_MultiSpecParamType, primaryId) == 120);
static_assert(offsetof(wint_MultiSpecParamType, lockOption) == 124);
static_assert(offsetof(wint_MultiSpecParamType, numberOfSpectra) == 126);
static_assert(offsetof(wint_MultiSpecParamType, allocatedItems) == 130);
static_assert(offsetof(wint_MultiSpecParamType, items) == 134);
static_assert(sizeof(wint_MultiSpecParamType) == 134 + sizeof(void*));

struct ImageHeaderType;

class VORLAN_CLASS_EXPORT CMultiSpecDisp {
 public:
  // Default parameters, no items, nothing kept.
  CMultiSpecDisp();
  // Frees the items and the kept items.
  ~CMultiSpecDisp();
  CMultiSpecDisp(const CMultiSpecDisp&) = delete;
  // A copy of every field with item arrays of its own.
  CMultiSpecDisp& operator=(const CMultiSpecDisp& other);

  // Builds the plot items of the spectra whose ids lie in from..to (-1: no
  // bound), taking the kept settings of a spectrum shown before; the
  // primary (or, when it names no item, the current item) is selected.
  // The number of items.
  int Initialise(int primary, int from, int to);
  // A deep copy of a parameter set (dst's array grows when too short).
  void CopyParamsAndAllocateMem(wint_MultiSpecParamType* dst, const wint_MultiSpecParamType* src);
  // Takes the host's edited set; replots when it changed. 1 changed, else
  // 0; a set whose count does not fit its array is refused (0).
  int CopyParams2DLLAndAllocateMemAndPlot(wint_MultiSpecParamType* src);
  // Draws into display window `window`, or the display's own when negative.
  void MultiPlot(int window);
  void UpdateLineMarkerData();
  bool SelectedForDisplay(const MultiSpecParam_ItemType* item);
  double ConvertX(int index, double x);
  double ConvertY(int index, double y);
  // Smallest (largest) item id of the set; -1 for none.
  int GetLowestID(const wint_MultiSpecParamType* set);
  int GetHighestID(const wint_MultiSpecParamType* set);
  // The settings file: 0 written, 1 failed (the old file stays).
  int SaveMultiSpecData(const char* path);
  // Rebuilds the display from a settings file; the number of items, 0 when
  // nothing was applied.
  int LoadMultiSpecData(const char* path);
  // The text export of the displayed items: 0 written, 1 failed.
  int ExportMultiSpecData(const char* path);
  // Ends the display; with keep the items' settings are remembered.
  void Finish(bool keep);

  void InitMultiSpecParamType(wint_MultiSpecParamType* set);
  void SetItemParams(MultiSpecParam_ItemType* item, int id, bool second);
  void MatchSpectra(wint_MultiSpecParamType* set);
  int GetIndexFromId(int id);
  int GetMax_np();
  // The item's data item with the count and values of its sweep part.
  ImageHeaderType* GetSpec_Nx_Nx1_Ofs(const MultiSpecParam_ItemType* item, int* count, float** x,
                                      float** y);
  void DrawLegends();
  // The kept items become copies of `count` items (none without memory).
  void KeepItems(const MultiSpecParam_ItemType* items, int count);

  std::uint16_t savedColourTable[3][256];  // red, green, blue
  MultiSpecParam_ItemType* keptItems;
  std::int32_t keptCount;
  std::int32_t plotWindow;
  wint_MultiSpecParamType params;
  // Set from Initialise to Finish: only then is the saved colour table the
  // one to put back.
  bool displaying;
};

// The single instance.
VORLAN_EXPORT CMultiSpecDisp* dl_GetMultiSpecDisp();
