/*
 * Checks the naming of numbered .tif files, both through the free functions and through the
 * methods of the sequence object. Setting a path splits off the digits at its end and restarts the
 * number at zero; later calls step the number or build a name from it. The tests on plain strings
 * need no files, while those that look for existing or free names work on empty files made by the
 * fixture in a temporary folder.
 */
#include "base/file_sequence.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A fresh folder per test process, removed at the end.
class SequenceFolder : public ::testing::Test {
 protected:
  // The process id and the test name are both part of the folder name, so tests running side by
  // side do not see each other's files.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vorlan_seq_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Touch(const std::string& name) {
    std::FILE* f = std::fopen((dir_ / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

}  // namespace

// Ten digits at the end are replaced by ten zeros and two digits by two. Without such a run, ten
// zeros are appended, so x1 becomes x1 followed by ten zeros.
TEST(FileSequence, SetSeqFileBaseTakesTenOrTwoDigitsAndRestartsAtZero) {
  struct Case {
    const char* path;
    const char* base;
    u32 digits;
  } cases[] = {
      {"C:\\data\\scan0000000007.tif", "C:\\data\\scan0000000000", 10},
      {"C:\\data\\img12.tif", "C:\\data\\img00", 2},
      {"C:\\data\\abc.tif", "C:\\data\\abc0000000000", 10},
      {"C:\\data\\x1.tif", "C:\\data\\x10000000000", 10},  // one digit stays
  };
  for (const auto& c : cases) {
    CDataFileName seq;
    SetSeqFileBase(seq, c.path);
    EXPECT_EQ(seq.base, c.base) << c.path;
    EXPECT_EQ(seq.digits, c.digits) << c.path;
  }
}

TEST(FileSequence, NamesOfTheSequence) {
  CDataFileName seq;
  SetSeqFileBase(seq, "C:\\d\\img12.tif");
  EXPECT_STREQ(GetSeqFileName(seq, 7), "C:\\d\\img07.tif");
  EXPECT_EQ(seq.base, "C:\\d\\img00");  // naming file n does not move the sequence
  AdvanceSeqFileName(seq);
  EXPECT_STREQ(GetSeqFullName(seq), "C:\\d\\img01.tif");
  SetSeqFileBase(seq, "C:\\d\\scan.tif");
  AdvanceSeqFileName(seq);
  // The new base restarts the count: one step gives 1, although the sequence before it had already
  // been advanced.
  EXPECT_STREQ(GetSeqFullName(seq), "C:\\d\\scan0000000001.tif");
}

TEST_F(SequenceFolder, FindNextSeqFileCountsUpToTheFirstGap) {
  Touch("img00.tif");
  Touch("img01.tif");
  Touch("img03.tif");
  CDataFileName seq;
  // The 05 in the given path is dropped and the search starts at 00. Files 00 and 01 exist and 02
  // does not, so the result is 2 and file 03 is not reached.
  EXPECT_EQ(FindNextSeqFile(seq, P("img05.tif").c_str()), 2u);
  EXPECT_EQ(FindNextSeqFile(seq, P("none00.tif").c_str()), 0u);
}

TEST_F(SequenceFolder, FindNextSeqFileStopsAtAFolder) {
  Touch("f00.tif");
  std::filesystem::create_directory(dir_ / "f01.tif");
  CDataFileName seq;
  EXPECT_EQ(FindNextSeqFile(seq, P("f00.tif").c_str()), 1u);
}

TEST(FileSequence, GrabAndRepeatStems) {
  CDataFileName seq;
  seq.SetStem("C:\\data\\img.tif");
  EXPECT_EQ(seq.FullName(), "C:\\data\\img0000000000.tif");
  seq.SetStem("C:\\data\\img0000000007");
  EXPECT_EQ(seq.FullName(), "C:\\data\\img0000000000.tif");
  seq.SetStem("C:\\data\\img123");  // fewer than ten digits stay in the base
  EXPECT_EQ(seq.FullName(), "C:\\data\\img1230000000000.tif");
  seq.Next();
  EXPECT_EQ(seq.FullName(), "C:\\data\\img1230000000001.tif");
  EXPECT_EQ(seq.SetNumber(42), "C:\\data\\img1230000000042.tif");

  seq.SetStemChannels("run");
  EXPECT_EQ(seq.ChannelName(2), "runC0000000000.tif");
  seq.Next();
  EXPECT_EQ(seq.ChannelName(3), "runD0000000001.tif");
  // Channels 2 and 3 give the letters C and D. Channel 4 has no letter, so the name built by the
  // call before it comes back.
  EXPECT_EQ(seq.ChannelName(4), "runD0000000001.tif");  // unknown channel: unchanged
}

TEST_F(SequenceFolder, StartAtFreeNameSkipsExistingFiles) {
  Touch("s0000000000.tif");
  Touch("s0000000001.tif");
  CDataFileName seq;
  EXPECT_EQ(seq.StartAtFreeName(P("s.tif").c_str()), 2);
  EXPECT_EQ(seq.FullName(), P("s0000000002.tif"));
}
