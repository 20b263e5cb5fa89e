// flagshow-cards [--docs] OUTDIR: plays the show headless in virtual time and writes every card as
// a PNG.
//
// The dedication key is pressed as soon as the key wait begins, one full pass of the flags runs
// with no key, and a key is waiting at the first poll of the second pass, so the closing card
// follows. Files: dedication.png, title.png, flag-NN-SLUG.png and caption-NN-SLUG.png for the 38
// entries, closing.png. With --docs it writes only the README's pictures: a few of those cards
// and flags.png, a contact sheet of the 38 flags.
//
// Writing. OUTDIR and its parents are created when missing. Each card is written to a new hidden
// file in OUTDIR (created exclusively, so never through a link and never a FIFO), flushed to disk
// and renamed over its name: a link at a card's name is replaced, not followed, and a card is
// either its old or its new self, never half-written. On a failure, SIGINT, SIGTERM or SIGHUP
// the file being written is removed. Every failure names the file and the reason and exits 1;
// SIGPIPE is ignored so that an unwritable message never turns the status into a signal death.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/text.h"
#include "show/show.h"

namespace {

using flagshow::Blocking;
using flagshow::BlockingCall;
using flagshow::Rgb8;
using flagshow::Surface;

constexpr const char* kUsage =
    "Usage: flagshow-cards [--docs] OUTDIR\n"
    "Plays the flag show without a window and writes every card as a 640 x 480 PNG in OUTDIR\n"
    "(created when missing): dedication.png, title.png, flag-NN-NAME.png and caption-NN-NAME.png\n"
    "for the 38 flags, and closing.png. Existing cards are replaced.\n"
    "\n"
    "  --docs     write only the pictures for the documentation: a few cards and flags.png,\n"
    "             a contact sheet of all 38 flags\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// --- The temporary file being written, for the signal handler ---------------------------------

int g_folder = -1;
char g_temp[64];
volatile std::sig_atomic_t g_temp_live = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temp_and_die(int sig) {
  if (g_temp_live) unlinkat(g_folder, g_temp, 0);
  // SA_RESETHAND restored the default action: the signal ends the program once we return.
  raise(sig);
}

void install_signal_handlers() {
  std::signal(SIGPIPE, SIG_IGN);
  for (int sig : kSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // ignored when we started: stays ignored
    struct sigaction sa {};
    sa.sa_handler = remove_temp_and_die;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) sigaddset(&sa.sa_mask, s);
    sigaction(sig, &sa, nullptr);
  }
}

// Blocks the handled signals for its lifetime, so a temporary file and its record change together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// --- The output folder ------------------------------------------------------------------------

std::string errno_text(int e = errno) {
  return std::strerror(e);
}

// Creates `path` and its missing parents, like mkdir -p.
bool make_folders(const std::string& path, std::string* error) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = "cannot create " + part + ": " + errno_text();
      return false;
    }
  }
  return true;
}

class Folder {
 public:
  ~Folder() {
    if (fd_ >= 0) close(fd_);
  }

  bool open(const std::string& path, std::string* error) {
    path_ = path;
    if (!make_folders(path, error)) return false;
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      *error = path + ": " + errno_text();
      return false;
    }
    g_folder = fd_;
    return true;
  }

  std::string path_of(const std::string& name) const { return path_ + "/" + name; }

  // Writes `name` through `fill` into a fresh temporary file, then renames it over `name`.
  bool replace(const std::string& name, const std::function<bool(std::FILE*, std::string*)>& fill,
               std::string* error) {
    std::string why;
    if (!write_temp(name, fill, &why) || !rename_temp(name, &why)) {
      *error = "cannot write " + path_of(name) + ": " + why;
      return false;
    }
    return true;
  }

 private:
  bool write_temp(const std::string& name, const std::function<bool(std::FILE*, std::string*)>& fill,
                  std::string* why) {
    int fd = -1;
    {
      SignalsHeld held;
      for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        unsigned char r[6] = {};
        if (getrandom(r, sizeof r, 0) != sizeof r) r[0] = static_cast<unsigned char>(attempt);
        std::string temp = "." + name + ".";
        for (unsigned char c : r) temp += "abcdefghijklmnopqrstuvwxyz0123456789"[c % 36];
        if (temp.size() >= sizeof g_temp) temp = ".card." + temp.substr(temp.size() - 6);
        fd = openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
          std::memcpy(g_temp, temp.c_str(), temp.size() + 1);
          g_temp_live = 1;
        } else if (errno != EEXIST) {
          break;
        }
      }
      if (fd < 0) {
        *why = errno_text();
        return false;
      }
    }
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
      *why = errno_text();
      close(fd);
      return drop_temp();
    }
    bool ok = fill(f, why);
    if (ok && fsync(fileno(f)) != 0) {
      *why = errno_text();
      ok = false;
    }
    if (std::fclose(f) != 0 && ok) {
      *why = errno_text();
      ok = false;
    }
    return ok || drop_temp();
  }

  bool rename_temp(const std::string& name, std::string* why) {
    SignalsHeld held;
    if (renameat(fd_, g_temp, fd_, name.c_str()) != 0) {
      *why = errno_text();
      return drop_temp();
    }
    g_temp_live = 0;
    return true;
  }

  // Removes the temporary file; returns false, for the failure that called it.
  bool drop_temp() {
    SignalsHeld held;
    unlinkat(fd_, g_temp, 0);
    g_temp_live = 0;
    return false;
  }

  std::string path_;
  int fd_ = -1;
};

// --- The cards --------------------------------------------------------------------------------

// Lower case, each run of characters other than a-z and 0-9 turned into one '-', none at the ends.
std::string slug(const char* caption) {
  std::string out;
  bool gap = false;
  for (const char* p = caption; *p; ++p) {
    char c = *p;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (gap && !out.empty()) out += '-';
      out += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return out;
}

// The contact sheet: the 38 flags at a quarter of their size (each pixel the mean of a 4 x 4
// block), six to a row, each over its number and caption in the built-in font.
class ContactSheet {
 public:
  static constexpr int kCols = 6, kThumbW = flagshow::kWidth / 4, kThumbH = flagshow::kHeight / 4;
  static constexpr int kGap = 8, kLabel = 14, kRows = (38 + kCols - 1) / kCols;
  static constexpr int kW = kGap + kCols * (kThumbW + kGap), kH = kGap + kRows * (kThumbH + kLabel + kGap);

  ContactSheet() : rgb_(3 * std::size_t{kW} * kH, 0) {
    for (std::size_t i = 0; i < rgb_.size(); i += 3) set(i, {40, 40, 40});
  }

  void add(int entry, const Surface& s, const char* caption) {
    const int left = kGap + (entry % kCols) * (kThumbW + kGap);
    const int top = kGap + (entry / kCols) * (kThumbH + kLabel + kGap);
    const std::vector<Rgb8> thumb = flagshow::box_filter(s, kThumbW, kThumbH);
    for (int ty = 0; ty < kThumbH; ++ty)
      for (int tx = 0; tx < kThumbW; ++tx) set(at(left + tx, top + ty), thumb[ty * kThumbW + tx]);
    // The label, drawn in the built-in font on a scratch surface and copied over.
    char label[64];
    std::snprintf(label, sizeof label, "%02d %s", entry + 1, caption);
    Surface scratch;
    scratch.state().font = 0;
    scratch.state().char_size = 1;
    scratch.state().colour = 15;
    fonts_.draw_text(scratch, 0, 0, label);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < kThumbW; ++x)
        if (scratch.pixel(x, y)) set(at(left + x, top + kThumbH + 4 + y), {230, 230, 230});
  }

  bool write(std::FILE* f, std::string* error) const {
    return flagshow::write_png_rgb(f, kW, kH, rgb_.data(), error);
  }

 private:
  static std::size_t at(int x, int y) { return 3 * (std::size_t{static_cast<unsigned>(y)} * kW + x); }
  void set(std::size_t i, Rgb8 c) {
    rgb_[i] = c.r;
    rgb_[i + 1] = c.g;
    rgb_[i + 2] = c.b;
  }

  std::vector<std::uint8_t> rgb_;
  flagshow::Fonts fonts_{""};  // the built-in font needs no files
};

// The cards the documentation shows.
bool in_docs(const std::string& name) {
  for (const char* n : {"dedication.png", "title.png", "flag-01-india.png", "flag-05-usa.png",
                        "flag-10-israel.png", "flag-26-u-k.png", "caption-01-india.png", "closing.png"})
    if (name == n) return true;
  return false;
}

struct CardWriter {
  enum class Phase { Dedication, Title, Pass, Closing, Done };

  CardWriter(Folder& f, flagshow::HeadlessBackend& b) : folder(f), backend(b) {}

  Folder& folder;
  flagshow::HeadlessBackend& backend;
  bool docs = false;
  Phase phase = Phase::Dedication;
  int entry = 0;              // table entry whose pauses come next
  bool painter_pause = true;  // the next sleep follows a painter (else a caption card)
  int polls = 0;
  int written = 0;
  std::string error;  // set when a write failed; the run then stops
  ContactSheet* sheet = nullptr;

  void write(const std::string& name, const Surface& s) {
    if (docs && !in_docs(name)) return;
    if (!folder.replace(
            name, [&s](std::FILE* f, std::string* why) { return flagshow::write_png(f, s, why); }, &error))
      throw flagshow::ShowStopped{};
    ++written;
  }

  std::string numbered(const char* kind) const {
    char nn[16];
    std::snprintf(nn, sizeof nn, "%02d", entry + 1);
    return std::string(kind) + "-" + nn + "-" + slug(flagshow::show_table[entry].caption) + ".png";
  }

  void operator()(const BlockingCall& call, const Surface& s) {
    switch (call.kind) {
      case Blocking::GetCh:
        if (phase == Phase::Dedication) {
          write("dedication.png", s);
          backend.press(13);
          phase = Phase::Title;
        }
        break;
      case Blocking::KbHit:
        if (++polls == static_cast<int>(flagshow::show_table.size()) + 1) {
          backend.press(13);
          phase = Phase::Closing;
        }
        break;
      case Blocking::Sleep:
        if (phase == Phase::Title) {
          write("title.png", s);
          phase = Phase::Pass;
        } else if (phase == Phase::Pass) {
          write(numbered(painter_pause ? "flag" : "caption"), s);
          if (painter_pause && sheet) sheet->add(entry, s, flagshow::show_table[entry].caption);
          if (!painter_pause) ++entry;
          painter_pause = !painter_pause;
          if (entry == static_cast<int>(flagshow::show_table.size())) phase = Phase::Done;
        } else if (phase == Phase::Closing) {
          write("closing.png", s);
          phase = Phase::Done;
        }
        break;
      case Blocking::Delay:
        break;
    }
  }
};

int usage_error(const std::string& what) {
  std::fprintf(stderr, "flagshow-cards: %s\nTry 'flagshow-cards --help' for more information.\n",
               what.c_str());
  return 2;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "flagshow-cards: %s\n", what.c_str());
  return 1;
}

// Flushes and closes stdout, so that a failed write of what it holds is seen.
bool close_stdout() {
  const bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
  return std::fclose(stdout) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  install_signal_handlers();
  bool docs = false;
  std::vector<std::string> operands;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--help" || a == "-h")) {
      std::fputs(kUsage, stdout);
      return close_stdout() ? 0 : fail("cannot write to standard output: " + errno_text());
    } else if (options && a == "--version") {
      std::printf("flagshow-cards %s\n", FLAGSHOW_VERSION);
      return close_stdout() ? 0 : fail("cannot write to standard output: " + errno_text());
    } else if (options && a == "--docs") {
      docs = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option '" + a + "'");
    } else {
      operands.push_back(a);
    }
  }
  if (operands.empty()) return usage_error("missing output folder");
  if (operands.size() > 1) return usage_error("more than one output folder: '" + operands[1] + "'");
  std::string dir = operands[0];
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();

  Folder folder;
  std::string error;
  if (!folder.open(dir, &error)) return fail(error);

  flagshow::HeadlessBackend backend;
  std::unique_ptr<ContactSheet> sheet;
  if (docs) sheet = std::make_unique<ContactSheet>();
  CardWriter writer{folder, backend};
  writer.docs = docs;
  writer.sheet = sheet.get();
  backend.set_hook([&writer](const BlockingCall& c, const Surface& s) { writer(c, s); });
  flagshow::run_headless(backend, flagshow::main);
  if (!writer.error.empty()) return fail(writer.error);
  if (docs) {
    if (!folder.replace(
            "flags.png", [&](std::FILE* f, std::string* why) { return sheet->write(f, why); }, &error))
      return fail(error);
    ++writer.written;
  }
  const int expected = docs ? 9 : 79;
  if (writer.written != expected)
    return fail("the show ended after " + std::to_string(writer.written) + " of " + std::to_string(expected) +
                " cards");
  std::printf("flagshow-cards: wrote %d %s to %s\n", writer.written, docs ? "pictures" : "cards",
              dir.c_str());
  if (!close_stdout()) return fail("cannot write to standard output: " + errno_text());
  return 0;
}
