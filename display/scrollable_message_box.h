// A modal confirmation box for texts too long for an ordinary message box: a
// caption, a read-only multi-line text that scrolls, OK and Cancel. The text
// and caption are the caller's and must live until the box is closed.
#pragma once
#include <cstdint>

#include "platform/dialog.h"

class CScrollableMessageBox : public vorlan::platform::Dialog {
 public:
  static constexpr int kTextControl = 1071;

  // `parent` is the owner window id (0: none); the box is centred on it.
  CScrollableMessageBox(const char* text, const char* caption, std::uint32_t parent);
  // Runs the box; 1 for OK, 2 for Cancel or closing.
  int DoModal();
  std::uint32_t Parent() const { return parent_; }

  void OnInitDialog() override;

 private:
  const char* text_;
  const char* caption_;
  std::uint32_t parent_;
};
