// Context help: the dialogs' Help command opens the product manual in the
// PDF reader at the page of the dialog's help topic. The manual-viewer
// object holds the manual's table of contents with the page of each heading
// and the 114 help topics, each naming a heading; a topic's page is the
// page of the heading whose key (the text without blanks, tabs, dots and
// digits) equals the topic's key.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "base/types.h"

inline constexpr int kManualContentsLines = 236;
extern const char* const kManualContents[kManualContentsLines];

class HelpTopicTable {
 public:
  static constexpr int kTopics = 114;

  // Builds the tables from the built-in contents; the manual folder is the
  // folder of the running program, with its trailing separator.
  HelpTopicTable();

  // The page of the topic, -1 for an id outside 0..113, a topic without a
  // heading or a heading the contents do not hold.
  i32 GetHelpTopicPage(i32 id) const;
  const std::string& ManualFolder() const { return folder_; }

  // The key of a heading, and the page a contents line ends with (-1 when
  // it ends in no digits).
  static std::string HeadingKey(std::string_view heading);
  static i32 PageOfLine(std::string_view line);

 private:
  std::string key_[kManualContentsLines];
  i32 page_[kManualContentsLines];
  std::string topic_key_[kTopics];
  std::string folder_;
};

// The one manual-viewer object, built on first use.
HelpTopicTable& HelpTopics();

i32 GetHelpTopicPage(i32 id);
// Opens the manual at the topic's page, or at the contents when the topic
// has none; nothing when the contents have no page either.
void ShowContextHelp(i32 id);
// Opens the manual at `page` (1-based). Without a reader set up the person
// is told how to name one; a reader that does not start within 3 s, or a
// document path it cannot be given, reports the help-file error 0x9005.
void OpenManualAtPage(i32 page);

// The manual viewer's client for one opening: the document and its reader.
class CReaderWrapper {
 public:
  explicit CReaderWrapper(std::string document) : document_(std::move(document)) {}
  virtual ~CReaderWrapper() = default;
  // 0 when the reader is there to take the document; any other value when
  // not (yet).
  i32 Open();
  // Shows page `page` (1-based) as page index page - 1: 0 shown, 1 failed.
  i32 GoTo(i32 page);

 private:
  std::string document_;
};
