// Frame stores: one per display window of the host. Each keeps the host's
// pixel memory of the 512 x 512 frame (an 8-bit index buffer and, in true
// colour, a 24-bit buffer, both stored bottom-up), the window's display
// state while another window is current, the contents map saying which data
// item each 64 x 16 cell shows, and the window's display list.
//
// While FrameDrawingCount is above 0 the pixel wrappers write into the
// current frame store's buffers and display-list drawing only records; the
// caller that brings the counter back to 0 asks the host to refresh what it
// drew.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "base/types.h"

struct ImageHeaderType;
class CVfs;

namespace vorlan::platform {
class Window;
}

inline constexpr int kFrameSize = 512;
inline constexpr int kContentsColumns = 8;
inline constexpr int kContentsRows = 32;
inline constexpr int kContentsCellWidth = 64;
inline constexpr int kContentsCellHeight = 16;
inline constexpr u32 kContentsClearedKind = 6;

// One cell of a contents map. Lives in memory only (the pointer is native).
#pragma pack(push, 1)
struct FSContentsParamType {
  ImageHeaderType* item;  // null = nothing shown
  u32 kind;               // the item's kind; 6 marks a cleared frame
  u16 left, top, right, bottom;
  u64 timeCreated;  // file times
  u64 timeSaved;
  u16 pointsX, pointsY;
  f32 offsetX, offsetY;  // nm
  f32 sizeX, sizeY;      // nm
};
#pragma pack(pop)
static_assert(sizeof(FSContentsParamType) == 56);
static_assert(offsetof(FSContentsParamType, kind) == 8);
static_assert(offsetof(FSContentsParamType, left) == 12);
static_assert(offsetof(FSContentsParamType, timeCreated) == 20);
static_assert(offsetof(FSContentsParamType, timeSaved) == 28);
static_assert(offsetof(FSContentsParamType, pointsX) == 36);
static_assert(offsetof(FSContentsParamType, offsetX) == 40);
static_assert(offsetof(FSContentsParamType, sizeX) == 48);

// Column by column: map[column][row]; cell of frame point (x, y) is
// [x / 64][y / 16].
using FSContentsMap = FSContentsParamType[kContentsColumns][kContentsRows];

// The display state of a window, in the order the frame store keeps it.
struct DisplayStateType {
  u16 imageShown;
  u32 fixedDisplaySize;
  i16 displayedWidth, displayedHeight;
  i16 zoomX, zoomY;
  i16 originY, originX;
  i16 prevOriginY, prevOriginX;
  i16 tileRowHeight, prevTileRowHeight;
  i16 areaLeft, areaTop, areaRight, areaBottom;
  i16 pointsX, pointsY;
  i16 frameDrawn;
  u32 annotationOn;
  u32 annotationStyle;
  u8 translationTable[1024];
  u32 renderModeSetting;
  u32 renderModeInEffect;
};

// The values of a newly opened frame store.
DisplayStateType InitialDisplayState();

struct VFSType {
  u8* indexBuffer;  // host memory, width x height bytes, bottom-up
  u8* rgbBuffer;    // host memory, width x height x 3 (blue, green, red)
  i16 number;       // chosen by the host, unique in the list
  VFSType* next;
  DisplayStateType displayState;  // as it stood when last left
  FSContentsMap contents;         // kept while the frame store is not current
  CVfs* displayList;
  // A 24-bit buffer of the library's own for a true-colour frame store the
  // host gave none.
  std::vector<u8> ownRgb;
};

// The drawing counter: one signed value with increment and decrement.
class CFrameDrawingCount {
 public:
  i32 Increment() { return ++value_; }
  i32 Decrement() { return --value_; }
  i32 Value() const { return value_; }
  void Reset() { value_ = 0; }

 private:
  i32 value_ = 0;
};
extern CFrameDrawingCount FrameDrawingCount;

// Increment and decrement the drawing counter; each returns the new value.
// An End without a matching Begin is reported (0x8003) and leaves 0.
i32 BeginFrameDrawing();
i32 EndFrameDrawing();

// The current frame store's display state and contents map.
extern DisplayStateType DisplayState;
extern FSContentsMap FSContents;

// True-colour flag (from the host's start-up record): every frame store then
// has a 24-bit buffer.
void SetTrueColourFlag(bool on);
bool GetTrueColourFlag();

// The current frame store (null before the first open and after the last
// close) and its buffers (null until it is made current by
// VFS_set_current_vfs or by closing its neighbour).
VFSType* CurrentVFS();
u8* CurrentIndexBuffer();
u8* CurrentRgbBuffer();
// Frame width and height of the current frame store (0 when none).
int CurrentFrameWidth();
int CurrentFrameHeight();

// Buffers: index buffer, RGB buffer (may be null).
struct VFSBuffers {
  u8* index;
  u8* rgb;
};

i16 VFS_open_vfs(const VFSBuffers& buffers, vorlan::platform::Window* window, i16 number, int width,
                 int height, int windowWidth, int windowHeight);
void VFS_close_vfs(i16 number);
void VFS_set_current_vfs(i16 number);
VFSType* FindVFS(i16 number);

void SaveDisplayState(VFSType* record);
void LoadDisplayState(VFSType* record);

void SetFSContents(ImageHeaderType* item, u32 keepArea);
void SetFSContentsAll(ImageHeaderType* item);
void SetFSContentsCells(int left, int top, int right, int bottom, u64 timeCreated, u64 timeSaved,
                        u16 pointsX, u16 pointsY, f32 offsetX, f32 offsetY, f32 sizeX, f32 sizeY,
                        u32 kind);
// Forgets an item in every contents map; the data-item list calls it for
// every item it frees.
void RemoveFSContents(const ImageHeaderType* item);
ImageHeaderType* GetFSContentsCoords(int x, int y);
ImageHeaderType* GetFSContentsCoordsArea(int x, int y, int* left, int* top, int* right,
                                         int* bottom);
FSContentsParamType* GetFSContentsParamPtrCoords(int x, int y);
// The map of a frame store (the library-wide one for the current), or null.
FSContentsParamType (*GetFSContentsMap(i16 number))[kContentsRows];

// Back to the state at load: every frame store closed, counter 0.
void ResetFrameStores();

// A click on the frame at (x, y): bit 2 or 4 shows the information of the
// item there, bit 1 makes it current and shows it.
void SelectFromFS(int x, int y, int buttons);
// Clears the contents map of the current frame store; returns 0.
i16 ClearFSContents();
