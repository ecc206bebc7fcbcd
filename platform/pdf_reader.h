// The PDF reader that shows the product manual. The reader is a program the
// user names in the setting VORLAN_PDF_READER (its path); it is started
// with an argument list, never through a shell: the program, the page
// option (VORLAN_PDF_READER_PAGE_OPTION, "--page-index=" unless set; empty
// for none) followed by the 1-based page, and the document. Tests install a
// simulated reader that records what it was asked.
#pragma once
#include <string>
#include <vector>

namespace vorlan::platform {

class PdfReader {
 public:
  virtual ~PdfReader() = default;
  // True when a reader is there to show documents.
  virtual bool Available() = 0;
  // Shows page `page_index` (0-based) of the document; false when the
  // reader could not be started.
  virtual bool Show(const std::string& document, int page_index) = 0;
};

// The reader named by the settings.
class ProgramPdfReader final : public PdfReader {
 public:
  bool Available() override;
  bool Show(const std::string& document, int page_index) override;
};

// A reader that is installed or not and records every page it was asked to
// show ("DOCUMENT#INDEX").
class SimPdfReader final : public PdfReader {
 public:
  bool Available() override { return installed; }
  bool Show(const std::string& document, int page_index) override;
  bool installed = true;
  std::vector<std::string> shown;
};

PdfReader& GetPdfReader();
// Installs a reader (nullptr restores the one of the settings); returns the
// previous one.
PdfReader* SetPdfReader(PdfReader* reader);

// True when the text holds a control character (below 0x20, or 0x7F).
bool HasControlCharacter(const std::string& text);

}  // namespace vorlan::platform
