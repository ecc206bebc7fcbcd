/*
 * Finds the manual page for a help topic and has the PDF reader show it. The table, built once on
 * first use, reduces topic headings and contents lines to comparable keys and reads each page from
 * the end of its contents line. ShowContextHelp looks up the topic, falls back to the contents
 * page and passes the page to OpenManualAtPage, which retries opening through a CReaderWrapper
 * before it asks for the page.
 */
#include "scan/engine/context_help.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdint>

#include "base/error_codes.h"
#include "base/errors.h"
#include "base/timers.h"
#include "platform/pdf_reader.h"
#include "platform/ui.h"
#include "vorlan/base_exports.h"

namespace {

namespace pf = vorlan::platform;

// The help topics by id; ids without a heading are empty.
const char* const kTopicHeadings[HelpTopicTable::kTopics] = {
    "CONTENTS",
    "Cantilever Calibration",
    "Display Parameters",
    "Filter",
    "3D Display",
    "Differentiate",
    "Display Colours",
    "Display Param",
    "Edge Enhance",
    "Measure & Extract Spectra",
    "FFT",
    "2.1.4 Loading Data into Data-Processing Software",
    "Profile",
    "Making Report of Measured Data",
    "Vorlan Properties (Data Processing Mode)",
    "BASICS OF Vorlan SOFTWARE",
    "Change Param(Imaging)",
    "Plot Parameters",
    "Particle",
    "Replay",
    "Subtract Background",
    "Smooth",
    "Median",
    "",
    "Elastic Modulus and Adhesive Energy",
    "Extract Spectra to Files",
    "Multiple Spectra Plot",
    "Zoom, Drift correct",
    "Trim",
    "Draw Mesh",
    "Average Unit Cell",
    "dummy7",
    "dummy8",
    "dummy9",
    "dummy10",
    "Scanner Setup",
    "Coarse Stage Dialog",
    "Coarse Stage Advanced Dialog",
    "1.4.4 Adjusting Cantilever",
    "Display Param",
    "Display Colours",
    "Lock-In Amplifier",
    "1.16\tCONVERTING REFERENCE VALUES AND MEASUREMENT RESULTS INTO PHYSICAL QUANTITIES",
    "MACRO DIALOG",
    "Change Param(Imaging)",
    "Plot Parameters",
    "Scanner Setup",
    "1.3.10 Lock-In Amplifier",
    "SPS Measurement (detailed operation mode)",
    "SPM Status Dialog",
    "Probe Dialog",
    "Lock-In Amplifier",
    "CCD Camera (optional)",
    "CCD Camera (optional)",
    "1.12.3 Cantilever Control Dialog",
    "1.12.3 Cantilever Control Dialog",
    "Adjusting Cantilever",
    "Coarse Stage Advanced Dialog",
    "Coarse Stage Advanced Dialog",
    "Coarse Stage Advanced Dialog",
    "CONTENTS",
    "Grab-and-Repeat Measurement",
    "Scanning Kelvin probe Microscopy Measurement",
    "Scanning Kelvin probe Microscopy Measurement",
    "MAPPING DIALOG",
    "CONTENTS",
    "dummy12",
    "MANIPULATION MODE",
    "Line Trace Measurement Mode",
    "Surface Processing (Mapping) Mode",
    "MANIPULATION MODE",
    "Surface Processing (Trace) Mode",
    "Surface Processing (Vector) Mode",
    "Pre-Scan",
    "Advanced Control Dialog",
    "1.3.6 Basics of Simple Operation Mode (Ravo-B)",
    "MANIPULATION MODE",
    "Selecting SPM Measurement Mode",
    "Sample Temperature Controller",
    "Sample Temperature Controller",
    "Sample Temperature Controller",
    "Approach",
    "Setting Measurement Parameters in SPS Parameters Dialog",
    "Vorlan Properties",
    "MANAGING USER NAMES",
    "Changing Field of View (Scan Size)",
    "1.13 SETTING SPM INSTRUMENT",
    "1.3.6 Basics of Simple Operation Mode (Ravo-B)",
    "1.3.6 Basics of Simple Operation Mode (Ravo-B)",
    "1.3.6 Basics of Simple Operation Mode (Ravo-B)",
    "1.3.6 Basics of Simple Operation Mode (Ravo-B)",
    "1.12 DETAILS ON CONTROL DIALOGS",
    "CONTENTS",
    "1.10.1 Magnetic Force Microscopy",
    "1.10.2 Viscoelasticity AFM Measurement",
    "1.10.3 Lateral Modulation FFM measurement",
    "1.10.4 Scanning Kelvin probe Microscopy Measurement",
    "1.10.5\tScanning Capacitance Force Microscopy(SCFM)",
    "1.5.1 Setting Scan Parameters",
    "1.12.3 Cantilever Control Dialog",
    "1.4.4 Adjusting Cantilever",
    "CONTENTS",
    "1.3.9 Software Oscilloscope",
    "Measure Dialog",
    "dummy22",
    "dummy23",
    "dummy24",
    "1.5.3 Approach",
    "1.4.4 Adjusting Cantilever",
    "1.4.4 Adjusting Cantilever",
    "1.4.4 Adjusting Cantilever",
    "1.4.4 Adjusting Cantilever",
    "CONTENTS",
    "Change Param(Spectroscopy)",
};

constexpr const char* kManualName = "Vorlan Manual.pdf";
// Limits when a new attempt may begin, not when the last one ends; see the retry loop in
// OpenManualAtPage.
constexpr u32 kOpenTimeoutMs = 3000;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns a view into the caller's text without copying, so the result is valid only as long as
// that text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

// The folder of the running program, with its trailing separator.
std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length. An error
  // or empty result gives an empty folder, and the manual's name then stands without a path.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  const std::string exe(path, static_cast<std::size_t>(n));
  // Keeps everything up to and including the last slash. Without a slash, npos + 1 wraps to 0 and
  // the folder is empty.
  return exe.substr(0, exe.rfind('/') + 1);
}

}  // namespace

HelpTopicTable::HelpTopicTable() : folder_(ProgramFolder()) {
  for (int i = 0; i < kManualContentsLines; ++i) {
    // Page and key come from the same line: "1.5.3 Approach 47" would give page 47 and key
    // "Approach", since the key drops the page's digits along with the section number.
    page_[i] = PageOfLine(kManualContents[i]);
    key_[i] = HeadingKey(kManualContents[i]);
  }
  // The position in kTopicHeadings is the topic id, so entries must not be reordered or removed. A
  // list shorter than kTopics would leave null pointers, which HeadingKey cannot take.
  for (int i = 0; i < kTopics; ++i) topic_key_[i] = HeadingKey(kTopicHeadings[i]);
}

std::string HelpTopicTable::HeadingKey(std::string_view heading) {
  std::string key;
  // Letter case and other punctuation are kept, so "CONTENTS" and "Contents" differ. "3D Display"
  // becomes "DDisplay", and "dummy7" and "dummy12" both become "dummy". The cast is needed because
  // isdigit is undefined for negative char values.
  for (char c : Trim(heading))
    if (!Blank(c) && c != '.' && !std::isdigit(static_cast<unsigned char>(c))) key += c;
  return key;
}

i32 HelpTopicTable::PageOfLine(std::string_view line) {
  line = Trim(line);
  std::size_t start = line.size();
  while (start > 0 && std::isdigit(static_cast<unsigned char>(line[start - 1]))) --start;
  // Pages have a few digits; a longer run is no page number.
  if (start == line.size() || line.size() - start > 6) return -1;
  // At most six digits get here, so the value is at most 999999 and fits an i32.
  i32 page = 0;
  for (char c : line.substr(start)) page = page * 10 + (c - '0');
  return page;
}

i32 HelpTopicTable::GetHelpTopicPage(i32 id) const {
  if (id < 0 || id >= kTopics || topic_key_[id].empty()) return -1;
  // The first contents line with the key decides, even if its page is -1; later lines with the
  // same key are not consulted.
  for (int i = 0; i < kManualContentsLines; ++i)
    if (key_[i] == topic_key_[id]) return page_[i];
  return -1;
}

HelpTopicTable& HelpTopics() {
  // Built during the first call, so every later lookup reuses the same keys and pages.
  static HelpTopicTable table;
  return table;
}

i32 GetHelpTopicPage(i32 id) { return HelpTopics().GetHelpTopicPage(id); }

void ShowContextHelp(i32 id) {
  i32 page = GetHelpTopicPage(id);
  // Topic 0 is "CONTENTS", the page shown when the requested topic has none.
  if (page < 0) page = GetHelpTopicPage(0);
  if (page >= 0) OpenManualAtPage(page);
}

i32 CReaderWrapper::Open() {
  // The reader takes the document as an argument of its own: a path that
  // holds control characters is not handed on.
  if (pf::HasControlCharacter(document_)) return 1;
  // Only asks whether a reader is available; the document is not handed over until GoTo. A path
  // refused above is refused on every retry too, so the caller reports the error once its time is
  // up.
  return pf::GetPdfReader().Available() ? 0 : 1;
}

// Pages count from 1 here and from 0 in the reader: page 12 is passed as 11.
i32 CReaderWrapper::GoTo(i32 page) { return pf::GetPdfReader().Show(document_, page - 1) ? 0 : 1; }

void OpenManualAtPage(i32 page) {
  u32 started = 0;
  StartTimer(&started);
  const std::string document = HelpTopics().ManualFolder() + kManualName;
  // Tested before the retry loop, so a missing reader brings up the setup message at once and not
  // the help-file error after a wait.
  if (!pf::GetPdfReader().Available()) {
    pf::GetUi().MessageBox(
        "No PDF reader is set up to show the manual.\nName one in the setting VORLAN_PDF_READER.",
        "Vorlan", pf::kMbOk | pf::kMbIconExclamation);
    return;
  }
  CReaderWrapper reader(document);
  i32 result = reader.Open();
  // Waits 100 ms twice and then 500 ms each time. If the calls themselves take no time, attempts
  // fall at 0, 100, 200, 700 and so on to 2700 ms; that is still below 3000, so a last one follows
  // at 3200 ms.
  for (int retry = 0; result != 0 && ElapsedTime(started) < kOpenTimeoutMs; ++retry) {
    Delay_ms(retry < 2 ? 100 : 500);
    result = reader.Open();
  }
  // The page is requested only after a successful open, and both kinds of failure give the same
  // error.
  if (result != 0 || reader.GoTo(page) != 0) dl_Error(vorlan::err::kHostHelpFile);
}
