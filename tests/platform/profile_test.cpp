/*
 * Runs settings files through writing, reading, deleting and the hexadecimal form used for binary
 * blocks, both on disk and in the in-memory store. Tests call the profile functions with a Windows
 * path and often compare the result with the raw bytes on disk, so the parsed answer and the file
 * layout are both covered. The memory store, the last outcome and the list of held files belong to
 * the process, not to one test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/profile.h"
#include "support/product_folder.h"
#include "support/read_file.h"

namespace fs = std::filesystem;
using namespace vorlan::platform;

namespace {
class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("vorlan-profile");
    fs::create_directories(home_ / "INIT");
  }
  void TearDown() override {
    // Left on, the store would hide the disk from the tests that follow.
    profile::UseMemoryStore(false);
    fs::remove_all(home_);
  }
  // Reads around the profile functions, so it shows the disk even while the memory store is on. It
  // must name the same file as file_.
  std::string Raw() const { return ReadFile(home_ / "INIT" / "u.ini"); }
  const std::string file_ = "C:\\Vorlan\\INIT\\u.ini";
  fs::path home_;
};
}  // namespace

TEST_F(Profile, WritesWindowsFormWithCrLfAndUpdatesInPlace) {
  ASSERT_TRUE(profile::WriteString(file_, "Configuration-Admin", "Revision", "700"));
  ASSERT_TRUE(profile::WriteString(file_, "Configuration-Admin", "Sub-Revision", "42"));
  ASSERT_TRUE(profile::WriteString(file_, "General", "Login", "Admin"));
  // Names match without regard to case. The value changes where it stands, and the first spelling
  // of section and key stays.
  ASSERT_TRUE(profile::WriteString(file_, "configuration-admin", "REVISION", "701"));
  EXPECT_EQ(Raw(),
            "[Configuration-Admin]\r\nRevision=701\r\nSub-Revision=42\r\n\r\n"
            "[General]\r\nLogin=Admin\r\n");
  EXPECT_EQ(profile::ReadString(file_, "CONFIGURATION-ADMIN", "revision"), "701");
  EXPECT_EQ(profile::SectionNames(file_),
            (std::vector<std::string>{"Configuration-Admin", "General"}));
  EXPECT_EQ(profile::KeyNames(file_, "General"), std::vector<std::string>{"Login"});
}

TEST_F(Profile, ReadsHandWrittenFilesAndReportsMissingEntries) {
  // Input as a person might type it: bare LF line ends, blanks around names and values, quotes,
  // and no line end after the last entry.
  std::ofstream(home_ / "INIT" / "u.ini", std::ios::binary)
      << "; comment\n[ A ]\n  key1 =  \"quoted value\"  \nnum=0x1F\nbad=abc\n[B]\nk=v";
  EXPECT_EQ(profile::ReadString(file_, "a", "KEY1"), "quoted value");
  // A 0x prefix is read as hexadecimal, so 0x1F is 31. Text that isn't a number gives the caller's
  // default.
  EXPECT_EQ(profile::ReadInt(file_, "A", "num", 5), 31);
  EXPECT_EQ(profile::ReadInt(file_, "A", "bad", 5), 5);
  EXPECT_EQ(profile::ReadString(file_, "B", "k"), "v");
  // A missing key, section or file all give the same empty result.
  EXPECT_FALSE(profile::ReadString(file_, "B", "missing"));
  EXPECT_FALSE(profile::ReadString(file_, "C", "k"));
  EXPECT_FALSE(profile::ReadString("C:\\Vorlan\\INIT\\none.ini", "A", "k"));
  // A change keeps the comment and the other lines as they were.
  ASSERT_TRUE(profile::WriteString(file_, "A", "new", "1"));
  // The comment had a bare LF; the change wrote it back with CR LF, 9 characters plus 2.
  EXPECT_EQ(Raw().substr(0, 11), "; comment\r\n");
  EXPECT_EQ(profile::ReadString(file_, "A", "new"), "1");
  EXPECT_EQ(profile::ReadString(file_, "B", "k"), "v");
  // A changed key keeps its stored spelling, without the blanks around it.
  ASSERT_TRUE(profile::WriteString(file_, "a", "KEY1", "x"));
  EXPECT_NE(Raw().find("\r\nkey1=x\r\n"), std::string::npos) << Raw();
}

// The in-memory store answers as the files would, changes only what it
// holds, and leaves the disk alone; turning it on again or off empties it.
TEST_F(Profile, TheMemoryStoreHoldsTheFilesInsteadOfTheDisk) {
  std::ofstream(home_ / "INIT" / "u.ini", std::ios::binary) << "[A]\r\nk=disk\r\n";
  profile::UseMemoryStore(true);
  EXPECT_FALSE(profile::ReadString(file_, "A", "k")) << "the disk's file is not in the store";
  profile::PutMemoryFile(file_, "; c\n[ A ]\n  Key = \"v\"  \n\n[B]\nx=1");
  EXPECT_EQ(profile::ReadString(file_, "a", "KEY"), "v");
  ASSERT_TRUE(profile::WriteString(file_, "A", "key", "w"));
  ASSERT_TRUE(profile::WriteString(file_, "A", "new", "n"));
  const unsigned char block[3] = {1, 2, 0xFF};
  ASSERT_TRUE(profile::WriteStruct(file_, "C", "blk", block, sizeof block));
  // Writing "key" changed the entry stored as "Key" and didn't add a second one.
  EXPECT_EQ(profile::KeyNames(file_, "A"), (std::vector<std::string>{"Key", "new"}));
  EXPECT_EQ(profile::SectionNames(file_), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(profile::ReadString(file_, "A", "Key"), "w");
  unsigned char read[3] = {};
  ASSERT_TRUE(profile::ReadStruct(file_, "C", "blk", read, sizeof read));
  EXPECT_EQ(std::memcmp(read, block, sizeof block), 0);
  // Three bytes are stored, and a request for two fails instead of giving a part.
  EXPECT_FALSE(profile::ReadStruct(file_, "C", "blk", read, 2));
  ASSERT_TRUE(profile::DeleteKey(file_, "B", "x"));
  // Removing its last key leaves the section in place, so it can still be deleted by name next.
  EXPECT_TRUE(profile::KeyNames(file_, "B").empty());
  ASSERT_TRUE(profile::DeleteSection(file_, "B"));
  // Deleting never creates a file, whereas a write to an unknown name does.
  EXPECT_FALSE(profile::DeleteKey("C:\\Vorlan\\INIT\\none.ini", "A", "k"));
  ASSERT_TRUE(profile::WriteString("C:\\Vorlan\\INIT\\made.ini", "S", "k", "1"));
  EXPECT_EQ(profile::ReadString("C:\\Vorlan\\INIT\\made.ini", "s", "K"), "1");
  EXPECT_FALSE(fs::exists(home_ / "INIT" / "made.ini"));
  EXPECT_EQ(Raw(), "[A]\r\nk=disk\r\n");
  profile::UseMemoryStore(true);
  EXPECT_FALSE(profile::ReadString(file_, "A", "Key"));
  // Memory and disk hold different values for the same key, so the last read tells which of them
  // answered.
  profile::PutMemoryFile(file_, "[A]\r\nk=memory\r\n");
  profile::UseMemoryStore(false);
  EXPECT_EQ(profile::ReadString(file_, "A", "k"), "disk");
}

// Reads after a write, and after another program rewrote the file in place
// with as many bytes, see what the file holds now.
TEST_F(Profile, ReadsSeeTheFileAsItIsNow) {
  ASSERT_TRUE(profile::WriteString(file_, "A", "k", "1"));
  EXPECT_EQ(profile::ReadString(file_, "A", "k"), "1");
  ASSERT_TRUE(profile::WriteString(file_, "A", "k", "2"));
  EXPECT_EQ(profile::ReadString(file_, "A", "k"), "2");
  // Opening with std::ios::in keeps the old contents. The 8 bytes written here cover the start and
  // leave the final CR LF, so the file stays 10 bytes long and its size gives no hint of the
  // change.
  std::ofstream(home_ / "INIT" / "u.ini", std::ios::binary | std::ios::in) << "[A]\r\nk=3";
  EXPECT_EQ(profile::ReadString(file_, "A", "k"), "3");
  // The write has to start from the file as it is now; from a remembered copy it would bring back
  // k=2.
  ASSERT_TRUE(profile::WriteString(file_, "A", "j", "4"));
  EXPECT_EQ(Raw(), "[A]\r\nk=3\r\nj=4\r\n");
  fs::remove(home_ / "INIT" / "u.ini");
  EXPECT_FALSE(profile::ReadString(file_, "A", "k"));
}

TEST_F(Profile, StructFormRoundTripsAndRejectsWrongSizeOrChecksum) {
  const unsigned char block[4] = {0x01, 0xAB, 0xFF, 0x10};
  ASSERT_TRUE(profile::WriteStruct(file_, "S", "Blk", block, sizeof block));
  // Two digits per byte, then the low byte of their sum: 0x01 + 0xAB + 0xFF + 0x10 = 0x1BB.
  EXPECT_EQ(profile::ReadString(file_, "S", "Blk"), "01ABFF10BB");  // checksum 0x1BB & 0xFF
  unsigned char out[4] = {9, 9, 9, 9};
  EXPECT_TRUE(profile::ReadStruct(file_, "S", "Blk", out, sizeof out));
  EXPECT_EQ(0, std::memcmp(out, block, 4));

  // The stored text has 10 digits, and five bytes with a checksum need 12. A failed read leaves
  // the caller's buffer as it was, which the filler values show.
  unsigned char wrong[5] = {7, 7, 7, 7, 7};
  EXPECT_FALSE(profile::ReadStruct(file_, "S", "Blk", wrong, sizeof wrong));
  EXPECT_EQ(wrong[0], 7);
  // The data is intact but the checksum is one too high, so only the checksum test can refuse it.
  ASSERT_TRUE(profile::WriteString(file_, "S", "Blk", "01ABFF10BC"));
  unsigned char kept[4] = {5, 5, 5, 5};
  EXPECT_FALSE(profile::ReadStruct(file_, "S", "Blk", kept, sizeof kept));
  EXPECT_EQ(kept[3], 5);
}

TEST_F(Profile, VeryLongBlocksSurvive) {
  // Becomes a single line with a value of 17769 * 2 + 2 = 35540 characters, so a fixed line buffer
  // would cut it. The pattern runs through all 256 byte values.
  std::vector<unsigned char> big(17769);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7);
  ASSERT_TRUE(
      profile::WriteStruct(file_, "Configuration-Admin", "SPS Parameters", big.data(), big.size()));
  std::vector<unsigned char> back(big.size());
  ASSERT_TRUE(profile::ReadStruct(file_, "Configuration-Admin", "SPS Parameters", back.data(),
                                  back.size()));
  EXPECT_EQ(back, big);
}

TEST_F(Profile, RefusesNamesThatWouldChangeTheFileStructure) {
  // Each of these would read back differently: ] ends a section header, = ends a key, a line break
  // starts a new line, and blanks at the edges are trimmed.
  for (const char* bad : {"", "a]b", "x=y", "two\r\nlines", " padded"}) {
    EXPECT_FALSE(profile::WriteString(file_, bad, "k", "v")) << bad;
    EXPECT_FALSE(profile::WriteString(file_, "S", bad, "v")) << bad;
  }
  // A value may not hold a line break either, or its second line would be read as a section.
  EXPECT_FALSE(profile::WriteString(file_, "S", "k", "line\r\n[Injected]"));
  EXPECT_TRUE(profile::SectionNames(file_).empty());
}

TEST_F(Profile, DeletesKeysAndSections) {
  profile::WriteString(file_, "A", "k1", "1");
  profile::WriteString(file_, "A", "k2", "2");
  profile::WriteString(file_, "B", "k", "3");
  EXPECT_TRUE(profile::DeleteKey(file_, "A", "K1"));
  EXPECT_FALSE(profile::ReadString(file_, "A", "k1"));
  // The section goes together with the key still in it, k2, and B stays.
  EXPECT_TRUE(profile::DeleteSection(file_, "a"));
  EXPECT_EQ(profile::SectionNames(file_), std::vector<std::string>{"B"});
}

TEST_F(Profile, AFileThatCannotBeReadIsHeldForTheRestOfTheProcess) {
  // A missing file is no fault: the first change makes it.
  EXPECT_FALSE(profile::ReadString(file_, "A", "k"));
  // LastOutcome tells a missing entry from a fault, which the empty result alone can't.
  EXPECT_EQ(profile::LastOutcome(), profile::Outcome::kOk);
  ASSERT_TRUE(profile::WriteString(file_, "A", "k", "1"));

  // Something that cannot be read stands where another file belongs.
  const std::string other = "C:\\Vorlan\\INIT\\held.ini";
  // A folder in the file's place can't be read even by root, whom permission bits wouldn't stop.
  fs::create_directories(home_ / "INIT" / "held.ini");
  EXPECT_FALSE(profile::ReadString(other, "A", "k"));
  EXPECT_EQ(profile::LastOutcome(), profile::Outcome::kUnreadable);
  EXPECT_NE(profile::LastError(), 0);
  EXPECT_TRUE(profile::IsHeld(other));
  EXPECT_FALSE(profile::ReadString(other, "A", "k"));
  // The first failed read reports the cause, and later ones only that the file is held.
  EXPECT_EQ(profile::LastOutcome(), profile::Outcome::kHeld) << "told once";

  // Readable again, it is read, but never changed in this process.
  fs::remove(home_ / "INIT" / "held.ini");
  std::ofstream(home_ / "INIT" / "held.ini", std::ios::binary) << "[A]\r\nk=2\r\n";
  // Holding blocks changes, not reads. A write based on a failed read could wipe out entries
  // nobody saw, so all three kinds of change are refused.
  EXPECT_EQ(profile::ReadString(other, "A", "k"), "2");
  for (bool wrote : {profile::WriteString(other, "A", "k", "3"),
                     profile::DeleteKey(other, "A", "k"), profile::DeleteSection(other, "A")}) {
    EXPECT_FALSE(wrote);
    EXPECT_EQ(profile::LastOutcome(), profile::Outcome::kHeld);
  }
  EXPECT_EQ(profile::ReadString(other, "A", "k"), "2");
  // Holding applies to the one file that failed, so others can still be changed.
  EXPECT_FALSE(profile::IsHeld(file_));
}
