// alphamaker, the transparency converter: every pure white pixel of a dropped image becomes
// transparent, the image's EXIF orientation is applied and the result is saved as a PNG file
// beside the input, named after the input's full name with "_out.png" appended.
#pragma once

#include <string>
#include <vector>

#include "platform/imaging.h"
#include "platform/win.h"

namespace alphamaker {

// 0, or -2 when the input cannot be loaded as an image. Failures after the load (the lock, the
// save) leave the result 0 and no output file.
int ConvertWhiteToTransparent(const WCHAR* input, const WCHAR* output);

// The output path of a dropped file: its first 251 characters followed by "_out.png".
std::u16string OutputPathOf(std::u16string_view input);

// Converts the dropped files one after another, in the order given; nothing is shown.
void ConvertDroppedFiles(const std::vector<std::u16string>& paths);

// The rotate-and-flip operation of an EXIF orientation (1 and values outside 2-8: none).
kq::imaging::RotateFlipType OrientationOperation(short orientation);

// The UI language: the first token of the converter's list found (case-sensitive) in the
// program's own file name ("eng", "chi", "fre", "ger", "spn", "ita", "jpn", "kor", "rus", "tur"),
// else SetupLangID under the tools key of the KQVpro model (32-bit view, REG_DWORD only)
// through the setup-language map, else 1033.
LANGID ParseLanguageToken(std::u16string_view fileName);
LANGID ChooseUiLanguage(std::u16string_view fileName);

}  // namespace alphamaker
