// Helpers of the model families' status record tests: payload building, the outcome of one
// document call, probe tables over absolute offsets and length sweeps.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/sequence_ref.h"
#include "records/status_record.h"

namespace records_test {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using KqBidi::ReplyChannel;
using KqBidi::SequenceRef;
using DocumentCall = std::function<std::string(const SequenceRef&, ReplyChannel)>;

inline void Put(Bytes& record, std::size_t offset, const Bytes& bytes) {
  ASSERT_LE(offset + bytes.size(), record.size());
  if (!bytes.empty()) std::memcpy(record.data() + offset, bytes.data(), bytes.size());
}

inline json Parse(const std::string& text) {
  json value = json::parse(text, nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << text;
  return value;
}

// What a document call gave: a text, a library error with its code, or the range error.
struct Outcome {
  enum Kind { kDocument, kError, kRange } kind;
  std::int32_t code = 0;
  std::string text;
};

inline Outcome Attempt(const std::function<std::string()>& call) {
  try {
    return {Outcome::kDocument, 0, call()};
  } catch (const KqBidi::Error& e) {
    EXPECT_EQ(e.detail(), nullptr);
    return {Outcome::kError, e.code(), {}};
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "SequenceRef::substr");
    return {Outcome::kRange, -1, {}};
  }
}

inline json Document(const DocumentCall& call, const Bytes& record, ReplyChannel channel = ReplyChannel::kMain) {
  return Parse(call(SequenceRef(record), channel));
}

// One probe: bytes written at an absolute offset of an otherwise zero record, and the value
// that must then stand at `pointer` in the document. Nothing outside `pointer` may change.
struct Probe {
  std::size_t offset;
  Bytes bytes;
  const char* pointer;
  json expected;
};

inline void RunProbes(const DocumentCall& call, std::size_t size, const std::vector<Probe>& probes) {
  const Bytes zero(size, 0);
  const json zero_doc = Document(call, zero);
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.offset) + " " + p.pointer);
    Bytes record = zero;
    Put(record, p.offset, p.bytes);
    const json doc = Document(call, record);
    const json::json_pointer pointer(p.pointer);
    ASSERT_TRUE(doc.contains(pointer));
    EXPECT_EQ(doc.at(pointer), p.expected);
    const std::string prefix = p.pointer;
    for (const json& op : json::diff(zero_doc, doc)) {
      const std::string path = op.at("path").get<std::string>();
      EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << "also changed: " << path;
    }
  }
}

// The expected outcome of one payload length.
using LengthRule = std::function<Outcome::Kind(std::size_t size)>;

// Every length from 0 to `longest`, on both channels, each payload an exact-size copy (so that
// AddressSanitizer sees any read past its end). Bytes 1 on are 'A', so fields cut off by the end
// of the record show whether they read as 0; `check` looks at each document produced.
inline void SweepLengths(const DocumentCall& call, std::size_t longest, const LengthRule& rule,
                         const std::function<void(std::size_t, const json&)>& check = {}) {
  Bytes full(longest, 'A');
  if (!full.empty()) full[0] = 0;
  for (std::size_t size = 0; size <= longest; ++size) {
    SCOPED_TRACE(size);
    const Bytes exact(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    for (ReplyChannel channel : {ReplyChannel::kMain, ReplyChannel::kControl}) {
      const Outcome o = Attempt([&] { return call(SequenceRef(exact), channel); });
      ASSERT_EQ(o.kind, rule(size));
      if (o.kind == Outcome::kError) {
        EXPECT_EQ(o.code, 1006);
      }
      if (o.kind == Outcome::kDocument && check) check(size, Parse(o.text));
    }
  }
}

// The keys of `larger` that `smaller` does not have; every member of `smaller` must stand in
// `larger` unchanged.
inline std::vector<std::string> AddedKeys(const json& smaller, const json& larger) {
  std::vector<std::string> added;
  for (auto it = smaller.begin(); it != smaller.end(); ++it) {
    EXPECT_TRUE(larger.contains(it.key())) << it.key();
    if (larger.contains(it.key())) {
      EXPECT_EQ(larger.at(it.key()), it.value()) << it.key();
    }
  }
  for (auto it = larger.begin(); it != larger.end(); ++it) {
    if (!smaller.contains(it.key())) added.push_back(it.key());
  }
  return added;
}

}  // namespace records_test

#define KQ_T0 "\"2000-01-01T00:00:00Z\""
#define KQ_ZERO20 "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"
#define KQ_V0 "\"0.00.0000\""
#define KQ_PRINTER_STATUS_ZERO                                                       \
  "\"printer_status\":{\"error\":false,\"initialized\":false,\"menu_active\":false," \
  "\"platen_operation_completed\":false,\"printing\":false,\"ready\":false,\"standby\":false}"
#define KQ_PLATEN4_ZERO                                                                                              \
  "\"platen_status\":{\"line_feeding\":false,\"loading\":false,\"stopping_at_unload_position\":false,\"unloading\":" \
  "false}"
#define KQ_JOB_ZERO "{\"job_id\":0,\"name\":\"\"}"

namespace records_test {

// What every family's status queries share, one row per family: the all-zero record's golden
// text, the result byte raised on the main channel only, and the live record's length stages
// (errors before the outside sensor, then each sensor's temperature read but its humidity cut
// off by the end of the record, then the whole record).
struct FamilyRow {
  const char* name;
  DocumentCall golden_call;
  std::size_t golden_size;
  const char* golden_text;
  std::vector<DocumentCall> result_calls;
  std::size_t result_size;
  std::uint8_t result;
  DocumentCall live;
  std::size_t live_longest;
  // outside, outside humidity, right side, right humidity, left side, left humidity, record end
  std::vector<std::size_t> live_bounds;
  std::function<void(std::size_t, const json&)> live_check = {};
  // The members every query shares (`base`, from a zero record of `members_size` bytes) and, for
  // each document, its member count and the keys it adds to them.
  struct Members {
    DocumentCall call;
    std::size_t count;
    std::vector<std::string> added;
  };
  std::size_t members_size = 0;
  std::function<json(const Bytes& zero)> base = {};
  std::size_t base_count = 0;
  std::vector<Members> members = {};
};

class RecordsFamilyStatus : public testing::TestWithParam<FamilyRow> {};

inline std::string FamilyName(const testing::TestParamInfo<FamilyRow>& info) { return info.param.name; }
inline void PrintTo(const FamilyRow& row, std::ostream* os) { *os << row.name; }

}  // namespace records_test
