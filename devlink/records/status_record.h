// The holder that status queries wrap a reply payload in before a family decoder reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "records/sequence_ref.h"

namespace KqBidi {

struct StatusRecord {
  std::int32_t result = 0;          // payload byte 0: the printer's result of the request
  std::vector<std::uint8_t> bytes;  // the whole payload, byte 0 included
};

// Copies the payload; fewer than 4 bytes throw Error 1006 without detail.
StatusRecord MakeStatusRecord(const SequenceRef& payload);

// MakeStatusRecord, then a non-zero result thrown as Error with that result as its code: the
// main channel's status queries (and their raw forms) run this before any stage.
StatusRecord CheckedStatusRecord(const SequenceRef& payload);

// Which channel a status payload arrived on. Network-control replies carry the same record, but
// byte 0 is not a result there and no StatusRecord is made.
enum class ReplyChannel { kMain, kControl };

}  // namespace KqBidi
