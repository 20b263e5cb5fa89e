// Placeholder window backend: reports no display until the SDL2 backend lands.
#include "platform/window/window.h"

#include <thread>

namespace flagshow {

struct WindowBackend::Impl {};

WindowBackend::WindowBackend() = default;
WindowBackend::~WindowBackend() = default;
bool WindowBackend::open() { return false; }
void WindowBackend::frame(const BlockingCall&, const Surface&) {}
void WindowBackend::pause(std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); }
bool WindowBackend::key_waiting() { return false; }
int WindowBackend::take_key() { return 0; }
void WindowBackend::finish() {}

}  // namespace flagshow
