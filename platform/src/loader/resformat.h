// The compiled form of a module's resources, shared by the resource compiler (kqrc) and the
// loader. The compiler emits one blob per resource source into the module's ".kqrsrc" section;
// the linker may place several blobs there one after the other (each 8-aligned).
//
// Blob, little-endian:
//   0  char[4] "KQRS"   4  u32 format version (1)   8  u32 blob size (multiple of 8)
//   12 u32 entry count  16 entries, 32 bytes each:
//      u32 type id, u32 type name offset, u32 name id, u32 name offset, u32 language,
//      u32 data offset, u32 data size, u32 zero
// A name or type with an offset is a string (UTF-16, upper case, NUL-terminated) and its id is
// 0; otherwise the id holds. Offsets count from the blob's start; data is 8-aligned.
#pragma once

#include <cstdint>

namespace kq::loader::format {

constexpr char kSectionName[] = ".kqrsrc";
constexpr char kMagic[4] = {'K', 'Q', 'R', 'S'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kHeaderSize = 16;
constexpr std::uint32_t kEntrySize = 32;

}  // namespace kq::loader::format
