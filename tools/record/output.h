// A file written under a temporary name in its target folder and renamed over its final name
// only once it is complete, so that a failed or interrupted run leaves no partial file behind.
#pragma once

#include <memory>
#include <string>

namespace flagshow::record {

class PendingFile {
 public:
  // Creates an empty temporary file next to `final_path`. On failure returns null and sets
  // *error to one line naming the path and the reason.
  static std::unique_ptr<PendingFile> create(const std::string& final_path, std::string* error);
  ~PendingFile();  // removes the temporary file unless it was committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& temp_path() const { return temp_; }
  // The file, open for reading and writing until the PendingFile goes.
  int fd() const { return fd_; }
  // Renames the temporary file over the final path.
  bool commit(std::string* error);

 private:
  PendingFile(std::string final_path, std::string temp, int fd)
      : final_(std::move(final_path)), temp_(std::move(temp)), fd_(fd) {}
  std::string final_, temp_;
  int fd_;
  bool committed_ = false;
};

// From now on SIGINT, SIGTERM and SIGHUP remove the pending temporary file, if there is one, and
// then end the program as the signal would.
void remove_pending_file_on_signals();

}  // namespace flagshow::record
