/*
 * Starts the PDF reader named in the environment as a separate process, or hands the request to an
 * installed substitute. The settings are read anew on each call, so a change takes effect without
 * a restart. GetPdfReader chooses between the two; the substitute stays owned by whoever installed
 * it.
 */
#include "platform/pdf_reader.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace vorlan::platform {

namespace {

std::string Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

std::string ReaderProgram() { return Setting("VORLAN_PDF_READER", ""); }

bool Executable(const std::string& path) {
  struct stat st {};
  // Directories can pass the X_OK test too, hence the check for a regular file.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

ProgramPdfReader g_program_reader;
PdfReader* g_reader = nullptr;

}  // namespace

bool ProgramPdfReader::Available() { return Executable(ReaderProgram()); }

bool ProgramPdfReader::Show(const std::string& document, int page_index) {
  const std::string program = ReaderProgram();
  if (!Executable(program) || HasControlCharacter(document)) return false;
  const std::string option = Setting("VORLAN_PDF_READER_PAGE_OPTION", "--page-index=");
  std::vector<std::string> args{program};
  // Page index 0 becomes "--page-index=1" with the default option.
  if (!option.empty()) args.push_back(option + std::to_string(page_index + 1));
  args.push_back(document);
  std::vector<char*> argv;
  // These pointers lead into args, which must not change until the spawn is done.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  // The reader stays open with the document; a thread of its own collects
  // its exit when it ends, so that no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    (void)::waitpid(pid, &status, 0);
  }).detach();
  // Means that the process was started, not that the document opened.
  return true;
}

bool SimPdfReader::Show(const std::string& document, int page_index) {
  if (!installed) return false;
  shown.push_back(document + "#" + std::to_string(page_index));
  return true;
}

PdfReader& GetPdfReader() { return g_reader ? *g_reader : g_program_reader; }

PdfReader* SetPdfReader(PdfReader* reader) {
  PdfReader* previous = g_reader;
  g_reader = reader;
  return previous;
}

bool HasControlCharacter(const std::string& text) {
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
  // characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace vorlan::platform
