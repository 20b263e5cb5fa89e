// Placeholder text: draws nothing until the fonts land.
#include "platform/text.h"

namespace flagshow {

struct Fonts::Impl {};

Fonts::Fonts(std::string folder) : folder_(std::move(folder)), impl_(std::make_unique<Impl>()) {}
Fonts::~Fonts() = default;
int Fonts::text_width(const DrawState& st, std::string_view text) {
  return static_cast<int>(text.size()) * 8 * st.char_size;
}
int Fonts::text_height(const DrawState& st, std::string_view) { return 8 * st.char_size; }
void Fonts::draw_text(Surface&, int, int, std::string_view) {}
bool Fonts::stroked_available(int) { return false; }

}  // namespace flagshow
