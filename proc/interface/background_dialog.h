// The Subtract Background dialog's state: the source, preview, result and
// background items of one open subtraction, the viewer windows it uses and
// the mesh that shows the fit region.
#pragma once
#include "base/types.h"
#include "proc/levelling/background_subtraction.h"
#include "vorlan/proclib_levelling.h"

class CSubtBack {
 public:
  CSubtBack();
  CSubtBack(const CSubtBack&) = delete;
  CSubtBack& operator=(const CSubtBack&) = delete;

  // Opens a subtraction on `item`: 0 opened, 1 refused (reported).
  i32 Initialise(ImageHeaderType* item);
  bool IsActive() const { return source_ != nullptr; }
  // Returns the change bits: 2 when the record differs from the stored one,
  // plus 1 when the range, method or range switch changed.
  i32 SetParam(const wint_SubtBckgrndParamType& record);
  void GetParam(wint_SubtBckgrndParamType* record);
  void UpdateDisplay();
  void Compute();
  void Apply(i32 action);

  // The stored parameters (the settings file keeps them), taken through the
  // same limits as SetParam; a method outside 3..9 keeps the one before.
  const wint_SubtBckgrndParamType& Param() const { return param_; }
  void SetStoredParam(const wint_SubtBckgrndParamType& record);

  // For tests: the items of an open subtraction.
  const ImageHeaderType* Source() const { return source_; }
  const ImageHeaderType* Result() const { return result_; }
  const ImageHeaderType* Background() const { return background_; }
  bool OverlayWanted() const { return overlay_ != 0; }

 private:
  // The subtractor of the stored method: -1 for a method outside 3..9.
  i32 Run(ImageHeaderType* result, const ImageHeaderType* source, ImageHeaderType* background,
          void* work, bool previewRange);
  bool RegionWanted() const;
  // False once the source item was closed while the subtraction was open:
  // the subtraction then shows and makes nothing.
  bool SourceListed() const;
  void FreeAll();
  void SelectWindow(i32 window);

  wint_SubtBckgrndParamType param_;
  void* work_ = nullptr;
  ImageHeaderType* source_ = nullptr;
  u32 sourceId_ = 0;
  ImageHeaderType* preview_ = nullptr;
  ImageHeaderType* result_ = nullptr;
  ImageHeaderType* background_ = nullptr;
  i32 resultWindow_ = -1;
  i32 sourceWindow_ = -1;
  u16 savedLut_[3][256] = {};
  u16 previewLut_[3][256] = {};
  u16 savedDisplaySize_ = 0xFFFF;
  u16 savedDisplayOptions_ = 0;
  u16 overlay_ = 0;
  bool resultAloneShown_ = false;
};

// The library's one subtraction.
extern CSubtBack SubtBack;
