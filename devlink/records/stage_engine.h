// The table-driven engine behind every status record: a family's record is a list of stages,
// each stage a minimum length and a list of field rows in ascending offset order; a document is
// a list of members, each a key and a converter over one decoded field.
//
// A field row names where the field starts on the wire, the reader of its kind and where it goes
// in the decoded record (a path of member pointers, so a row can fill one half of a counter pair
// or one slot of a cartridge group). Before a row is read the stage compares the record length
// with the row's gate (by default the field's first byte) and fails when the record does not
// reach it; a field cut off by the end of the record then reads as 0 or as the bytes present.
// Rows with no gate read through SequenceRef::substr and throw its range error instead, where a
// record layout says so.
//
// A stage fails by throwing Error 1006 (no detail), as every failure inside the library is an
// exception that the C interface turns into its error record. A composer fills a record of its
// own and returns it only whole, so no caller ever holds a partly filled record.
//
//   constexpr FieldRow<LiveRecord> kLive[] = {
//       Row<ReadFlags<8, kMaintainingBits>, &LiveRecord::maintaining>(696),
//       Row<ReadSubstrInt32, &LiveRecord::humidity>(860, kNoGate),
//   };
//   constexpr DocumentMember<LiveRecord> kLiveDoc[] = {
//       Member<MaintainingStatusToJson, &LiveRecord::maintaining>("maintaining_status"),
//   };
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/sequence_ref.h"
#include "records/status_types.h"

namespace KqBidi {

namespace detail {

template <class T>
struct MemberPointer;
template <class C, class T>
struct MemberPointer<T C::*> {
  using Class = C;
};

// The record type a path of member pointers starts from.
template <auto... Path>
struct PathTraits;
template <auto First, auto... Rest>
struct PathTraits<First, Rest...> {
  using Record = typename MemberPointer<decltype(First)>::Class;
};
template <auto... Path>
using PathRecord = typename PathTraits<Path...>::Record;

template <auto First, auto... Rest, class R>
constexpr decltype(auto) FieldAt(R& record) {
  if constexpr (sizeof...(Rest) == 0) {
    return (record.*First);
  } else {
    return FieldAt<Rest...>(record.*First);
  }
}

}  // namespace detail

// The row's gate is its own offset unless given.
inline constexpr std::uint32_t kGateAtOffset = 0xFFFFFFFEu;
// The row is read whatever the record length (its reader decides what a short record does).
inline constexpr std::uint32_t kNoGate = 0xFFFFFFFFu;

template <class Record>
struct FieldRow {
  std::uint32_t offset = 0;
  std::uint32_t gate = 0;  // the stage fails when the record is shorter than this (kNoGate: never)
  void (*read)(const SequenceRef& record, std::uint32_t offset, Record& out) = nullptr;
};

template <class Record>
struct StageLayout {
  std::uint32_t minimum = 0;  // a shorter record fails the stage before any row is read
  std::span<const FieldRow<Record>> rows;
};

// Runs one stage into `out` (the stage's record or one derived from it). Throws Error 1006 when
// the record is shorter than the stage's minimum or than a row's gate.
template <class Record, class Out>
void RunStage(const StageLayout<Record>& stage, const SequenceRef& record, Out& out) {
  Record& target = out;
  if (record.size() < stage.minimum) throw Error::BadReply();
  for (const FieldRow<Record>& row : stage.rows) {
    if (row.gate != kNoGate && record.size() < row.gate) throw Error::BadReply();
    row.read(record, row.offset, target);
  }
}

namespace detail {

template <class Out, auto Step>
void RunStep(const SequenceRef& record, Out& out) {
  if constexpr (std::is_invocable_v<decltype(Step), const SequenceRef&, Out&>) {
    Step(record, out);
  } else {
    RunStage(*Step, record, out);
  }
}

}  // namespace detail

// A composer: a zeroed record of its own, then the steps in order; the record is returned only
// when every step succeeded, and a failing step's Error 1006 (or a range error) leaves with the
// record unreturned. A step is a stage parser (void(const SequenceRef&, Part&), throwing as
// RunStage does) or the address of a StageLayout.
//
//   ComposeStages<LiveRecord, ParseFirstStage, &kLiveTailStage<696>>(record)
template <class Record, auto... Steps>
Record ComposeStages(const SequenceRef& record) {
  Record out{};
  (detail::RunStep<Record, Steps>(record, out), ...);
  return out;
}

template <auto Reader, auto... Path>
void ReadRowInto(const SequenceRef& record, std::uint32_t offset, detail::PathRecord<Path...>& out) {
  Reader(record, offset, detail::FieldAt<Path...>(out));
}

// A field row: Reader(record, offset, field&) fills the field at Path.
template <auto Reader, auto... Path>
constexpr FieldRow<detail::PathRecord<Path...>> Row(std::uint32_t offset, std::uint32_t gate = kGateAtOffset) {
  return {offset, gate == kGateAtOffset ? offset : gate, &ReadRowInto<Reader, Path...>};
}

// Readers of the field kinds. The view starts at `offset`; an offset past the end reads as an
// empty view, so numbers read 0 and texts the empty string.
inline void ReadUint8(const SequenceRef& r, std::uint32_t offset, std::uint8_t& v) {
  v = offset < r.size() ? r[offset] : 0;
}
inline void ReadBool(const SequenceRef& r, std::uint32_t offset, bool& v) { v = offset < r.size() && r[offset] != 0; }
inline void ReadUint16(const SequenceRef& r, std::uint32_t offset, std::uint16_t& v) {
  v = ReadBigEndian16(ViewAt(r, offset));
}
inline void ReadInt16(const SequenceRef& r, std::uint32_t offset, std::int16_t& v) {
  v = static_cast<std::int16_t>(ReadBigEndian16(ViewAt(r, offset)));
}
inline void ReadUint32(const SequenceRef& r, std::uint32_t offset, std::uint32_t& v) {
  v = ReadBigEndian32(ViewAt(r, offset));
}
inline void ReadInt32(const SequenceRef& r, std::uint32_t offset, std::int32_t& v) {
  v = static_cast<std::int32_t>(ReadBigEndian32(ViewAt(r, offset)));
}
inline void ReadUint64(const SequenceRef& r, std::uint32_t offset, std::uint64_t& v) {
  v = ReadBigEndian64(ViewAt(r, offset));
}
// An int32 reached through SequenceRef::substr: a record that ends before `offset` throws the
// range error; one that ends inside the field reads 0.
inline void ReadSubstrInt32(const SequenceRef& r, std::uint32_t offset, std::int32_t& v) {
  v = static_cast<std::int32_t>(ReadBigEndian32(r.substr(offset)));
}
inline void ReadVersionField(const SequenceRef& r, std::uint32_t offset, Version& v) {
  v = ReadVersion(r.substr(offset));
}
inline void ReadAddress(const SequenceRef& r, std::uint32_t offset, Ipv4Address& v) {
  const SequenceRef view = ViewAt(r, offset);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = i < view.size() ? view[i] : 0;
}
inline void ReadCodeList(const SequenceRef& r, std::uint32_t offset, CodeList& v) {
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = ReadBigEndian16(ViewAt(r, offset + 2 * i));
}
template <std::uint32_t Width>
void ReadText(const SequenceRef& r, std::uint32_t offset, std::string& v) {
  v = ReadFixedText(ViewAt(r, offset), Width);
}
// Two consecutive uint16 values (a version pair shown by FormatHexPairText).
inline void ReadUint16Pair(const SequenceRef& r, std::uint32_t offset, std::array<std::uint16_t, 2>& v) {
  v[0] = ReadBigEndian16(ViewAt(r, offset));
  v[1] = ReadBigEndian16(ViewAt(r, offset + 2));
}

// Where each flag of a flag word comes from: a bit number, or the whole word.
inline constexpr std::int8_t kWordIsZero = -1;
inline constexpr std::int8_t kWordIsNonZero = -2;

// A flag word of Width bytes (4 or 8) split into flags by Sources (one entry per flag).
template <std::uint32_t Width, auto Sources>
void ReadFlags(const SequenceRef& r, std::uint32_t offset, std::array<bool, Sources.size()>& flags) {
  static_assert(Width == 4 || Width == 8);
  const SequenceRef view = ViewAt(r, offset);
  const std::uint64_t word = Width == 4 ? ReadBigEndian32(view) : ReadBigEndian64(view);
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const std::int8_t source = Sources[i];
    if (source == kWordIsZero) {
      flags[i] = word == 0;
    } else if (source == kWordIsNonZero) {
      flags[i] = word != 0;
    } else {
      flags[i] = ((word >> source) & 1u) != 0;
    }
  }
}

// A document member: its key and the converter over the field at Path.
template <class Record>
struct DocumentMember {
  const char* key = nullptr;
  void (*put)(const Record& record, nlohmann::json& value) = nullptr;
};

template <auto Converter, auto... Path>
void PutMember(const detail::PathRecord<Path...>& record, nlohmann::json& value) {
  Converter(value, detail::FieldAt<Path...>(record));
}

template <auto Converter, auto... Path>
constexpr DocumentMember<detail::PathRecord<Path...>> Member(const char* key) {
  return {key, &PutMember<Converter, Path...>};
}

// The object of one stage's members, built from `record` (the stage's record or one derived
// from it). An enumeration outside its table stays as a null member here; the merge below drops
// it where the members are added to a smaller document.
template <class Record, class In>
nlohmann::json MembersToJson(std::span<const DocumentMember<Record>> members, const In& record) {
  const Record& source = record;
  nlohmann::json object = nlohmann::json::object();
  for (const DocumentMember<Record>& member : members) member.put(source, object[member.key]);
  return object;
}

// Adds the members of a larger document onto the smaller one by the JSON merge patch: added
// members never share a key with the smaller document, and a null member of the added part is
// left out at any depth.
inline void AddMembers(nlohmann::json& document, const nlohmann::json& added) { document.merge_patch(added); }

}  // namespace KqBidi
