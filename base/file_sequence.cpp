#include "base/file_sequence.h"

#include <cstdio>
#include <cstring>

#include "base/file_paths.h"
#include "platform/files.h"

namespace {

// The path without its extension, whole: whoever uses the names of the
// sequence checks that they fit.
std::string WithoutExtension(const char* path) {
  std::string name = path ? path : "";
  if (const char* ext = GetFileNamePart(name.c_str()))
    name.resize(static_cast<std::size_t>(ext - name.c_str()));
  return name;
}

bool EndsInDigits(const std::string& s, std::size_t n) {
  if (s.size() < n) return false;
  for (std::size_t i = s.size() - n; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// The text without its last n characters (empty when it is shorter).
std::string Head(const std::string& s, std::size_t n) {
  return s.size() > n ? s.substr(0, s.size() - n) : std::string();
}

// The value of the last n characters, read like atoi (leading digits only).
i64 TailNumber(const std::string& s, std::size_t n) {
  const std::size_t from = s.size() > n ? s.size() - n : 0;
  i64 v = 0;
  for (std::size_t i = from; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

std::string Numbered(const std::string& head, i64 n, u32 digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, digits == 2 ? "%02lld" : "%010lld", static_cast<long long>(n));
  return head + buf;
}

// Stops a sequence walk: no such file, or a folder. (System and offline
// attributes have no counterpart here.)
bool IsSequenceFile(const std::string& path) {
  return vorlan::platform::PathExists(path) && !vorlan::platform::IsDirectory(path);
}

}  // namespace

void CDataFileName::SetStem(const char* stem) {
  std::string name = WithoutExtension(stem);
  if (EndsInDigits(name, 10)) name = Head(name, 10);
  base = name + "0000000000";
  digits = 10;
}

void CDataFileName::SetStemChannels(const char* stem) {
  std::string name = WithoutExtension(stem);
  if (EndsInDigits(name, 10)) name = Head(name, 10);
  base = name + "A0000000000";
  digits = 10;
}

const std::string& CDataFileName::FullName() {
  full = base + ".tif";
  return full;
}

void CDataFileName::Next() {
  base = Numbered(Head(base, digits), TailNumber(base, digits) + 1, digits);
}

const std::string& CDataFileName::SetNumber(i32 n) {
  base = Numbered(Head(base, 10), n, 10);
  return FullName();
}

const std::string& CDataFileName::ChannelName(i32 channel) {
  if (channel < 0 || channel > 3) return full;
  const i64 n = TailNumber(base, 10);
  const std::string head = Head(base, 11) + static_cast<char>('A' + channel);
  base = Numbered(head, n, 10);
  return FullName();
}

i32 CDataFileName::StartAtFreeName(const char* stem) {
  SetStem(stem);
  i32 n = 0;
  // A grab-and-repeat series never writes over anything: a name that exists
  // as a file or a folder is taken.
  while (vorlan::platform::PathExists(FullName())) {
    ++n;
    Next();
  }
  return n;
}

CDataFileName& DataFileName() {
  static CDataFileName instance;
  return instance;
}

void SetSeqFileBase(CDataFileName& seq, const char* path) {
  std::string name = WithoutExtension(path);
  if (EndsInDigits(name, 10)) {
    seq.base = Head(name, 10) + "0000000000";
    seq.digits = 10;
  } else if (EndsInDigits(name, 2)) {
    seq.base = Head(name, 2) + "00";
    seq.digits = 2;
  } else {
    seq.base = name + "0000000000";
    seq.digits = 10;
  }
}

void AdvanceSeqFileName(CDataFileName& seq) { seq.Next(); }

const char* GetSeqFileName(CDataFileName& seq, i32 n) {
  seq.full = Numbered(Head(seq.base, seq.digits), n, seq.digits) + ".tif";
  return seq.full.c_str();
}

const char* GetSeqFullName(CDataFileName& seq) { return seq.FullName().c_str(); }

u32 FindNextSeqFile(CDataFileName& seq, const char* path) {
  SetSeqFileBase(seq, path);
  u32 n = 0;
  while (IsSequenceFile(GetSeqFullName(seq))) {
    ++n;
    AdvanceSeqFileName(seq);
  }
  return n;
}
