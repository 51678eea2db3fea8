/*
 * Converts text between UTF-16 and a code page in both directions. Each direction resolves the
 * page, builds the whole result in a string, and then either returns its length or copies it out,
 * so a buffer that is too small receives nothing. UTF-8 goes through the host helpers and other
 * pages through an iconv wrapper. The default page comes from the machine settings at each call.
 */
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "machine_store.h"
#include "platform/host.h"

// Code-page conversion over the C library's converters, one character at a time, so that a
// character without a form in the target page becomes the default character instead of
// failing the whole text.
namespace {

// The ANSI and OEM defaults are the same page here. Other values pass through unchanged.
UINT ResolvePage(UINT codePage) {
  if (codePage == CP_ACP || codePage == CP_OEMCP) return GetACP();
  return codePage;
}

// Lists the pages whose iconv name is not "CP" and the number; 1252 gives "CP1252". A page iconv
// does not know shows up later as a Converter that is not ok().
std::string IconvName(UINT page) {
  switch (page) {
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 936: return "GBK";
    case 949: return "UHC";
    case 950: return "BIG5";
    default: return "CP" + std::to_string(page);
  }
}

// Owns one iconv descriptor, so it cannot be copied: two owners would close it twice. Check ok()
// before calling Run.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts the whole input; false when it has no form in the target.
  bool Run(const char* in, std::size_t inSize, std::string& out) {
    // Puts the descriptor back in its initial state, so an earlier failed Run leaves nothing
    // behind for this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buf[64];
    auto* src = const_cast<char*>(in);
    std::size_t left = inSize;
    while (left) {
      char* dst = buf;
      std::size_t room = sizeof(buf);
      std::size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, dst - buf);
      // E2BIG only means the 64-byte buffer is full, and the loop goes on with the rest. On other
      // errors, output already appended stays in out, which is why callers pass a separate piece.
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
    }
    char* dst = buf;
    std::size_t room = sizeof(buf);
    // Writes the closing shift sequence that a stateful encoding may need.
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out.append(buf, dst - buf);
    return true;
  }

 private:
  iconv_t cd_;
};

// Puts the low byte first whatever the host's byte order: U+20AC becomes AC 20.
std::string ToUtf16Le(std::u16string_view s) {
  std::string b;
  for (char16_t c : s) {
    b += static_cast<char>(c & 0xFF);
    b += static_cast<char>(c >> 8);
  }
  return b;
}

}  // namespace

UINT GetACP() {
  const auto doc = kq::host::detail::ReadMachine();
  if (doc.contains("ansi_code_page") && doc["ansi_code_page"].is_number_unsigned())
    return doc["ansi_code_page"].get<UINT>();
  return 1252;
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideLength, LPSTR multi, int multiSize,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
  if (!wide || multiSize < 0 || wideLength < -1 || (multiSize > 0 && !multi)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted too, so "ab" gives 3 in a single-byte page. An
  // explicit length adds no terminator.
  std::size_t n = wideLength == -1 ? kq::host::WideLength(wide) + 1 : static_cast<std::size_t>(wideLength);
  std::u16string_view src(wide, n);
  UINT page = ResolvePage(codePage);
  std::string out;
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  if (page == CP_UTF8) {
    out = kq::host::WideToUtf8(src);
  } else {
    Converter conv(IconvName(page), "UTF-16LE");
    if (!conv.ok()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Only the first byte of defaultChar is used; a null or empty one gives "?".
    std::string fallback = defaultChar && *defaultChar ? std::string(1, *defaultChar) : std::string("?");
    for (std::size_t i = 0; i < src.size();) {
      // A surrogate pair is converted as one unit, so a character missing from the page yields one
      // default character, not two.
      std::size_t len =
          (src[i] >= 0xD800 && src[i] <= 0xDBFF && i + 1 < src.size() && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF)
              ? 2
              : 1;
      std::string unit = ToUtf16Le(src.substr(i, len));
      std::string piece;
      if (conv.Run(unit.data(), unit.size(), piece)) {
        out += piece;
      } else {
        out += fallback;
        if (usedDefaultChar) *usedDefaultChar = TRUE;
      }
      i += len;
    }
  }
  // A size of zero asks for the length needed, and usedDefaultChar is already set by then.
  if (multiSize == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<std::size_t>(multiSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(out.begin(), out.end(), multi);
  return static_cast<int>(out.size());
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR multi, int multiLength, LPWSTR wide, int wideSize) {
  if (!multi || wideSize < 0 || multiLength < -1 || (wideSize > 0 && !wide)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t n = multiLength == -1 ? std::strlen(multi) + 1 : static_cast<std::size_t>(multiLength);
  UINT page = ResolvePage(codePage);
  std::u16string out;
  if (page == CP_UTF8) {
    out = kq::host::Utf8ToWide(std::string_view(multi, n));
  } else {
    Converter conv("UTF-16LE", IconvName(page));
    if (!conv.ok()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Try one byte, then two (double-byte pages); a byte that starts nothing becomes U+FFFD.
    for (std::size_t i = 0; i < n;) {
      std::string piece;
      std::size_t used = 0;
      // In page 932, 0x41 converts alone, while 0x82 alone is incomplete and the loop tries 82 A0,
      // which gives U+3042.
      for (std::size_t len = 1; len <= 2 && i + len <= n; ++len) {
        piece.clear();
        if (conv.Run(multi + i, len, piece) && !piece.empty()) {
          used = len;
          break;
        }
      }
      if (!used) {
        out += u'\uFFFD';
        // Only one byte is skipped, so the next one gets its own chance to start a character.
        ++i;
        continue;
      }
      // Joins the little-endian byte pairs into units; a character above U+FFFF gives two.
      for (std::size_t k = 0; k + 1 < piece.size(); k += 2)
        out += static_cast<char16_t>(static_cast<unsigned char>(piece[k]) |
                                     (static_cast<unsigned char>(piece[k + 1]) << 8));
      i += used;
    }
  }
  if (wideSize == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<std::size_t>(wideSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(out.begin(), out.end(), wide);
  return static_cast<int>(out.size());
}
