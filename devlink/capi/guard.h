// What every export shares: the handle cell, the guard that turns the library's exceptions
// into the caller's error record, and the result buffers.
#pragma once

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "devlink/devlink.h"
#include "transport/printer.h"

// The heap cell behind a C handle.
struct kqbidi_printer_tag {
  std::unique_ptr<KqBidi::Printer> printer;
};

namespace KqBidi::capi {

inline constexpr const char* kUnexpected = "Unexpected exception was thrown";

inline void Report(kqbidi_error_tag* error, std::int32_t code, const char* detail) {
  if (error != nullptr) {
    error->code = code;
    error->detail = detail;
  }
}

// Clears the record, runs the work and maps what it throws: an allocation failure 1007,
// KqBidi::Error its code and detail, a system error 1010, anything else -1 with a fixed
// text. On a failure the export returns `failure`. Nothing escapes.
template <class R, class F>
R GuardedCall(kqbidi_error_tag* error, R failure, F&& work) noexcept {
  Report(error, 0, nullptr);
  try {
    return work();
  } catch (const std::bad_alloc&) {
    Report(error, kErrorNoMemory, nullptr);
  } catch (const Error& e) {
    Report(error, e.code(), e.detail());
  } catch (const std::system_error&) {
    Report(error, kErrorSystem, nullptr);
  } catch (...) {
    Report(error, kErrorUnexpected, kUnexpected);
  }
  return failure;
}

// The same for exports without a result.
template <class F>
void GuardedVoid(kqbidi_error_tag* error, F&& work) noexcept {
  GuardedCall(error, 0, [&] {
    work();
    return 0;
  });
}

// A library buffer holding the text and its NUL, released with kqbidi_free_string.
char* CopyText(std::string_view text);
// The document written compactly, keys in byte order, UTF-8 unescaped; text that is not
// valid UTF-8 throws (reported as -1).
char* JsonText(const nlohmann::json& document);
kqbidi_bytes CopyBytes(const std::uint8_t* data, std::size_t size);

}  // namespace KqBidi::capi
