/*
 * Copies a reply payload into a record that owns its bytes; the checked form builds the plain one
 * first, so a payload under 4 bytes fails before its result counts.
 */
#include "records/status_record.h"

#include "base/error.h"

namespace KqBidi {

StatusRecord MakeStatusRecord(const SequenceRef& payload) {
  if (payload.size() < 4) throw Error::BadReply();
  StatusRecord record;
  record.result = payload[0];
  record.bytes.assign(payload.data(), payload.data() + payload.size());
  return record;
}

StatusRecord CheckedStatusRecord(const SequenceRef& payload) {
  StatusRecord record = MakeStatusRecord(payload);
  if (record.result != 0) throw Error(record.result);
  return record;
}

}  // namespace KqBidi
