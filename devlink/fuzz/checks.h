// What every fuzz target of the device protocol requires of a reader or a decoder: it either
// succeeds or refuses its input in the ways the library allows; anything else aborts.
#pragma once

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/sequence_ref.h"

namespace KqBidi::fuzz {

// A reader may refuse its input only with the library's bad-reply error (1006).
template <class F>
void CheckRead(F&& read) {
  try {
    read();
  } catch (const KqBidi::Error& e) {
    if (e.code() != KqBidi::kErrorBadReply) std::abort();
  }
}

// A decoder gives a text that parses as JSON or throws the library's error: a record cut short
// is 1006, and a text field that is not UTF-8 is made valid rather than refused by the serialiser.
// A live record that ends inside a sensor pair's temperature throws the SequenceRef range
// error, only where `range_allowed` says the input has such a length.
inline void CheckDocument(const std::function<std::string()>& decode, bool range_allowed = false) {
  try {
    const std::string text = decode();
    // Checked without building the document again: the decoder's work is what is under test.
    if (!nlohmann::json::accept(text)) std::abort();
  } catch (const KqBidi::Error&) {
  } catch (const std::out_of_range& e) {
    if (!range_allowed || std::string(e.what()) != "SequenceRef::substr") std::abort();
  }
}

// One document decoder of a fuzz target, with the offsets of the sensor temperatures its record
// reaches its humidity through: a record that ends within the four bytes of one of them throws
// the SequenceRef range error.
struct DocumentDecoder {
  std::function<std::string(const SequenceRef&)> decode;
  std::vector<std::size_t> temperatures = {};
  bool RangeAllowed(std::size_t size) const {
    for (std::size_t at : temperatures) {
      if (size >= at && size < at + 4) return true;
    }
    return false;
  }
  void Check(const SequenceRef& payload) const {
    CheckDocument([&] { return decode(payload); }, RangeAllowed(payload.size()));
  }
};

}  // namespace KqBidi::fuzz
