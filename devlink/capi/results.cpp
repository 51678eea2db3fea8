#include <cstdlib>
#include <cstring>

#include "capi/guard.h"

namespace KqBidi::capi {

char* CopyText(std::string_view text) {
  auto* p = static_cast<char*>(std::malloc(text.size() + 1));
  if (p == nullptr) throw std::bad_alloc();
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  return p;
}

char* JsonText(const nlohmann::json& document) {
  // dump(): no indent, ensure_ascii off, strict UTF-8 (invalid text throws a type error).
  return CopyText(document.dump());
}

kqbidi_bytes CopyBytes(const std::uint8_t* data, std::size_t size) {
  // A success always hands out a buffer, also for zero bytes.
  auto* p = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (p == nullptr) throw std::bad_alloc();
  if (size != 0) std::memcpy(p, data, size);
  return kqbidi_bytes{size, p};
}

}  // namespace KqBidi::capi
