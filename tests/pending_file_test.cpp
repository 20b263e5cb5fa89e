// SPDX-License-Identifier: GPL-2.0-or-later
// The tools' output files: what the folder holds while a file is written, after it is committed
// or abandoned, and after the program is ended by a signal mid-write; with unnamed files and with
// the named temporary file used where the file system has none.
#include "tools/output/pending_file.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// While set, the file system "has no unnamed files": openat with O_TMPFILE fails as on one.
bool g_no_tmpfile = false;

}  // namespace

// The test program's own openat comes before the C library's, also for the module under test.
extern "C" int openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (g_no_tmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  using Openat = int (*)(int, const char*, int, ...);
  static const auto next = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
  return next(dirfd, path, flags, mode);
}

namespace flagshow {
namespace {

class PendingFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    g_no_tmpfile = GetParam();
    char tmpl[] = "/tmp/flagshow-pending-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    g_no_tmpfile = false;
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void put(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every name in the folder.
  std::set<std::string> names() const {
    std::set<std::string> out;
    DIR* d = opendir(dir_.c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    closedir(d);
    return out;
  }
  static void write_all(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  std::string dir_;
};

TEST_P(PendingFileTest, NamedOnlyWhenCommitted) {
  put("card.png", "old");
  std::string error;
  auto f = PendingFile::create(path("card.png"), &error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->unnamed(), !GetParam());
  write_all(f->fd(), "new card");
  char back[3];  // readable too: an encoder may read back what it wrote
  ASSERT_EQ(pread(f->fd(), back, sizeof back, 0), 3);
  EXPECT_EQ(std::string(back, 3), "new");
  if (f->unnamed()) {
    EXPECT_EQ(names(), std::set<std::string>{"card.png"});
  }
  EXPECT_EQ(read("card.png"), "old");
  ASSERT_TRUE(f->commit(&error)) << error;
  EXPECT_EQ(names(), std::set<std::string>{"card.png"});
  EXPECT_EQ(read("card.png"), "new card");
  // The mode a new file gets.
  struct stat st {};
  ASSERT_EQ(stat(path("card.png").c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_P(PendingFileTest, AbandonedLeavesTheFolderAsItWas) {
  put("card.png", "old");
  std::string error;
  {
    auto f = PendingFile::create(path("card.png"), &error);
    ASSERT_TRUE(f) << error;
    write_all(f->fd(), "half a ca");
  }
  auto g = PendingFile::create(path("new.png"), &error);
  ASSERT_TRUE(g) << error;
  g->abandon();
  EXPECT_FALSE(g->commit(&error));
  EXPECT_EQ(names(), std::set<std::string>{"card.png"});
  EXPECT_EQ(read("card.png"), "old");
}

TEST_P(PendingFileTest, ReplacesLinksAndFifosWithoutFollowing) {
  put("victim", "precious");
  ASSERT_EQ(symlink("victim", path("link.png").c_str()), 0);
  ASSERT_EQ(symlink("nowhere/x", path("dangling.png").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo.png").c_str(), 0666), 0);
  const int folder = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  for (const char* name : {"link.png", "dangling.png", "fifo.png"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto f = PendingFile::create_in(folder, name, name, &error);
    ASSERT_TRUE(f) << error;
    write_all(f->fd(), name);
    ASSERT_TRUE(f->commit(&error)) << error;
    struct stat st {};
    ASSERT_EQ(lstat(path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read(name), name);
  }
  close(folder);
  EXPECT_EQ(read("victim"), "precious");
  EXPECT_EQ(names(), (std::set<std::string>{"victim", "link.png", "dangling.png", "fifo.png"}));
}

TEST_P(PendingFileTest, Refusals) {
  ASSERT_EQ(mkdir(path("folder.png").c_str(), 0777), 0);
  put("plain", "x");
  const std::string longest(255, 'n'), too_long(256, 'n');
  struct Case {
    std::string path, error;
  } cases[] = {
      {path("folder.png"), "cannot write " + path("folder.png") + ": Is a directory"},
      {path("missing/x.png"), "cannot write " + path("missing/x.png") + ": No such file or directory"},
      {path("plain/x.png"), "cannot write " + path("plain/x.png") + ": Not a directory"},
      {dir_ + "/", "cannot write " + dir_ + "/: Is a directory"},
      {path(too_long), "cannot write " + path(too_long) + ": File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    auto f = PendingFile::create(c.path, &error);
    if (f) {
      EXPECT_FALSE(f->commit(&error));
    }
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(names(), (std::set<std::string>{"folder.png", "plain"}));
  // The longest name the file system takes works: the temporary name does not grow with it.
  std::string error;
  auto f = PendingFile::create(path(longest), &error);
  ASSERT_TRUE(f) << error;
  write_all(f->fd(), "long");
  ASSERT_TRUE(f->commit(&error)) << error;
  EXPECT_EQ(read(longest), "long");
}

// The folder moved away, or removed, while the file was written: the commit fails with the
// reason, and the file is named nowhere (neither in the moved folder nor in one put at the path).
TEST_P(PendingFileTest, AFolderMovedOrRemovedMeanwhileIsRefused) {
  for (const char* change : {"moved", "moved, another in its place", "removed"}) {
    SCOPED_TRACE(change);
    ASSERT_EQ(mkdir(path("van").c_str(), 0777), 0);
    std::string error;
    auto f = PendingFile::create(path("van/v.mkv"), &error);
    ASSERT_TRUE(f) << error;
    write_all(f->fd(), "video");
    const std::string how = change;
    if (how == "removed" && !f->unnamed()) continue;  // (a named temporary file keeps it from rmdir)
    if (how == "removed") {
      ASSERT_EQ(rmdir(path("van").c_str()), 0);
    } else {
      ASSERT_EQ(rename(path("van").c_str(), path("moved").c_str()), 0);
    }
    if (how == "moved, another in its place") {
      ASSERT_EQ(mkdir(path("van").c_str(), 0777), 0);
    }
    EXPECT_FALSE(f->commit(&error));
    EXPECT_EQ(error, "cannot write " + path("van/v.mkv") + ": its folder " + path("van") +
                         " was moved or removed while it was written");
    EXPECT_FALSE(std::ifstream(path("moved/v.mkv")));
    EXPECT_FALSE(std::ifstream(path("van/v.mkv")));
    if (how != "removed") {
      DIR* d = opendir(path("moved").c_str());
      int entries = 0;
      while (readdir(d)) ++entries;
      closedir(d);
      EXPECT_EQ(entries, 2) << "the moved folder holds more than . and ..";
    }
    std::system(("rm -rf '" + path("van") + "' '" + path("moved") + "'").c_str());
  }
}

// A replaced file's mode, owner and group stay, as far as the writer may set them: root keeps
// another user's; a writer who may not drops the set-ID bits and any group permission beyond
// what everyone had, since the file is now in the writer's group.
TEST_P(PendingFileTest, KeepsTheModeAndOwnerOfTheFileItReplaces) {
  const uid_t nobody = 65534;
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool as_nobody;
    uid_t want_uid;
    gid_t want_gid;
    mode_t want_mode;
  } cases[] = {
      {"mine.png", getuid(), getgid(), 0640, false, getuid(), getgid(), 0640},
      {"theirs.mkv", nobody, nobody, 0600, false, nobody, nobody, 0600},
      {"setid.png", nobody, nobody, 06750, false, nobody, nobody, 06750},
      {"roots.png", 0, 0, 06764, true, nobody, nobody, 0744},
  };
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.name, "old");
    ASSERT_EQ(chown(path(c.name).c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(path(c.name).c_str(), c.mode), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (c.as_nobody && (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
                          setresuid(nobody, nobody, nobody) != 0 || prctl(PR_SET_DUMPABLE, 1) != 0))
        _exit(2);
      std::string error;
      auto f = PendingFile::create(path(c.name), &error);
      if (!f || ::write(f->fd(), "new", 3) != 3) _exit(3);
      _exit(f->commit(&error) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st {};
    ASSERT_EQ(lstat(path(c.name).c_str(), &st), 0);
    EXPECT_EQ(read(c.name), "new");
    EXPECT_EQ(st.st_uid, c.want_uid);
    EXPECT_EQ(st.st_gid, c.want_gid);
    EXPECT_EQ(st.st_mode & 07777, c.want_mode);
  }
}

// A file of mode 600 rewritten: while the new one is written, nobody else can open it either.
TEST_P(PendingFileTest, APrivateFileStaysPrivateWhileWritten) {
  put("clip.mp4", "old");
  ASSERT_EQ(chmod(path("clip.mp4").c_str(), 0600), 0);
  std::string error;
  auto f = PendingFile::create(path("clip.mp4"), &error);
  ASSERT_TRUE(f) << error;
  for (const std::string& name : names()) {
    if (name == "clip.mp4") continue;
    struct stat st {};
    ASSERT_EQ(lstat(path(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  EXPECT_EQ(names().size(), f->unnamed() ? 1u : 2u);
  ASSERT_TRUE(f->commit(&error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(path("clip.mp4").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Also for a library that opens the file by a path of its own.
TEST_P(PendingFileTest, TempPathOpensTheSameFile) {
  std::string error;
  auto f = PendingFile::create(path("clip.mkv"), &error);
  ASSERT_TRUE(f) << error;
  std::ofstream(f->temp_path(), std::ios::binary) << "through the path";
  ASSERT_TRUE(f->commit(&error)) << error;
  EXPECT_EQ(read("clip.mkv"), "through the path");
  EXPECT_EQ(names(), std::set<std::string>{"clip.mkv"});
}

// A child process writes a file over an existing one and is ended by a signal mid-write: it dies
// of that signal, and the folder holds the old file alone.
TEST_P(PendingFileTest, SignalsMidWriteLeaveOnlyTheOldFile) {
  struct Case {
    int sig;
    bool ignored_at_start;
  } cases[] = {{SIGQUIT, false}, {SIGUSR1, false},   {SIGUSR2, false}, {SIGALRM, false}, {SIGXCPU, false},
               {SIGXFSZ, false}, {SIGVTALRM, false}, {SIGPROF, false}, {SIGPIPE, false}, {SIGINT, false},
               {SIGTERM, false}, {SIGHUP, false},    {SIGKILL, false}, {SIGUSR1, true}};
  put("card.png", "old");
  for (const Case& c : cases) {
    // Nothing can remove a named file after kill -9: only the unnamed one is left to no one.
    if (c.sig == SIGKILL && GetParam()) continue;
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.ignored_at_start ? ", ignored at start" : ""));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      if (c.ignored_at_start) signal(c.sig, SIG_IGN);
      std::string error;
      auto f = PendingFile::create(path("card.png"), &error);
      if (!f) _exit(3);
      if (::write(f->fd(), "half", 4) != 4 || ::write(ready[1], "x", 1) != 1) _exit(4);
      timespec t{2, 0};
      nanosleep(&t, nullptr);  // the signal comes here
      if (::write(f->fd(), " and the rest", 13) != 13 || !f->commit(&error)) _exit(5);
      _exit(0);
    }
    close(ready[1]);
    char x;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    close(ready[0]);
    kill(child, c.sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.ignored_at_start) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(read("card.png"), "half and the rest");
      put("card.png", "old");
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
      EXPECT_EQ(read("card.png"), "old");
    }
    EXPECT_EQ(names(), std::set<std::string>{"card.png"});
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PendingFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "NamedTemporary" : "Unnamed";
                         });

}  // namespace
}  // namespace flagshow
