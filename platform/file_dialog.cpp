#include "platform/file_dialog.h"

#include <atomic>

namespace vorlan::platform {

bool ScriptedFileDialogs::ChooseFileToOpen(const FileOpenRequest& request, std::string* path) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(request);
  if (queued_.empty()) return false;
  if (path) *path = queued_.front();
  queued_.erase(queued_.begin());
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
