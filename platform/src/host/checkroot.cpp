// The check of a host root: every store read the way its calls read it.
#include <algorithm>

#include "../net/stores.h"
#include "../registry/hive.h"
#include "../spooler/store.h"
#include "../usb/store.h"
#include "machine_store.h"
#include "platform/host.h"
#include "rootstate.h"

namespace kq::host {
namespace {

// Adds one entry for a store whose file exists, whatever the inspection found, and none for a
// missing file. The path reported is relative to the root and names the journal when the damage
// lies there.
template <class J>
void Check(const std::filesystem::path& root, const std::filesystem::path& relative, kq::rootstate::ShapeCheck<J> check,
           std::vector<StoreFileCheck>& out) {
  bool exists = false;
  const auto loaded = kq::rootstate::Inspect<J>(root / relative, check, &exists);
  if (!exists) return;  // an empty store
  out.push_back({loaded.damageInJournal ? kq::rootstate::JournalOf(relative) : relative, loaded.damage});
}

}  // namespace

std::vector<StoreFileCheck> CheckRoot(const std::filesystem::path& root) {
  std::vector<StoreFileCheck> out;
  Check<nlohmann::json>(root, "spooler/spooler.json", &kq::spooler::detail::CheckState, out);
  Check<nlohmann::json>(root, "usb/usb.json", &kq::usb::detail::CheckState, out);
  Check<nlohmann::json>(root, "net/hosts.json", &kq::net::detail::CheckHostTable, out);
  Check<nlohmann::json>(root, "net/icmp.json", &kq::net::detail::CheckEchoScript, out);
  std::vector<std::filesystem::path> hives;
  std::error_code ec;
  // With the error code, a root that has no registry directory gives an empty loop instead of an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator(root / "registry", ec))
    if (e.path().extension() == ".json") hives.push_back(std::filesystem::path("registry") / e.path().filename());
  // Directory order is unspecified, so sorting keeps the report in the same order from run to run.
  std::sort(hives.begin(), hives.end());
  // Hives are read as IndexedJson, the document type CheckHive takes, unlike the other stores.
  for (const auto& hive : hives) Check<kq::rootstate::IndexedJson>(root, hive, &kq::registry::detail::CheckHive, out);
  Check<nlohmann::json>(root, "machine.json", &detail::CheckMachine, out);
  return out;
}

}  // namespace kq::host
