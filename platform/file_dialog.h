// The platform's file-open and file-save dialogs as the libraries ask for
// them: a title, a filter, a default extension and a starting folder and
// name; the answer is the chosen path (and for saving the filter chosen) or
// nothing. The host installs its implementation; without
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
  // True with the path to write (it need not exist) and the chosen entry of
  // the filter, from 1; false when cancelled.
  virtual bool ChooseFileToSave(const FileOpenRequest& request, std::string* path, int* filter) = 0;
};

// Answers with the queued paths in order, then cancels; keeps the requests.
// A save takes the filter entry whose pattern matches the path's extension
// (the first when none does). Thread-safe.
class ScriptedFileDialogs : public FileDialogService {
 public:
  bool ChooseFileToOpen(const FileOpenRequest& request, std::string* path) override;
  bool ChooseFileToSave(const FileOpenRequest& request, std::string* path, int* filter) override;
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
