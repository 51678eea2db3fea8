// PNG output of a preview bitmap for a person to look at (libpng, in the tests only).
#pragma once

#include <string>

#include "preview.h"

namespace kq::viewer::testing {

// Encodes the bitmap (bottom-up BGR rows) as an 8-bit RGB PNG, top row first; empty on failure.
std::string EncodePng(const PreviewBitmap& bitmap);

// Writes the PNG into the folder named by KQ_VIEWER_PNG_DIR, when it is set.
void MaybeWritePng(const PreviewBitmap& bitmap, const std::string& name);

}  // namespace kq::viewer::testing
