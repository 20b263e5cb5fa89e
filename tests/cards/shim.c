// A test shim for flagshow-cards, loaded with LD_PRELOAD. Each behaviour is off unless its
// variable is set:
//   SHIM_FONTS=DIR         files under /usr/share/hershey-fonts/ are looked up in DIR instead
//   SHIM_EIO_AT_CLOSE=STR  fclose of a file whose path contains STR closes it, then fails with EIO
//   SHIM_ENOSPC=STR        fwrite to a file whose path contains STR fails with ENOSPC
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kFontDir[] = "/usr/share/hershey-fonts/";

static const char* redirect(const char* path, char* buf, size_t size) {
  const char* dir = getenv("SHIM_FONTS");
  if (!dir || !path || strncmp(path, kFontDir, sizeof kFontDir - 1) != 0) return path;
  snprintf(buf, size, "%s/%s", dir, path + sizeof kFontDir - 1);
  return buf;
}

// Whether the file open on fd has a path containing the value of variable `var`.
static int targeted(int fd, const char* var) {
  const char* want = getenv(var);
  if (!want || fd < 0) return 0;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return 0;
  path[n] = 0;
  return strstr(path, want) != NULL;
}

// The next definition of `name`: the C library's.
#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int stat(const char* path, struct stat* st) {
  char buf[4096];
  return NEXT(stat)(redirect(path, buf, sizeof buf), st);
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  char buf[4096];
  return NEXT(open)(redirect(path, buf, sizeof buf), flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
  char buf[4096];
  return NEXT(fopen)(redirect(path, buf, sizeof buf), mode);
}

size_t fwrite(const void* p, size_t size, size_t n, FILE* f) {
  if (targeted(fileno(f), "SHIM_ENOSPC")) {
    errno = ENOSPC;
    return 0;
  }
  return NEXT(fwrite)(p, size, n, f);
}

int fclose(FILE* f) {
  const int fail = targeted(fileno(f), "SHIM_EIO_AT_CLOSE");
  const int r = NEXT(fclose)(f);
  if (fail) {
    errno = EIO;
    return EOF;
  }
  return r;
}
