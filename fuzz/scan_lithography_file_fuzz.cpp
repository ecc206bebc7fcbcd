// The vector and pulse lithography files as the host's lithography dialogs
// read them into a job's element list. The first byte chooses the reader
// (even: vector, odd: pulse), the rest is the file. What the reader built
// is written back, so the writer meets it, and every element is freed.
#include <cstdint>

#include "fuzz/scan_fuzz_support.h"
#include "vorlan/scanlib_lithography.h"

namespace {

// The host's list: the job's current element and the end element, with
// the readers' new elements between them.
template <typename Element, typename Read, typename Write>
void ReadIntoList(const std::string& path, Read read, Write write) {
  auto* current = new Element{};
  auto* end = new Element{};
  current->next = end;
  end->previous = current;
  current->pointTime = 1.0;
  current->clock = 4;
  read(path.c_str(), current);
  (void)write("C:\\Vorlan\\written.txt", current);
  for (Element* e = current; e;) {
    Element* next = e->next;
    delete e;
    e = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  vorlan::fuzz::StartScanLibrary();
  auto& env = vorlan::fuzz::Env();
  const std::string path = env.Write("litho.txt", data + 1, size - 1);
  if (data[0] % 2 == 0) {
    ReadIntoList<wint_VectorDataType>(
        path,
        [](const char* p, wint_VectorDataType* current) {
          wint_VectorLithographDataType job{};
          job.current = current;
          (void)dl_ReadVecLithographFile(p, &job);
        },
        dl_WriteVecLithographFile);
  } else {
    ReadIntoList<wint_PulseDataType>(
        path,
        [](const char* p, wint_PulseDataType* current) {
          wint_PulseLithographDataType job{};
          job.current = current;
          (void)dl_ReadPulseLithographFile(p, &job);
        },
        dl_WritePulseLithographFile);
  }
  vorlan::fuzz::EndScanInput();
  return 0;
}
