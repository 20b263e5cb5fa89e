// SPDX-License-Identifier: GPL-2.0-or-later
// An output file that gets its name only once it is complete, so that no ending of the program
// leaves a partial or a hidden file behind.
//
//   auto file = PendingFile::create("out/clip.mp4", &error);   // or create_in(folder_fd, name, ...)
//   write(file->fd(), ...);                                    // or hand fd() to a library
//   if (!file->commit(&error)) ...                             // else: the destructor abandons it
//
// The file is written as an unnamed file in the target's folder (O_TMPFILE): until commit() it
// has no name at all, so an error, a signal, kill -9, a crash or a power loss leaves the folder as
// it was. commit() flushes the file to disk, gives it the target's name (directly when the name is
// free; otherwise under a short temporary name that is then renamed over the target, so the name
// always holds either the old file or the whole new one, and a link or FIFO at the name is
// replaced, never followed) and flushes the folder. The temporary name is 16 bytes whatever the
// target's, so every name the file system takes works. A regular file it replaces passes on its
// mode, owner and group, as far as the process may set them (without its owner or group, the new
// file drops the set-ID bits, and group permissions beyond what everyone had).
//
// Where the file system has no unnamed files (or /proc is missing), the file is written under
// that temporary name instead (created exclusively, never through a link, and giving no one more
// access than the file it will replace), and removed by the destructor and by every signal that
// ends a process by default and is at its default action when the first file is created
// (ignored or handled signals are left as they are). Only kill -9
// or a power loss can then leave one behind. Creating, naming and removing a file hold the
// signals off in the calling thread, and a handler in another thread waits for them, so the
// record the handler reads always matches the folder.
//
// A file made by create() whose folder no longer is at its path when it is committed (the folder
// moved or removed meanwhile) is not named anywhere: commit() fails, and the file is dropped,
// rather than land under a name the caller never gave.
//
// Errors are one line: "cannot write PATH: REASON", PATH as the caller names the file.
#pragma once

#include <memory>
#include <string>

namespace flagshow {

class PendingFile {
 public:
  // Starts the file for `path` in its folder. A folder at `path` is refused at once.
  static std::unique_ptr<PendingFile> create(const std::string& path, std::string* error);
  // The same for the file `name` in the open folder `folder` (the descriptor is not taken);
  // `shown` names it in messages.
  static std::unique_ptr<PendingFile> create_in(int folder, const std::string& name, const std::string& shown,
                                                std::string* error);
  ~PendingFile();  // abandons the file unless it was committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // The file's descriptor, open for reading and writing (an encoder may read back what it wrote)
  // until commit() or abandon().
  int fd() const { return fd_; }
  // A path that opens the same file, for libraries that want one: /proc/self/fd/N for an
  // unnamed file, the temporary file's path otherwise.
  const std::string& temp_path() const { return temp_path_; }
  // Whether the file is unnamed (false: it has a temporary name until committed).
  bool unnamed() const { return unnamed_; }

  // Flushes the file, names it and flushes the folder. False with *error set when any step
  // fails; the target is then as it was (or, when only the folder's flush failed, the new file).
  bool commit(std::string* error);
  // Drops the file: the target stays as it was. Done by the destructor too.
  void abandon();

 private:
  PendingFile() = default;
  static std::unique_ptr<PendingFile> start(int folder, std::string folder_path, const std::string& name,
                                            const std::string& shown, std::string* error);
  bool fail(int err, std::string* error) const;
  // Whether the folder create() opened is no longer the one at its path.
  bool folder_moved() const;
  bool name_unnamed(int* err);
  void close_all();

  int folder_ = -1;  // owned: a duplicate of, or the opened, target folder
  bool folder_readable_ = false;
  int fd_ = -1;
  bool unnamed_ = false;
  int slot_ = -1;  // the named temporary file's entry in the signal handler's record
  std::string name_, shown_, temp_, temp_path_;
  std::string folder_path_;  // create()'s folder, as its path names it; empty for create_in()
};

}  // namespace flagshow
