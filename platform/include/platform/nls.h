// National-language support: mapping a text's case and width, as the package's pages normalise
// what an operator typed or scanned (serial numbers in upper-case, half-width form).
//
// The mapping is the same for every locale: upper and lower case of the Latin letters (ASCII,
// Latin-1, the paired letters of Latin Extended-A and -B) and of the full-width Latin letters;
// full-width forms U+FF01-U+FF5E <-> their ASCII counterparts U+0021-U+007E and the ideographic
// space U+3000 <-> the space. Other characters pass unchanged.
#pragma once

#include "platform/win.h"

using LCID = DWORD;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr DWORD LCMAP_LOWERCASE = 0x00000100;
constexpr DWORD LCMAP_UPPERCASE = 0x00000200;
constexpr DWORD LCMAP_HALFWIDTH = 0x00400000;
constexpr DWORD LCMAP_FULLWIDTH = 0x00800000;

// Maps `sourceLength` units of `source` (-1: up to and with its terminator) into `dest`.
// With `destLength` 0 returns the units needed and writes nothing; otherwise the units written
// (the terminator included when the source's was). 0 with ERROR_INVALID_PARAMETER for bad flags
// (both cases, both widths, none of them) or a null text, ERROR_INSUFFICIENT_BUFFER when `dest`
// is too small.
KQ_PLATFORM_API int LCMapStringW(LCID locale, DWORD flags, LPCWSTR source, int sourceLength, LPWSTR dest,
                                 int destLength);
