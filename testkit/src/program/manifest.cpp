/*
 * Fetches the manifest embedded in the running program and picks single values out of its XML by
 * plain text search. OpeningTag locates an element, and the attribute and text readers work from
 * the range it returns. ReadManifestRequests combines them into the settings a test compares.
 * Something that is not found comes back as an empty string, so absent and empty look the same.
 */
#include "testkit/manifest.h"

#include "platform/loader.h"

namespace kq::testkit {

// Returns a copy of the resource's bytes, sized by SizeofResource because the data need not end in
// a zero.
std::string OwnManifest() {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (!found) return {};
  HGLOBAL loaded = LoadResource(self, found);
  const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  return data ? std::string(data, SizeofResource(self, found)) : std::string();
}

namespace {

// The start of the element's tag and the end of its opening tag, or npos.
std::pair<std::size_t, std::size_t> OpeningTag(const std::string& manifest, const std::string& element) {
  std::size_t at = 0;
  while ((at = manifest.find("<" + element, at)) != std::string::npos) {
    // The character after the name must end it, so a search for dpiAware passes over <dpiAwareness
    // and goes on.
    const char next = at + 1 + element.size() < manifest.size() ? manifest[at + 1 + element.size()] : '\0';
    if (next == ' ' || next == '>' || next == '/' || next == '\n' || next == '\t') {
      const std::size_t end = manifest.find('>', at);
      if (end == std::string::npos) break;
      return {at, end};
    }
    ++at;
  }
  return {std::string::npos, std::string::npos};
}

}  // namespace

// Looks only between the tag's start and its closing bracket, so an attribute of a later element
// is not taken for this one's. The value must be in double quotes.
std::string ManifestAttribute(const std::string& manifest, const std::string& element, const std::string& attribute) {
  const auto [start, end] = OpeningTag(manifest, element);
  if (start == std::string::npos) return {};
  const std::string key = " " + attribute + "=\"";
  std::size_t at = manifest.find(key, start);
  if (at == std::string::npos || at > end) {
    at = manifest.find("\n" + attribute + "=\"", start);
    if (at == std::string::npos || at > end) return {};
  }
  // Holds for both searches, since the space and the newline in front of the name are one
  // character each.
  const std::size_t value = at + key.size();
  const std::size_t close = manifest.find('"', value);
  return close == std::string::npos || close > end ? std::string() : manifest.substr(value, close - value);
}

std::string ManifestElementText(const std::string& manifest, const std::string& element) {
  const auto [start, end] = OpeningTag(manifest, element);
  // A self-closing element has no text, and without this test the search would run on to a later
  // closing tag.
  if (start == std::string::npos || manifest[end - 1] == '/') return {};
  const std::size_t close = manifest.find("</" + element, end);
  // For <a>xy</a> the bracket is at 2 and the closing tag at 5, so two characters are taken from
  // position 3.
  return close == std::string::npos ? std::string() : manifest.substr(end + 1, close - end - 1);
}

ManifestRequests ReadManifestRequests(const std::string& manifest) {
  ManifestRequests r;
  r.executionLevel = ManifestAttribute(manifest, "requestedExecutionLevel", "level");
  r.dpiAware = ManifestElementText(manifest, "dpiAware");
  const std::string dependency = ManifestElementText(manifest, "dependentAssembly");
  // The version is kept only when the first dependent assembly is the common controls library.
  if (ManifestAttribute(dependency, "assemblyIdentity", "name") == "Microsoft.Windows.Common-Controls")
    r.controlsVersion = ManifestAttribute(dependency, "assemblyIdentity", "version");
  return r;
}

}  // namespace kq::testkit
