// SPDX-License-Identifier: GPL-2.0-or-later
// A test shim for flagshow-cards and flagshow-record, loaded with LD_PRELOAD. Each behaviour is
// off unless its variable is set. Output files have no name while they are written, so they are
// picked by number: the Nth stream opened with fdopen (the cards in the order they are written).
//   SHIM_FONTS=DIR         files under /usr/share/hershey-fonts/ are looked up in DIR instead
//   SHIM_EIO_AT_CLOSE=N    fclose of stream N closes it, then fails with EIO
//   SHIM_ENOSPC=N          fwrite to stream N fails with ENOSPC
//   SHIM_STALL=N           the first fwrite to stream N first creates the file SHIM_STALL_MARK
//                          and sleeps 3 seconds (a signal to the program lands mid-write)
//   SHIM_NO_TMPFILE=1      the file system has no unnamed files: O_TMPFILE fails with EOPNOTSUPP
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char kFontDir[] = "/usr/share/hershey-fonts/";

static const char* redirect(const char* path, char* buf, size_t size) {
  const char* dir = getenv("SHIM_FONTS");
  if (!dir || !path || strncmp(path, kFontDir, sizeof kFontDir - 1) != 0) return path;
  snprintf(buf, size, "%s/%s", dir, path + sizeof kFontDir - 1);
  return buf;
}

// Stream numbers as counted by fdopen, and the streams picked by the variables.
static int g_streams = 0;
static FILE* g_enospc = NULL;
static FILE* g_eio = NULL;
static FILE* g_stall = NULL;

static int picked(const char* var, int n) {
  const char* v = getenv(var);
  return v && atoi(v) == n;
}

// The next definition of `name`: the C library's.
#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int stat(const char* path, struct stat* st) {
  char buf[4096];
  return NEXT(stat)(redirect(path, buf, sizeof buf), st);
}

static int no_tmpfile(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE || !getenv("SHIM_NO_TMPFILE")) return 0;
  errno = EOPNOTSUPP;
  return 1;
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  if (no_tmpfile(flags)) return -1;
  char buf[4096];
  return NEXT(open)(redirect(path, buf, sizeof buf), flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  if (no_tmpfile(flags)) return -1;
  return NEXT(openat)(dir, path, flags, mode);
}

FILE* fdopen(int fd, const char* mode) {
  FILE* f = NEXT(fdopen)(fd, mode);
  if (!f) return f;
  ++g_streams;
  if (picked("SHIM_ENOSPC", g_streams)) g_enospc = f;
  if (picked("SHIM_EIO_AT_CLOSE", g_streams)) g_eio = f;
  if (picked("SHIM_STALL", g_streams)) g_stall = f;
  return f;
}

FILE* fopen(const char* path, const char* mode) {
  char buf[4096];
  return NEXT(fopen)(redirect(path, buf, sizeof buf), mode);
}

size_t fwrite(const void* p, size_t size, size_t n, FILE* f) {
  if (f == g_stall) {
    g_stall = NULL;
    const char* mark = getenv("SHIM_STALL_MARK");
    if (mark) close(NEXT(open)(mark, O_WRONLY | O_CREAT, 0666));
    struct timespec t = {3, 0};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }
  if (f == g_enospc) {
    errno = ENOSPC;
    return 0;
  }
  return NEXT(fwrite)(p, size, n, f);
}

int fclose(FILE* f) {
  const int fail = f == g_eio;
  if (f == g_enospc) g_enospc = NULL;
  if (fail) g_eio = NULL;
  const int r = NEXT(fclose)(f);
  if (fail) {
    errno = EIO;
    return EOF;
  }
  return r;
}
