// Window backend: the show in a real SDL2 window.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace flagshow {

class WindowBackend : public Backend {
 public:
  WindowBackend();
  ~WindowBackend() override;

  bool open() override;
  void frame(const BlockingCall& call, const Surface& s) override;
  void pause(std::chrono::nanoseconds d) override;
  bool key_waiting() override;
  int take_key() override;

  // The show has returned: shut the window down.
  void finish();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace flagshow
