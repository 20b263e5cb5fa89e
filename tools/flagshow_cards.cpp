// flagshow-cards OUTDIR: plays the show headless in virtual time and writes every card as a PNG.
//
// The dedication key is pressed as soon as the key wait begins, one full pass of the flags runs
// with no key, and a key is waiting at the first poll of the second pass, so the closing card
// follows. Files: dedication.png, title.png, flag-NN-SLUG.png and caption-NN-SLUG.png for the 38
// entries, closing.png.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/headless/headless.h"
#include "show/show.h"

namespace {

using flagshow::Blocking;
using flagshow::BlockingCall;
using flagshow::Surface;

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

struct CardWriter {
  enum class Phase { Dedication, Title, Pass, Closing, Done };

  std::string dir;
  flagshow::HeadlessBackend& backend;
  Phase phase = Phase::Dedication;
  int entry = 0;             // table entry whose pauses come next
  bool painter_pause = true; // the next sleep follows a painter (else a caption card)
  int polls = 0;
  int written = 0;

  void write(const std::string& name, const Surface& s) {
    std::string error;
    if (!flagshow::write_png(dir + "/" + name, s, &error)) {
      std::fprintf(stderr, "flagshow-cards: %s\n", error.c_str());
      std::exit(1);
    }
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flagshow-cards OUTDIR\n");
    return 2;
  }
  std::string dir = argv[1];
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "flagshow-cards: %s: not a directory\n", dir.c_str());
    return 1;
  }
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    std::fprintf(stderr, "flagshow-cards: %s: not writable\n", dir.c_str());
    return 1;
  }
  flagshow::HeadlessBackend backend;
  CardWriter writer{dir, backend};
  backend.set_hook([&writer](const BlockingCall& c, const Surface& s) { writer(c, s); });
  flagshow::run_headless(backend, flagshow::main);
  std::printf("flagshow-cards: wrote %d cards to %s\n", writer.written, dir.c_str());
  return writer.written == 79 ? 0 : 1;
}
