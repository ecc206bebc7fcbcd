// The platform's file-open dialog as the libraries ask for it: a title, a
// filter, a default extension and a starting folder and name; the answer is
// the chosen path or nothing. The host installs its implementation; without
// one every dialog is cancelled and recorded.
#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace vorlan::platform {

struct FileOpenRequest {
  std::string title;
  std::string filter;            // "Bitmap Image (*.BMP) |*.bmp||"
  std::string defaultExtension;  // without the dot
  std::string initialFolder;
  std::string initialName;
};

class FileDialogService {
 public:
  virtual ~FileDialogService() = default;
  // True with the chosen path (an existing file); false when cancelled.
  virtual bool ChooseFileToOpen(const FileOpenRequest& request, std::string* path) = 0;
};

// Answers with the queued paths in order, then cancels; keeps the requests.
// Thread-safe.
class ScriptedFileDialogs : public FileDialogService {
 public:
  bool ChooseFileToOpen(const FileOpenRequest& request, std::string* path) override;
  void QueuePath(std::string path);
  std::vector<FileOpenRequest> Requests() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> queued_;
  std::vector<FileOpenRequest> requests_;
};

FileDialogService& GetFileDialogs();
// Installs a service (nullptr restores the built-in scripted one); returns
// the previous one.
FileDialogService* SetFileDialogs(FileDialogService* service);
ScriptedFileDialogs& DefaultFileDialogs();

}  // namespace vorlan::platform
