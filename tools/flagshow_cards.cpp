// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow-cards [--docs] OUTDIR: plays the show headless in virtual time and writes every card as
// a PNG.
//
// The dedication key is pressed as soon as the key wait begins, one full pass of the flags runs
// with no key, and a key is waiting at the first poll of the second pass, so the closing card
// follows. Files: dedication.png, title.png, flag-NN-SLUG.png and caption-NN-SLUG.png for the 38
// entries, closing.png. With --docs it writes only the README's pictures: a few of those cards
// and flags.png, a contact sheet of the 38 flags.
//
// Writing. OUTDIR and its parents are created when missing. Each card is written as an unnamed
// file in OUTDIR, flushed to disk and only then given its name, replacing what had it (a link at
// a card's name is replaced, not followed): a card is either its old or its new self, and no
// ending, an error, a signal or kill -9 included, leaves a partial or temporary file
// (tools/output/pending_file.h). Every failure names the file and the reason and exits 1;
// SIGPIPE is ignored so that an unwritable message never turns the status into a signal death.
#include <fcntl.h>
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
#include "tools/cards/options.h"
#include "tools/output/pending_file.h"
#include "tools/output/png.h"

namespace {

using flagshow::Blocking;
using flagshow::BlockingCall;
using flagshow::Rgb8;
using flagshow::Surface;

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
    return true;
  }

  std::string path_of(const std::string& name) const { return path_ + "/" + name; }

  // Writes `name` through `fill`, then gives it its name over whatever had it.
  bool replace(const std::string& name, const std::function<bool(std::FILE*, std::string*)>& fill,
               std::string* error) {
    auto file = flagshow::PendingFile::create_in(fd_, name, path_of(name), error);
    if (!file) return false;
    const int fd = dup(file->fd());
    std::FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    std::string why;
    if (!f) {
      why = errno_text();
      if (fd >= 0) close(fd);
    } else {
      bool ok = fill(f, &why);
      if (ok && (std::fflush(f) != 0 || std::ferror(f))) {
        why = errno_text();
        ok = false;
      }
      if (std::fclose(f) != 0 && ok) {
        why = errno_text();
        ok = false;
      }
      if (ok) return file->commit(error);
    }
    *error = "cannot write " + path_of(name) + ": " + why;
    return false;  // the file is abandoned: `name` keeps what it had
  }

 private:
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
  std::signal(SIGPIPE, SIG_IGN);
  const flagshow::CardOptions o =
      flagshow::parse_card_options(std::vector<std::string>(argv + 1, argv + argc));
  if (o.exit) {
    std::fputs(o.err.c_str(), stderr);
    std::fputs(o.out.c_str(), stdout);
    if (!close_stdout()) return fail("cannot write to standard output: " + errno_text());
    return o.status;
  }
  const bool docs = o.docs;
  const std::string& dir = o.folder;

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
