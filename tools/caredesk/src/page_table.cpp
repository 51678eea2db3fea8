#include "page_table.h"

#include <map>

namespace caredesk {
namespace {

// Built on first use, so that registrations from any file's static initialisation find it.
std::map<std::uint32_t, PageFactory>& Registry() {
  static std::map<std::uint32_t, PageFactory> registry;
  return registry;
}

}  // namespace

bool RegisterPage(std::uint32_t dialogId, PageFactory factory) {
  Registry()[dialogId] = factory;
  return true;
}

PageFactory FindPageFactory(std::uint32_t dialogId) {
  auto it = Registry().find(dialogId);
  return it == Registry().end() ? nullptr : it->second;
}

}  // namespace caredesk
