// The backend contract as the core keeps it: each blocking call's start and length, pauses that
// count from the call's start, and the null backend.
#include <gtest/gtest.h>

#include <vector>

#include "platform/context.h"
#include "platform/graphics.h"
#include "platform/null.h"

namespace flagshow {
namespace {

using namespace std::chrono_literals;

// Checks how a blocking call's length, its end and the clock fit together. The first test builds
// calls directly at a made-up start of 5 s. The second plays a short show through a Context on a
// backend with slow frames, and the third does the same on the plain null backend. ScopedContext
// has to come before initgraph, because the drawing and waiting functions take no backend
// argument.
TEST(BlockingCalls, LengthIsKnownAsTheCallStartsExceptForAKeyWait) {
  struct Case {
    Blocking kind;
    long arg;
    std::optional<std::chrono::nanoseconds> length;
  };
  const Case cases[] = {
      {Blocking::Delay, 1, 1ms},          {Blocking::Delay, 100, 100ms}, {Blocking::Delay, 0, 0ns},
      {Blocking::Sleep, 2, 2s},           {Blocking::Sleep, 0, 0ns},     {Blocking::KbHit, 0, 0ns},
      {Blocking::GetCh, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const BlockingCall call = blocking_call(c.kind, c.arg, 5s);
    EXPECT_EQ(call.length, c.length) << static_cast<int>(c.kind) << " " << c.arg;
    // A known length gives an end of start plus length, so the 100 ms delay ends at 5.1 s; a key
    // wait has no end either.
    EXPECT_EQ(call.end(), c.length ? std::optional(5s + *c.length) : std::nullopt);
  }
}

// A backend whose frame() takes time: 3 ms of its clock per copy.
class SlowFrames : public NullBackend {
 public:
  ShowTime now() override { return clock; }
  // The call is recorded before the clock moves, and the 3 ms then count against the pause that
  // follows.
  void frame(const BlockingCall& call, const Surface&) override {
    calls.push_back(call);
    clock += 3ms;
  }
  void pause_until(ShowTime t) override {
    deadlines.push_back(t);
    // The larger value keeps the clock in place when the frame has already outlasted the deadline.
    clock = std::max(clock, t);
  }

  ShowTime clock{1s};
  std::vector<BlockingCall> calls;
  std::vector<ShowTime> deadlines;
};

TEST(BlockingCalls, APauseCountsFromItsStartSoTheFrameIsPartOfIt) {
  SlowFrames b;
  Context ctx(&b);
  ScopedContext scope(ctx);
  initgraph(nullptr, nullptr, " ");
  delay(10);
  sleep(2);
  EXPECT_EQ(kbhit(), 0);
  delay(1);  // shorter than the frame: over once the frame is

  ASSERT_EQ(b.calls.size(), 4u);
  EXPECT_EQ(b.calls[0].kind, Blocking::Delay);
  EXPECT_EQ(b.calls[0].start, 1s);
  EXPECT_EQ(b.calls[1].start, 1010ms);
  // The sleep starts at 1010 ms and its frame ends at 1013 ms, yet it still ends at 1010 + 2000 =
  // 3010 ms.
  EXPECT_EQ(b.calls[2].start, 3010ms);
  EXPECT_EQ(b.calls[2].kind, Blocking::KbHit);
  // kbhit has no length, so only its 3 ms frame moves the clock on from 3010 ms.
  EXPECT_EQ(b.calls[3].start, 3013ms);
  // Three deadlines for four calls: kbhit asks for no pause. The last delay's deadline, 3013 + 1 =
  // 3014 ms, has passed by the time its frame ends at 3016 ms.
  EXPECT_EQ(b.deadlines, (std::vector<ShowTime>{1010ms, 3010ms, 3014ms}));
  EXPECT_EQ(b.clock, 3016ms);
}

TEST(NullBackendTest, OpensNeverWaitsAndHasNoKeys) {
  NullBackend b;
  Context ctx(&b);
  ScopedContext scope(ctx);
  int driver = 0, mode = 0;
  initgraph(&driver, &mode, " ");
  // Both variables went in as 0; initgraph writes the detected driver and mode back through the
  // pointers.
  EXPECT_EQ(driver, 9);
  EXPECT_EQ(mode, 2);
  sleep(3);
  delay(10);
  EXPECT_EQ(b.now(), 3010ms) << "a pause moves its clock to the pause's end";
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(getch(), -1) << "no key code at all, rather than the first half of a two-code key";
  b.pause_until(1s);
  EXPECT_EQ(b.now(), 3010ms) << "the clock never goes back";
}

}  // namespace
}  // namespace flagshow
