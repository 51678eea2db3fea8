// The manifest a program carries in its resources, for the tests of what it asks of the system.
#pragma once

#include <string>

namespace kq::testkit {

// The calling program's manifest (resource 1 of type 24), as text; empty without one.
std::string OwnManifest();

// The value of an attribute of the first element of that name in the manifest ("" when the
// element or the attribute is missing), and the text inside the first such element.
std::string ManifestAttribute(const std::string& manifest, const std::string& element, const std::string& attribute);
std::string ManifestElementText(const std::string& manifest, const std::string& element);

// What a manifest asks of the system, as the tests compare it.
struct ManifestRequests {
  std::string executionLevel;   // requestedExecutionLevel's level
  std::string dpiAware;         // the dpiAware setting's text
  std::string controlsVersion;  // the version of the common controls it depends on, or ""
  bool operator==(const ManifestRequests&) const = default;
};
ManifestRequests ReadManifestRequests(const std::string& manifest);

}  // namespace kq::testkit
