// Host scripts as a user writes them: every bad line is refused before any
// step runs, with the file, the line number, its text and what is wrong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/host.h"
#include "host/script_runner.h"
#include "platform/ui.h"

namespace {

using vorlan::host::Flavour;
using vorlan::host::Host;
using vorlan::host::ScriptRunner;

// Pairs one malformed line with the text its refusal must contain. Some rows give the quoted line
// and the message in full, others just the telling fragment, so wording before or after that
// fragment may change without breaking the row.
struct BadLine {
  const char* line;
  const char* error;  // the error after "t.vhs:2: "
};

// Line 1 of each script is good; the bad line is line 2.
const BadLine kBadLines[] = {
    {"presss scanlib SingleScan",
     "\"presss scanlib SingleScan\": no step \"presss\" (steps: start set press tick answer "
     "scan-window window open process save snapshot finish pick slider cancel oscilloscope "
     "macro item-dialog multi-spec particles roughness modulus approach autotune sample say)"},
    {"start",
     "\"start\": too few words; usage: start LIB [options \"TEXT\"] [user NAME] [true-colour]"},
    {"start scanlibb", "\"start scanlibb\": \"scanlibb\" is not a library (scanlib or proclib)"},
    {"start scanlib options", "is not options \"TEXT\", user NAME or true-colour"},
    {"start scanlib options \"/INTCLK", "a quoted word is not closed"},
    {"start scanlib options \"/A\"B", "a quoted word runs into the next"},
    {"start scanlib user De\"mo", "a quote inside a word"},
    {"press scanlib dlsym", "scanlib has no button \"dlsym\""},
    {"press proclib SingleScan", "proclib has no button \"SingleScan\""},
    {"press scanlib SingleScan now", "SingleScan takes nothing more"},
    {"press scanlib SaveConfig", "SaveConfig needs a name or path"},
    {"set scanlib SPMCal", "too few words"},
    {"set scanlib Anything x=1", "scanlib has no parameter record \"Anything\" a script may set"},
    {"set proclib SPMCal xCoeff[0]=1", "proclib has no parameter record \"SPMCal\""},
    {"set scanlib SPMCal name=x", "SPMCal has no field \"name\" a script may set"},
    {"set scanlib SPMCal zSensitivity", "\"zSensitivity\" is not Field=value"},
    {"set scanlib SPMCal zSensitivity=ten", "\"ten\" is not a finite number"},
    {"set scanlib SPMCal zSensitivity=nan", "\"nan\" is not a finite number"},
    {"set scanlib SPMCal zSensitivity=1e999", "\"1e999\" is not a finite number"},
    {"set scanlib SPMCal zSensitivity[0]=1", "zSensitivity takes no index"},
    {"set scanlib SPMCal xCoeff=1", "xCoeff needs an index 0 to 13: xCoeff[i]"},
    {"set scanlib SPMCal xCoeff[14]=1", "xCoeff needs an index 0 to 13"},
    {"set scanlib SPMCal xCoeff[-1]=1", "-1 is outside 0 to"},
    {"set scanlib SPMCal xCoeff[1=1", "\"xCoeff[1\" has no closing ]"},
    {"set scanlib SPMCal speedCorrection=32768", "32768 is outside -32768 to 32767"},
    {"set proclib SubtBckgrnd RangeLow=-1", "-1 is outside 0 to 65535"},
    {"set proclib SubtBckgrnd Method=8x", "\"8x\" is not a whole number"},
    {"set proclib SubtBckgrnd Method=99999999999999999999", "is not a whole number"},
    {"tick", "too few words"},
    {"tick 0", "0 is outside 1 to 120000"},
    {"tick until-busy", "\"until-busy\" is not a whole number"},
    {"answer box maybe", "\"maybe\" is not one of ok cancel abort retry ignore yes no"},
    {"answer box ok if \"Exit\"", "a box answer is followed by nothing or by when \"TEXT\""},
    {"answer box ok when \"\"", "a box answer is followed by nothing or by when \"TEXT\""},
    {"answer letter ok", "\"letter\" is not one of box prompt"},
    {"answer prompt two words", "too many words"},
    {"scan-window shut", "\"shut\" is not one of open close"},
    {"window proclib open 32768", "32768 is outside 0 to 32767"},
    {"window proclib open 0x10", "\"0x10\" is not a whole number"},
    {"open", "too few words"},
    {"process dl_Finish", "proclib has no operation \"dl_Finish\" a script may run"},
    {"save out.tif type", "save FILE is followed by nothing or by type N"},
    {"save out.tif type 10", "10 is outside 1 to 9"},
    {"save out.tif kind 1", "\"kind\" is not one of type"},
    {"snapshot proclib one out.png", "\"one\" is not a whole number"},
    {"finish everything", "\"everything\" is not a library"},
    {"pick proclib", "too few words"},
    {"pick proclib 10", "a pick is at X Y, or is escape"},
    {"pick proclib 10 ten", "\"ten\" is not a whole number"},
    {"pick proclib 10 40000", "40000 is outside -32767 to 32767"},
    {"pick proclib 10 10 middle",
     "\"middle\" is not move, click, primary, secondary, both, shift or wheel N"},
    {"pick proclib 10 10 primary primary", "\"primary\" is not move, click, primary"},
    {"pick proclib 10 10 wheel", "\"wheel\" is not move, click, primary"},
    {"pick proclib escape now", "too many words"},
    {"slider proclib 121 0", "too few words"},
    {"slider proclib 121 0 1 2 3 4 5 6", "too many words"},
    {"slider proclib 121 0 inf", "\"inf\" is not a finite number"},
    {"slider proclib -1 0 1", "-1 is outside 0 to 32767"},
    {"cancel 3", "too few words"},
    {"cancel before 3", "\"before\" is not after"},
    {"approach now", "too many words"},
    {"particles 200 100 p.txt", "100 is outside 200 to 255"},
    {"particles 0 256 p.txt", "256 is outside 0 to 255"},
    {"particles 0 255", "too few words"},
    {"roughness", "too few words"},
    {"modulus 1 20 0.3", "too few words"},
    {"sample modulus=-1", "-1 is outside"},
    {"sample colour=1", "the sample has no field \"colour\""},
    {"sample jkr=2", "2 is outside 0 to 1"},
    {"autotune now", "too many words"},
    {"window proclib open 2 100", "100 is outside 512 to 4096"},
    {"window proclib close 2 768", "close takes no width"},
    {"set scanlib LMCantilever softForceCurve=256", "256 is outside 0 to 255"},
    {"set proclib FFTWin windowType=-1", "-1 is outside 0 to 4294967295"},
    {"cancel after 0", "0 is outside 1 to 1000000"},
    {"set proclib FindFile searchMask[0]=x", "searchMask takes no index"},
    {"start scanlib\x1b[2J", "\"start scanlib\\x1B[2J\": the line holds a control character"},
};

TEST(ScriptRunner, EachBadLineIsNamedWithItsTextAndNothingRuns) {
  for (const BadLine& bad : kBadLines) {
    Host host;
    ScriptRunner runner(host, nullptr);
    const std::string script = std::string("start proclib\n") + bad.line + "\nfinish proclib\n";
    EXPECT_FALSE(runner.RunText("t.vhs", script)) << bad.line;
    // The closing quote character belongs to the prefix: the message must go on with the line's
    // own text. Searching with rfind from position 0 accepts a match at the very start and nowhere
    // else.
    const std::string prefix = std::string("t.vhs:2: \"");
    EXPECT_EQ(runner.Error().rfind(prefix, 0), 0u) << runner.Error();
    EXPECT_NE(runner.Error().find(bad.error), std::string::npos)
        << bad.line << "\n  gave: " << runner.Error();
    EXPECT_FALSE(host.GetLibrary(Flavour::kProc).IsOpen()) << "line 1 ran: " << bad.line;
  }
}

// Covers both sides of line reading: a line over the limit is an error, while lines without a step
// count as nothing to do. "say " and 5000 letters make 5004 characters, against a limit of 4096.
TEST(ScriptRunner, LongLinesAreRefusedAndCommentsBlanksAndCrLfAreSkipped) {
  Host host;
  ScriptRunner runner(host, nullptr);
  EXPECT_FALSE(runner.RunText("t.vhs", "say " + std::string(5000, 'x') + "\n"));
  EXPECT_NE(runner.Error().find("t.vhs:1: \"say xxx"), std::string::npos) << runner.Error();
  // The dots before the closing quote show that the message quotes a shortened form of the line,
  // not all 5004 characters.
  EXPECT_NE(runner.Error().find("...\": the line is longer than 4096 characters"),
            std::string::npos);

  ScriptRunner good(host, nullptr);
  // Carriage returns before the line feed and the lone tab must pass as blank space here, although
  // the last row of kBadLines has an escape character refused as a control character.
  EXPECT_TRUE(good.RunText("t.vhs", "# a comment\r\n\r\n   \t\r\n  # indented\r\nsay hi\r\n"))
      << good.Error();
}

// These lines are well formed, so the check before the run lets them through and the failure comes
// from carrying out the step. The error then has the same form as a refusal: file, line number,
// text, reason.
TEST(ScriptRunner, AFailedStepStopsTheScriptAtItsLine) {
  Host host;
  ScriptRunner runner(host, nullptr);
  EXPECT_FALSE(runner.RunText("t.vhs", "say one\n\npress scanlib SingleScan\nsay two\n"));
  EXPECT_EQ(runner.Error(), "t.vhs:3: \"press scanlib SingleScan\": scanlib is not started");
  ScriptRunner opener(host, nullptr);
  EXPECT_FALSE(opener.RunText("t.vhs", "open last-scan\n"));
  // The step does not name a library, yet the error tells the user which one has to be started.
  EXPECT_EQ(opener.Error(), "t.vhs:1: \"open last-scan\": proclib is not started");
}

// A slash and 259 letters make 260 characters, one more than searchMask holds. Proclib is not
// started and the error still concerns the length, so the value is measured without the library.
// The script also lacks a final line feed, and its last line is read all the same.
TEST(ScriptRunner, ATextFieldThatDoesNotFitIsRefusedNotCut) {
  Host host;
  ScriptRunner runner(host, nullptr);
  EXPECT_FALSE(
      runner.RunText("t.vhs", "set proclib FindFile searchMask=/" + std::string(259, 'x')));
  EXPECT_NE(runner.Error().find("searchMask holds at most 259 characters"), std::string::npos)
      << runner.Error();
}

// Running the script just stores the answers; the calls below then play the part of a library that
// asks. Prompts and boxes draw on separate answers, so the box lines do not disturb the order of
// the two prompt lines.
TEST(ScriptRunner, AnswersWaitForTheNextPromptAndBox) {
  namespace ui = vorlan::platform;
  Host host;
  ScriptRunner runner(host, nullptr);
  ASSERT_TRUE(runner.RunText("t.vhs",
                             "answer prompt \"my scan\"\n"
                             "answer prompt cancel\n"
                             "answer box no\n"
                             "answer box cancel when \"Overwrite\"\n"))
      << runner.Error();
  // The quotes group the two words and are not part of the answer.
  EXPECT_EQ(host.GetScript().NextAnswer(), "my scan");
  EXPECT_EQ(host.GetScript().NextAnswer(), vorlan::host::kCancelAnswer);
  // The plain box answer is spent on this first box. Were it still in force, "Continue ?" below
  // would get No instead of OK.
  EXPECT_EQ(host.Ui().MessageBox("Save ?", "Vorlan", ui::kMbYesNo), ui::kIdNo);
  EXPECT_EQ(host.Ui().MessageBox("Overwrite Img1.tif ?", "Vorlan", ui::kMbOkCancel), ui::kIdCancel);
  // An answer with "when" is not used up: the same rule answers the second box whose text contains
  // "Overwrite".
  EXPECT_EQ(host.Ui().MessageBox("Overwrite Img2.tif ?", "Vorlan", ui::kMbOkCancel), ui::kIdCancel);
  // No stored answer fits this text, so the host falls back on OK.
  EXPECT_EQ(host.Ui().MessageBox("Continue ?", "Vorlan", ui::kMbOkCancel), ui::kIdOk);
}

// Unlike other steps, say does not split its line into words. The blanks after the step name go,
// while quotes, comma and the double blank inside the text stay. A bare say writes an empty line,
// hence the second line feed in the expected text.
TEST(ScriptRunner, SayWritesTheRestOfItsLineAsWritten) {
  Host host;
  std::FILE* terminal = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  ScriptRunner runner(host, terminal);
  EXPECT_TRUE(runner.RunText("t.vhs", "say   a \"quoted\" text,  kept\nsay\n")) << runner.Error();
  // C requires a repositioning call between writing to a stream and reading from it; it also
  // brings the read back to the first byte.
  std::rewind(terminal);
  char text[64] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, terminal);
  std::fclose(terminal);
  EXPECT_EQ(std::string(text, n), "a \"quoted\" text,  kept\n\n");
}

// Three files that cannot serve as a script: one that does not exist, a folder, and one that is a
// byte too large. The first error begins with the path and has no line number, since no line was
// read.
TEST(ScriptRunner, AScriptFileThatCannotBeReadIsNamed) {
  Host host;
  ScriptRunner runner(host, nullptr);
  const char* tmp = std::getenv("VORLAN_TEST_TMP");
  // The process id in the name keeps test processes running side by side out of each other's
  // folder, which is removed at the end.
  const std::filesystem::path folder =
      std::filesystem::path(tmp ? tmp : "/tmp") / ("script-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  EXPECT_FALSE(runner.RunFile((folder / "missing.vhs").string()));
  EXPECT_EQ(runner.Error().rfind((folder / "missing.vhs").string() + ": cannot read the script", 0),
            0u)
      << runner.Error();
  // Linux lets a folder be opened for reading and fails at the read, so a successful open is not
  // enough to accept the path.
  EXPECT_FALSE(runner.RunFile(folder.string())) << "a folder is no script";
  const std::filesystem::path big = folder / "big.vhs";
  // 1048577 characters, one above the limit of 1048576. The unnamed stream is destroyed at the end
  // of this statement, which flushes and closes the file before RunFile looks at it.
  std::ofstream(big) << std::string((1 << 20) + 1, '#');
  EXPECT_FALSE(runner.RunFile(big.string()));
  EXPECT_NE(runner.Error().find("larger than 1048576 bytes"), std::string::npos) << runner.Error();
  std::filesystem::remove_all(folder);
}

}  // namespace
