// The window's ending signals: SIGINT, SIGTERM and SIGHUP end the program from a thread of
// their own, whatever the show and the display are doing.
#pragma once

namespace flagshow {

// Once per process, before any other thread exists: SIGPIPE is ignored (a write to a closed pipe
// or a lost display fails instead), and the ending signals are blocked, so that every later thread
// inherits the mask, and taken by a thread that ends the program with the signal.
void end_on_signals_in_a_thread();

}  // namespace flagshow
