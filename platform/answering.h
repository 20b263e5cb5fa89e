// SPDX-License-Identifier: GPL-2.0-or-later
// SelfAnsweringPlatform: the pacer's platform for a show that nobody types into, a screensaver's
// (the X saver, the Windows one). No key ever comes: a key poll finds none, so the flags go round
// for ever, and a key wait answers itself with Enter once its picture is up (the pacer presents
// it before it waits). The backend still says how to present, as on SteadyPlatform.
#pragma once

#include "platform/steady.h"

namespace flagshow {

class SelfAnsweringPlatform : public SteadyPlatform {
 public:
  // The key wait's answer "arrives" at once, and counts from the refresh it arrived in.
  std::optional<Pacer::ns> wait_key() override {
    answered_ = true;
    return now();
  }
  void take_keys(Pacer::ns /*cutoff*/, KeyQueue& into) override {
    if (answered_) into.push('\r');
    answered_ = false;
  }

 private:
  bool answered_ = false;  // the show's thread's: a wait answered, its Enter not yet handed over
};

}  // namespace flagshow
