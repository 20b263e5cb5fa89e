// SPDX-License-Identifier: GPL-2.0-or-later
// Frames of the show at a constant rate, played in virtual time.
//
// Frame k of a video at `fps` frames per second stands for virtual time k / fps and shows the
// surface and the shown palette as they stood at the last blocking call at or before that time:
// between two blocking calls the screen holds what the first one published. Several calls at one
// instant (a key poll, then a card drawn and its pause) leave the last one's picture for that
// instant, and a wait for a key shows its picture until the key comes.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "platform/surface.h"

namespace flagshow::record {

using std::chrono::nanoseconds;

// What happens in a recording: key presses at virtual times, and where the video is cut.
struct Script {
  std::vector<nanoseconds> keys;
  std::optional<nanoseconds> until;
};

// A key 1 s after the prompt appears, and one in the middle of the pause after the last caption
// card of the first pass: the show stops after India's flag comes round again.
std::vector<nanoseconds> default_keys();

// How many frames at `fps` stand for instants before t: ceil(t * fps / 1 s).
long frames_before(nanoseconds t, int fps);

// How long the video of `script` lasts: until the show returns or until the cut, whichever comes
// first. Empty when the keys never end the show and there is no cut.
std::optional<nanoseconds> video_length(const Script& script);

// How many times a video sends again a picture that shows for `run` frames at `fps`, so that a
// seek to any of its frames finds that picture at or after the seek's instant: at its last frame,
// and every `fps` frames before that while still after its first (none for a single frame).
long resends(long run, int fps);

// What a video of `script` at `fps` holds, found by playing it once without pictures.
struct VideoPlan {
  std::optional<nanoseconds> length;  // as video_length gives it
  long frames = 0;                    // frames_before(length, fps)
  long pictures = 0;                  // runs of frames that may each show a picture of their own
  long resends = 0;                   // of those runs' pictures, as resends() counts them
};
VideoPlan plan_video(const Script& script, int fps);

// Takes the frames of a video in order.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // The next `count` frames (at least one) all show `s` as it stands now.
  virtual void frames(const Surface& s, long count) = 0;
};

// Plays the show with the script's keys and hands `sink` every frame of the first `length` of
// it at `fps`. Returns the number of frames handed on: frames_before(length, fps) when `length`
// is no more than video_length(script).
long play(const Script& script, int fps, nanoseconds length, FrameSink& sink);

}  // namespace flagshow::record
