/*
 * Checks the helpers that split a path into folder, name and extension and join parts back into
 * one. Backslash, slash and drive colon can each end the folder part. Results that do not fit
 * their buffer come back empty rather than cut, since a shortened path could name another file.
 */
#include "base/file_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// A trailing dot counts as an extension of its own, ".", unlike a dot that follows another dot.
TEST(FilePaths, GetFileNamePartFindsOnlyRealExtensions) {
  struct Case {
    const char* path;
    const char* ext;  // null: no extension
  } cases[] = {
      {"C:\\data\\a.tif", ".tif"},
      {"C:\\data\\a..tif", nullptr},   // "." after another "."
      {"C:\\data\\.\\name", nullptr},  // "." between separators
      {"C:\\data\\a.", "."},
      {"C:\\data\\name", nullptr},
      {"C:\\dir.d\\name", nullptr},  // a "." in a folder is no extension
      {"/home/u/run.old/scan0007.tif", ".tif"},
      {"scan.spc", ".spc"},
  };
  for (const auto& c : cases) {
    const char* got = GetFileNamePart(c.path);
    if (c.ext == nullptr) {
      EXPECT_EQ(got, nullptr) << c.path;
    } else {
      ASSERT_NE(got, nullptr) << c.path;
      EXPECT_STREQ(got, c.ext) << c.path;
      EXPECT_EQ(got, std::strrchr(c.path, '.'));  // points into the path
    }
  }
}

TEST(FilePaths, MakePathNameSplitsAfterLastSeparatorOrColon) {
  char folder[kMaxPathChars], name[kMaxPathChars];
  // The separator stays with the folder, so folder and name put together give the path again.
  MakePathName(folder, name, "C:\\Vorlan\\data\\*.tif");
  EXPECT_STREQ(folder, "C:\\Vorlan\\data\\");
  EXPECT_STREQ(name, "*.tif");
  MakePathName(folder, name, "C:img.tif");
  EXPECT_STREQ(folder, "C:");
  EXPECT_STREQ(name, "img.tif");
  MakePathName(folder, name, "img.tif");
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(name, "img.tif");
  MakePathName(nullptr, name, "a\\b");  // either buffer may be missing
  EXPECT_STREQ(name, "b");
  // A path longer than a path can be is not split: a cut part would name
  // another file.
  const std::string longName = "d\\" + std::string(400, 'x');
  // This path has 402 characters, and both outputs are emptied.
  MakePathName(folder, name, longName.c_str());
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(name, "");
}

TEST(FilePaths, SkipPathPartIgnoresALeadingSeparator) {
  EXPECT_STREQ(SkipPathPart("C:\\data\\b.tif"), "b.tif");
  EXPECT_STREQ(SkipPathPart("C:b.tif"), "b.tif");
  // A separator in first place does not split, so the whole string comes back.
  EXPECT_STREQ(SkipPathPart("\\b.tif"), "\\b.tif");
  EXPECT_STREQ(SkipPathPart("b.tif"), "b.tif");
  EXPECT_STREQ(SkipPathPart(""), "");
}

TEST(FilePaths, BuildPathKeepsAPathWholeOrNotAtAll) {
  char out[kMaxPathChars];
  // 3 + 247 characters; with the separator and the 8 of "name.tif" that makes 259, leaving room
  // for the closing zero.
  const std::string folder = "C:\\" + std::string(247, 'f');
  EXPECT_TRUE(BuildPath(out, {folder, "\\", "name.tif"}));  // 259 characters
  EXPECT_EQ(std::string(out), folder + "\\name.tif");
  EXPECT_FALSE(BuildPath(out, {folder, "\\", "name0.tif"}));  // 260: refused, not cut
  EXPECT_STREQ(out, "");
  // The limit follows the array passed in: "C:\Vorlan" needs 9 characters and is refused, "C:\a"
  // needs 4 and fits.
  char small[8];
  EXPECT_FALSE(BuildPath(small, {"C:\\Vorlan"}));
  EXPECT_STREQ(small, "");
  EXPECT_TRUE(BuildPath(small, {"C:\\", "a"}));
  EXPECT_STREQ(small, "C:\\a");
}
