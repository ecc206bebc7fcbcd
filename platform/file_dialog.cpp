/*
 * Answers file dialogs from a queue of prepared paths and holds the process-wide service pointer.
 * A save goes through the open path for its answer, then works out the filter entry from the
 * extension. GetFileDialogs falls back to the built-in scripted service while the pointer is null;
 * the pointer is only stored, so an installed service must outlive its use.
 */
#include "platform/file_dialog.h"

#include <atomic>
#include <cctype>

namespace vorlan::platform {

bool ScriptedFileDialogs::ChooseFileToOpen(const FileOpenRequest& request, std::string* path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Recorded before the queue is looked at, so cancelled dialogs show up in Requests as well.
  requests_.push_back(request);
  if (queued_.empty()) return false;
  if (path) *path = queued_.front();
  queued_.erase(queued_.begin());
  return true;
}

bool ScriptedFileDialogs::ChooseFileToSave(const FileOpenRequest& request, std::string* path,
                                           int* filter) {
  std::string chosen;
  // ChooseFileToOpen takes the mutex itself. It is not recursive, so holding it here would
  // deadlock.
  if (!ChooseFileToOpen(request, &chosen)) return false;
  // The filter's entries are "text|pattern" pairs.
  const auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  const std::size_t dot = chosen.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : lower(chosen.substr(dot));
  int entry = 1, found = 1;
  std::size_t at = 0;
  // Odd fields are patterns. With "Text|*.txt|Bitmap|*.bmp||" and "a.BMP", ext is ".bmp": field 1
  // fails and moves entry to 2, then field 3 matches, so found becomes 2.
  for (int field = 0; at < request.filter.size(); ++field) {
    const std::size_t bar = request.filter.find('|', at);
    const std::string part =
        request.filter.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    if (field % 2 == 1) {
      if (!ext.empty() && lower(part).find("*" + ext) != std::string::npos) {
        found = entry;
        break;
      }
      ++entry;
    }
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  if (path) *path = chosen;
  if (filter) *filter = found;
  return true;
}

void ScriptedFileDialogs::QueuePath(std::string path) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.push_back(std::move(path));
}

std::vector<FileOpenRequest> ScriptedFileDialogs::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void ScriptedFileDialogs::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.clear();
  requests_.clear();
}

namespace {
std::atomic<FileDialogService*> g_service{nullptr};
}  // namespace

ScriptedFileDialogs& DefaultFileDialogs() {
  static ScriptedFileDialogs dialogs;
  return dialogs;
}

FileDialogService& GetFileDialogs() {
  FileDialogService* service = g_service.load();
  return service ? *service : DefaultFileDialogs();
}

FileDialogService* SetFileDialogs(FileDialogService* service) {
  return g_service.exchange(service);
}

}  // namespace vorlan::platform
