// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/output/pending_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace flagshow {

namespace {

// --- The record the signal handler reads ------------------------------------------------------

// ".flagshow-" and six letters or digits: short, so that any name the file system allows works.
constexpr std::size_t kTempLength = 16;

// One temporary name that exists, or is being made or removed. Busy entries belong to a thread
// that holds every signal off, so a handler running elsewhere waits until the entry settles.
struct Entry {
  enum : int { kFree, kBusy, kNamed };
  std::atomic<int> state{kFree};
  int folder = -1;
  char name[kTempLength + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the record");

constexpr int kEntries = 16;
Entry g_entries[kEntries];

extern "C" void remove_temporary_files(int sig) {
  const int saved = errno;
  for (Entry& e : g_entries) {
    int state = e.state.load();
    // A busy entry is another thread's system call of a few microseconds; a second at most.
    for (int i = 0; state == Entry::kBusy && i < 1000; ++i) {
      const timespec ms{0, 1'000'000};
      nanosleep(&ms, nullptr);
      state = e.state.load();
    }
    if (state == Entry::kNamed) unlinkat(e.folder, e.name, 0);
  }
  errno = saved;
  // SA_RESETHAND restored the default action: the signal, pending until we return, ends the
  // program as it would have.
  raise(sig);
}

// Every signal whose default action ends the process. Those not at their default action when the
// first file is made (ignored, or handled by the program or a sanitizer) are left alone.
void handle_ending_signals() {
  static constexpr int kSignals[] = {
      SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
      SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
  struct sigaction sa {};
  sa.sa_handler = remove_temporary_files;
  sa.sa_flags = SA_RESETHAND;
  sigfillset(&sa.sa_mask);
  auto take = [&sa](int sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
    sigaction(sig, &sa, nullptr);
  };
  for (int sig : kSignals) take(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig);
}

// Holds every signal off in this thread for its lifetime.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// A free entry, now busy; -1 when all are taken.
int reserve_entry() {
  for (int i = 0; i < kEntries; ++i) {
    int free = Entry::kFree;
    if (g_entries[i].state.compare_exchange_strong(free, Entry::kBusy)) return i;
  }
  return -1;
}

void record_name(int entry, int folder, const std::string& name) {
  Entry& e = g_entries[entry];
  e.folder = folder;
  std::memcpy(e.name, name.c_str(), name.size() + 1);
  e.state.store(Entry::kNamed);
}

void release_entry(int entry) {
  if (entry >= 0) g_entries[entry].state.store(Entry::kFree);
}

// --- Names ------------------------------------------------------------------------------------

std::string temporary_name() {
  static std::atomic<unsigned> counter{0};
  unsigned char r[6] = {};
  if (getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    unsigned v = static_cast<unsigned>(t.tv_nsec) ^ static_cast<unsigned>(getpid()) * 2654435761u ^ counter++;
    for (unsigned char& c : r) {
      c = static_cast<unsigned char>(v);
      v = v >> 8 | v << 24;
    }
  }
  std::string name = ".flagshow-";
  for (unsigned char c : r) name += "abcdefghijklmnopqrstuvwxyz0123456789"[c % 36];
  return name;
}

std::string proc_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// The file systems without O_TMPFILE answer with one of these (an old kernel reads the flag as
// O_DIRECTORY alone).
bool no_unnamed_files(int err) {
  return err == EOPNOTSUPP || err == ENOTSUP || err == EISDIR || err == EINVAL;
}

std::once_flag g_handlers_installed;

// The regular file `name` in `folder` that a new file will replace, if there is one.
bool replaced_file(int folder, const std::string& name, struct stat* old) {
  return fstatat(folder, name.c_str(), old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old->st_mode);
}

// The old file's mode for a file owned as `now` is, less what would widen access: the set-user-ID
// bit without the old owner, and without the old group the set-group-ID bit and any group
// permission the old file did not give everyone.
mode_t narrowed_mode(const struct stat& old, const struct stat& now) {
  mode_t mode = old.st_mode & 07777;
  if (now.st_uid != old.st_uid) mode &= ~mode_t{S_ISUID};
  if (now.st_gid != old.st_gid) mode &= ~(mode_t{S_ISGID} | (S_IRWXG & ~((mode & S_IRWXO) << 3)));
  return mode;
}

// Gives the new file `fd` the mode, owner and group of the file it replaces, as far as this
// process may: the owner and group where it may set them, then the narrowed mode.
void keep_attributes_of(int folder, const std::string& name, int fd) {
  struct stat old {
  }, now{};
  if (!replaced_file(folder, name, &old) || fstat(fd, &now) != 0) return;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    // Where the owner cannot be kept, the group may still be.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither: the file stays the writer's, and its mode is narrowed for that below.
    }
    if (fstat(fd, &now) != 0) return;
  }
  (void)fchmod(fd, narrowed_mode(old, now));
}

// While it is written, a named temporary file gives no one more access than the file it will
// replace (a private video stays private), but stays open to its owner for a library that opens
// it by its path.
void keep_private_while_written(int folder, const std::string& name, int fd) {
  struct stat old {
  }, now{};
  if (!replaced_file(folder, name, &old) || fstat(fd, &now) != 0) return;
  (void)fchmod(fd, (narrowed_mode(old, now) & now.st_mode & 0777) | S_IRUSR | S_IWUSR);
}

}  // namespace

std::unique_ptr<PendingFile> PendingFile::create(const std::string& path, std::string* error) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folder_path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  auto refuse = [&](int err) {
    *error = "cannot write " + path + ": " + std::strerror(err);
    return nullptr;
  };
  if (name.empty() || name == "." || name == "..") return refuse(EISDIR);
  int folder = open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 && errno == EACCES) folder = open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return refuse(errno);
  return start(folder, folder_path, name, path, error);
}

std::unique_ptr<PendingFile> PendingFile::create_in(int folder, const std::string& name,
                                                    const std::string& shown, std::string* error) {
  const int own = fcntl(folder, F_DUPFD_CLOEXEC, 3);
  if (own < 0) {
    *error = "cannot write " + shown + ": " + std::strerror(errno);
    return nullptr;
  }
  return start(own, "", name, shown, error);
}

std::unique_ptr<PendingFile> PendingFile::start(int folder, std::string folder_path, const std::string& name,
                                                const std::string& shown, std::string* error) {
  std::unique_ptr<PendingFile> f(new PendingFile);
  f->folder_ = folder;
  const int flags = fcntl(folder, F_GETFL);
  f->folder_readable_ = flags >= 0 && !(flags & O_PATH);
  f->name_ = name;
  f->shown_ = shown;
  f->folder_path_ = folder_path;

  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    f->fail(EISDIR, error);
    return nullptr;
  }
  std::call_once(g_handlers_installed, handle_ending_signals);

  const int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) {
    char target[64];
    // Naming it later goes through /proc (AT_EMPTY_PATH needs a privilege).
    if (readlink(proc_path(fd).c_str(), target, sizeof target) >= 0) {
      f->fd_ = fd;
      f->unnamed_ = true;
      f->temp_path_ = proc_path(fd);
      return f;
    }
    close(fd);
  } else if (!no_unnamed_files(errno)) {
    f->fail(errno, error);
    return nullptr;
  }

  // A named temporary file, recorded for the signal handler before it exists.
  f->slot_ = reserve_entry();
  if (f->slot_ < 0) {
    f->fail(EMFILE, error);
    return nullptr;
  }
  int err = EEXIST;
  {
    SignalsHeld held;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      const std::string temp = temporary_name();
      const int t = openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (t >= 0) {
        record_name(f->slot_, folder, temp);
        f->fd_ = t;
        f->temp_ = temp;
        err = 0;
      } else {
        err = errno;
      }
    }
    if (err != 0) {
      release_entry(f->slot_);
      f->slot_ = -1;
    }
  }
  if (err != 0) {
    f->fail(err, error);
    return nullptr;
  }
  keep_private_while_written(folder, name, f->fd_);
  f->temp_path_ = folder_path.empty() ? proc_path(f->fd_) : folder_path + "/" + f->temp_;
  return f;
}

PendingFile::~PendingFile() {
  abandon();
}

bool PendingFile::fail(int err, std::string* error) const {
  *error = "cannot write " + shown_ + ": " + std::strerror(err);
  return false;
}

// Links the unnamed file to its name: straight to it when the name is free, else to a temporary
// name renamed over it. Every signal is held off in between, and the temporary name is on record
// for a handler in another thread. Sets *err and returns false on failure.
bool PendingFile::name_unnamed(int* err) {
  SignalsHeld held;
  auto link_as = [this](const char* to) {
    const std::string from = proc_path(fd_);
    if (linkat(AT_FDCWD, from.c_str(), folder_, to, AT_SYMLINK_FOLLOW) == 0) return 0;
    const int e = errno;
    if (e != ENOENT) return e;
    // /proc went away meanwhile: the privileged way, where it is allowed.
    return linkat(fd_, "", folder_, to, AT_EMPTY_PATH) == 0 ? 0 : e;
  };
  *err = link_as(name_.c_str());
  if (*err != EEXIST) return *err == 0;

  const int entry = reserve_entry();
  *err = EEXIST;
  std::string temp;
  for (int attempt = 0; attempt < 100 && *err == EEXIST; ++attempt) {
    temp = temporary_name();
    *err = link_as(temp.c_str());
  }
  if (*err != 0) {
    release_entry(entry);
    return false;
  }
  if (entry >= 0) record_name(entry, folder_, temp);
  if (renameat(folder_, temp.c_str(), folder_, name_.c_str()) != 0) {
    *err = errno;
    unlinkat(folder_, temp.c_str(), 0);
  }
  release_entry(entry);
  return *err == 0;
}

bool PendingFile::folder_moved() const {
  struct stat opened {
  }, now{};
  return !folder_path_.empty() && (fstat(folder_, &opened) != 0 || stat(folder_path_.c_str(), &now) != 0 ||
                                   opened.st_dev != now.st_dev || opened.st_ino != now.st_ino);
}

bool PendingFile::commit(std::string* error) {
  if (fd_ < 0) return fail(EBADF, error);
  if (folder_moved()) {
    abandon();
    *error = "cannot write " + shown_ + ": its folder " + folder_path_ +
             " was moved or removed while it was written";
    return false;
  }
  keep_attributes_of(folder_, name_, fd_);
  int err = fsync(fd_) == 0 ? 0 : errno;
  if (err == 0 && unnamed_) {
    name_unnamed(&err);
  } else if (err == 0) {
    SignalsHeld held;
    g_entries[slot_].state.store(Entry::kBusy);
    if (renameat(folder_, temp_.c_str(), folder_, name_.c_str()) != 0) {
      err = errno;
      unlinkat(folder_, temp_.c_str(), 0);
    }
    release_entry(slot_);
    slot_ = -1;
  }
  if (err != 0) {
    abandon();
    return fail(err, error);
  }
  // Named now: a failed close or folder flush is reported, but the new file stays.
  if (close(fd_) != 0 && errno != EINTR) err = errno;
  fd_ = -1;
  if (err == 0 && folder_readable_ && fsync(folder_) != 0 && errno != EINVAL) err = errno;
  close_all();
  return err == 0 || fail(err, error);
}

void PendingFile::abandon() {
  if (slot_ >= 0) {
    SignalsHeld held;
    g_entries[slot_].state.store(Entry::kBusy);
    unlinkat(folder_, temp_.c_str(), 0);
    release_entry(slot_);
    slot_ = -1;
  }
  close_all();
}

void PendingFile::close_all() {
  if (fd_ >= 0) close(fd_);
  if (folder_ >= 0) close(folder_);
  fd_ = folder_ = -1;
}

}  // namespace flagshow
