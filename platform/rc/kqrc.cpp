// kqrc: the resource compiler of the build. Reads a module's resource source and writes a C++
// file that places the compiled resources in the module's ".kqrsrc" section, plus a depfile.
//
//   kqrc <source.rc> <output.cpp> [<output.d>]
//
// The source language is the familiar resource-script subset the package's modules use:
//   #include "x.h" / #define NAME value     (only #define lines of included files matter)
//   LANGUAGE primary, sub                   (or one full LANGID)
//   STRINGTABLE [LANGUAGE p, s] BEGIN id, "text" ... END
//   name VERSIONINFO FILEVERSION a,b,c,d PRODUCTVERSION a,b,c,d FILEFLAGSMASK x FILEFLAGS x
//        FILEOS x FILETYPE x FILESUBTYPE x
//        BEGIN BLOCK "StringFileInfo" BEGIN BLOCK "040904b0" BEGIN VALUE "Key", "text" END END
//              BLOCK "VarFileInfo" BEGIN VALUE "Translation", 0x409, 1200 END END
//   name DIALOG|DIALOGEX x, y, cx, cy [, help id]  STYLE .. EXSTYLE .. CAPTION ".." FONT n, ".."
//        [, weight, italic, charset] MENU name CLASS ".."
//        BEGIN LTEXT/RTEXT/CTEXT/PUSHBUTTON/DEFPUSHBUTTON/CHECKBOX/AUTOCHECKBOX/RADIOBUTTON/
//              AUTORADIOBUTTON/GROUPBOX/STATE3/AUTO3STATE "text", id, x, y, cx, cy [, style [, ex]]
//              EDITTEXT/COMBOBOX/LISTBOX/SCROLLBAR id, x, y, cx, cy [, style [, ex]]
//              ICON name, id, x, y [, cx, cy [, style [, ex]]]
//              CONTROL "text", id, class, style, x, y, cx, cy [, ex]   END
//        (both forms compile to the extended template; "NOT x" in a style clears x)
//   name ICON "file.ico"                    (RT_ICON images and their RT_GROUP_ICON directory)
//   name TYPE "file"                        (RCDATA, BITMAP, or a custom type name or number)
//   name TYPE BEGIN "bytes", 1, 2L END      (inline data: strings, WORDs, DWORDs with L)
// Strings are UTF-8 in the source and UTF-16 in the module; escapes \n \t \r \\ \" \0 \xHH and
// "" for a quote. Names that are not numbers or defined macros are string names.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../src/loader/resformat.h"

namespace {

namespace fs = std::filesystem;
namespace fmt = kq::loader::format;

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "%s: error: %s\n", where.c_str(), what.c_str());
  std::exit(1);
}

std::u16string Utf8ToUtf16(const std::string& s, const std::string& where) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else
      Fail(where, "text is not UTF-8");
    ++i;
    for (int k = 0; k < extra; ++k, ++i) {
      if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) Fail(where, "text is not UTF-8");
      cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::u16string Upper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

// ---- Tokens --------------------------------------------------------------------------------

enum class Tok { End, Ident, Number, String, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // identifier, punctuation, or the decoded UTF-8 string
  std::uint32_t value = 0;
  bool isLong = false;  // a number with the L suffix
  std::string where;
};

class Lexer {
 public:
  Lexer(std::string text, std::string file, std::map<std::string, std::uint32_t>& macros, std::set<fs::path>& deps)
      : text_(std::move(text)), file_(std::move(file)), macros_(macros), deps_(deps) {}

  std::vector<Token> Run() {
    std::vector<Token> out;
    while (true) {
      SkipSpace();
      if (pos_ >= text_.size()) break;
      char c = text_[pos_];
      if (c == '#' && AtLineStart()) {
        Directive();
        continue;
      }
      Token t;
      t.where = Where();
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        std::size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
          ++pos_;
        t.text = text_.substr(start, pos_ - start);
        if (t.text == "L" && pos_ < text_.size() && text_[pos_] == '"') {
          continue;  // L"..." is the same string
        }
        auto m = macros_.find(t.text);
        if (m != macros_.end()) {
          t.kind = Tok::Number;
          t.value = m->second;
        } else {
          t.kind = Tok::Ident;
        }
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        t.kind = Tok::Number;
        t.value = Number(t.isLong);
      } else if (c == '"') {
        t.kind = Tok::String;
        t.text = String();
      } else {
        t.kind = Tok::Punct;
        t.text = std::string(1, c);
        ++pos_;
      }
      out.push_back(std::move(t));
    }
    return out;
  }

 private:
  std::string Where() const {
    int line = 1;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i)
      if (text_[i] == '\n') ++line;
    return file_ + ":" + std::to_string(line);
  }

  bool AtLineStart() const {
    for (std::size_t i = pos_; i > 0; --i) {
      char c = text_[i - 1];
      if (c == '\n') return true;
      if (c != ' ' && c != '\t') return false;
    }
    return true;
  }

  void SkipSpace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
        std::size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string::npos) Fail(Where(), "unterminated comment");
        pos_ = end + 2;
      } else {
        break;
      }
    }
  }

  std::uint32_t Number(bool& isLong) {
    std::size_t start = pos_;
    int base = 10;
    if (text_[pos_] == '0' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
      base = 16;
      pos_ += 2;
    }
    std::uint64_t v = 0;
    bool any = false;
    while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
      char d = text_[pos_];
      int dv = std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (std::tolower(d) - 'a' + 10);
      if (dv >= base) break;
      v = v * base + dv;
      if (v > 0xFFFFFFFFull) Fail(Where(), "number too large");
      any = true;
      ++pos_;
    }
    if (!any) Fail(Where(), "malformed number " + text_.substr(start, pos_ - start + 1));
    isLong = false;
    while (pos_ < text_.size() &&
           (text_[pos_] == 'L' || text_[pos_] == 'l' || text_[pos_] == 'U' || text_[pos_] == 'u')) {
      if (text_[pos_] == 'L' || text_[pos_] == 'l') isLong = true;
      ++pos_;
    }
    return static_cast<std::uint32_t>(v);
  }

  std::string String() {
    std::string where = Where();
    ++pos_;
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) Fail(where, "unterminated string");
      char c = text_[pos_++];
      if (c == '"') {
        if (pos_ < text_.size() && text_[pos_] == '"') {
          out += '"';
          ++pos_;
          continue;
        }
        return out;
      }
      if (c == '\n') Fail(where, "line break inside a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) Fail(where, "unterminated string");
      char e = text_[pos_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x': {
          int v = 0, n = 0;
          while (n < 2 && pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
            char d = text_[pos_++];
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : std::tolower(d) - 'a' + 10);
            ++n;
          }
          if (!n) Fail(where, "\\x without digits");
          if (v >= 0x80) Fail(where, "\\x escapes above 0x7F are not portable; write the character in UTF-8");
          out += static_cast<char>(v);
          break;
        }
        default: Fail(where, std::string("unknown escape \\") + e);
      }
    }
  }

  void Directive() {
    std::string where = Where();
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    std::string line = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end;
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "define") {
      std::string name, value;
      in >> name >> value;
      if (name.empty()) Fail(where, "#define without a name");
      if (value.empty()) return;  // a flag macro: nothing to substitute
      char* tail = nullptr;
      unsigned long v = std::strtoul(value.c_str(), &tail, 0);
      if (tail && *tail && *tail != 'L' && *tail != 'U' && *tail != 'l' && *tail != 'u') {
        auto m = macros_.find(value);
        if (m == macros_.end()) return;  // not a number: not a resource id
        v = m->second;
      }
      macros_[name] = static_cast<std::uint32_t>(v);
    } else if (word == "include") {
      std::string rest;
      std::getline(in, rest);
      auto q1 = rest.find_first_of("\"<");
      auto q2 = rest.find_last_of("\">");
      if (q1 == std::string::npos || q2 <= q1) Fail(where, "malformed #include");
      fs::path inc = fs::path(file_).parent_path() / rest.substr(q1 + 1, q2 - q1 - 1);
      if (!fs::exists(inc)) return;  // a system header: nothing of ours in it
      deps_.insert(fs::absolute(inc));
      std::ifstream f(inc);
      std::string l;
      while (std::getline(f, l)) {
        std::istringstream li(l);
        std::string hash, name, value;
        li >> hash;
        if (hash == "#define") {
          li >> name >> value;
          if (name.empty() || value.empty()) continue;
          char* tail = nullptr;
          unsigned long v = std::strtoul(value.c_str(), &tail, 0);
          if (tail == value.c_str()) continue;
          macros_[name] = static_cast<std::uint32_t>(v);
        }
      }
    } else if (word == "pragma" || word == "undef" || word == "if" || word == "ifdef" || word == "ifndef" ||
               word == "endif" || word == "else" || word == "elif") {
      // Conditional sections and pragmas of generated scripts carry nothing for this build.
    } else {
      Fail(where, "unknown directive #" + word);
    }
  }

  std::string text_;
  std::string file_;
  std::size_t pos_ = 0;
  std::map<std::string, std::uint32_t>& macros_;
  std::set<fs::path>& deps_;
};

// ---- Compiled resources --------------------------------------------------------------------

struct Id {
  std::uint32_t id = 0;
  std::u16string name;  // upper case; empty for a numeric id
  bool operator<(const Id& o) const { return name != o.name ? name < o.name : id < o.id; }
  bool operator==(const Id& o) const { return id == o.id && name == o.name; }
};

struct Resource {
  Id type;
  Id name;
  std::uint16_t lang = 0;
  std::vector<std::uint8_t> data;
};

void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Set16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  Set16(b, at, v & 0xFFFF);
  Set16(b, at + 2, v >> 16);
}
void PutWide(std::vector<std::uint8_t>& b, const std::u16string& s, bool terminate) {
  for (char16_t c : s) Put16(b, c);
  if (terminate) Put16(b, 0);
}
void Align(std::vector<std::uint8_t>& b, std::size_t a) {
  while (b.size() % a) b.push_back(0);
}

// A node of the version block: key, binary or text value, children.
struct VersionNode {
  std::u16string key;
  bool text = true;
  std::vector<std::uint8_t> binary;
  std::u16string textValue;
  bool hasValue = false;
  std::vector<VersionNode> children;
};

void WriteVersionNode(std::vector<std::uint8_t>& b, const VersionNode& n) {
  Align(b, 4);
  std::size_t start = b.size();
  Put16(b, 0);  // wLength, set below
  std::uint32_t valueLength = 0;
  if (n.hasValue)
    valueLength =
        n.text ? static_cast<std::uint32_t>(n.textValue.size() + 1) : static_cast<std::uint32_t>(n.binary.size());
  Put16(b, valueLength);
  Put16(b, n.text ? 1 : 0);
  PutWide(b, n.key, true);
  Align(b, 4);
  if (n.hasValue) {
    if (n.text)
      PutWide(b, n.textValue, true);
    else
      b.insert(b.end(), n.binary.begin(), n.binary.end());
  }
  for (const auto& c : n.children) WriteVersionNode(b, c);
  std::size_t length = b.size() - start;
  if (length > 0xFFFF) Fail("version", "version block too large");
  Set16(b, start, static_cast<std::uint32_t>(length));
}

// ---- Parser --------------------------------------------------------------------------------

class Parser {
 public:
  Parser(std::vector<Token> toks, fs::path dir, std::set<fs::path>& deps)
      : t_(std::move(toks)), dir_(std::move(dir)), deps_(deps) {}

  std::vector<Resource> Run() {
    while (!AtEnd()) Statement();
    // String tables become their 16-entry blocks, one resource per block and language.
    for (const auto& [key, strings] : strings_) {
      std::uint16_t lang = key.first;
      std::uint32_t block = key.second;
      Resource r;
      r.type.id = 6;
      r.name.id = block;
      r.lang = lang;
      for (std::uint32_t i = 0; i < 16; ++i) {
        auto it = strings.find((block - 1) * 16 + i);
        if (it == strings.end()) {
          Put16(r.data, 0);
        } else {
          Put16(r.data, static_cast<std::uint32_t>(it->second.size()));
          PutWide(r.data, it->second, false);
        }
      }
      out_.push_back(std::move(r));
    }
    return std::move(out_);
  }

 private:
  bool AtEnd() const { return i_ >= t_.size(); }
  const Token& Peek(std::size_t k = 0) const {
    static const Token kEnd;
    return i_ + k < t_.size() ? t_[i_ + k] : kEnd;
  }
  std::string Where() const { return AtEnd() ? (t_.empty() ? std::string("source") : t_.back().where) : Peek().where; }
  Token Next() {
    if (AtEnd()) Fail(Where(), "unexpected end of the source");
    return t_[i_++];
  }
  bool IsWord(const char* w, std::size_t k = 0) const { return Peek(k).kind == Tok::Ident && Peek(k).text == w; }
  bool IsPunct(char c) const { return Peek().kind == Tok::Punct && Peek().text[0] == c; }
  bool IsBegin() const { return IsWord("BEGIN") || IsPunct('{'); }
  bool IsEndBlock() const { return IsWord("END") || IsPunct('}'); }
  void ExpectBegin() {
    if (!IsBegin()) Fail(Where(), "BEGIN expected");
    ++i_;
  }
  void SkipComma() {
    if (IsPunct(',')) ++i_;
  }

  // Numeric expression: terms joined by | + -, a term being a number, -term, ~term, NOT term
  // or a parenthesised expression.
  std::uint32_t Term() {
    if (IsPunct('(')) {
      ++i_;
      std::uint32_t v = Expr();
      if (!IsPunct(')')) Fail(Where(), "')' expected");
      ++i_;
      return v;
    }
    if (IsPunct('-')) {
      ++i_;
      return static_cast<std::uint32_t>(-static_cast<std::int64_t>(Term()));
    }
    if (IsPunct('~') || IsWord("NOT")) {
      ++i_;
      return ~Term();
    }
    Token t = Next();
    if (t.kind != Tok::Number) Fail(t.where, "number expected, found '" + t.text + "'");
    lastLong_ = t.isLong;
    return t.value;
  }
  std::uint32_t Expr() {
    std::uint32_t v = Term();
    while (IsPunct('|') || IsPunct('+') || IsPunct('-') || IsPunct('&')) {
      char op = Next().text[0];
      std::uint32_t r = Term();
      v = op == '|' ? (v | r) : op == '+' ? v + r : op == '-' ? v - r : (v & r);
    }
    return v;
  }

  Id NameOrId() {
    if (Peek().kind == Tok::Number || IsPunct('(') || IsPunct('-')) return Id{Expr(), {}};
    Token t = Next();
    if (t.kind != Tok::Ident && t.kind != Tok::String) Fail(t.where, "resource name expected");
    return Id{0, Upper(Utf8ToUtf16(t.text, t.where))};
  }

  void Language(std::uint16_t& lang) {
    ++i_;  // LANGUAGE
    std::uint32_t a = Expr();
    if (IsPunct(',')) {
      ++i_;
      std::uint32_t b = Expr();
      lang = static_cast<std::uint16_t>((b << 10) | a);
    } else {
      lang = static_cast<std::uint16_t>(a);
    }
  }

  // Memory and load options of old scripts, and CHARACTERISTICS / VERSION, carry nothing here.
  void SkipOptions(std::uint16_t& lang) {
    while (true) {
      if (IsWord("LANGUAGE")) {
        Language(lang);
      } else if (IsWord("CHARACTERISTICS") || IsWord("VERSION")) {
        ++i_;
        Expr();
      } else if (IsWord("DISCARDABLE") || IsWord("MOVEABLE") || IsWord("FIXED") || IsWord("PURE") || IsWord("IMPURE") ||
                 IsWord("PRELOAD") || IsWord("LOADONCALL")) {
        ++i_;
      } else {
        return;
      }
    }
  }

  void Statement() {
    if (IsWord("LANGUAGE")) {
      Language(lang_);
      return;
    }
    if (IsWord("STRINGTABLE")) {
      StringTable();
      return;
    }
    Id name = NameOrId();
    if (AtEnd()) Fail(Where(), "resource type expected");
    if (IsWord("VERSIONINFO")) {
      ++i_;
      VersionInfo(name);
      return;
    }
    if (IsWord("DIALOG") || IsWord("DIALOGEX")) {
      ++i_;
      Dialog(name);
      return;
    }
    if (IsWord("ICON")) {
      ++i_;
      Icon(name);
      return;
    }
    Token typeTok = Peek();
    Id type;
    static const std::map<std::string, std::uint32_t> kTypes = {
        {"RCDATA", 10}, {"BITMAP", 2}, {"HTML", 23}, {"MANIFEST", 24}};
    if (typeTok.kind == Tok::Ident) {
      if (typeTok.text == "MENU" || typeTok.text == "CURSOR" || typeTok.text == "ACCELERATORS")
        Fail(typeTok.where, typeTok.text + " resources are not supported by this build yet");
      auto k = kTypes.find(typeTok.text);
      type = k != kTypes.end() ? Id{k->second, {}} : Id{0, Upper(Utf8ToUtf16(typeTok.text, typeTok.where))};
      ++i_;
    } else if (typeTok.kind == Tok::Number) {
      type = Id{Expr(), {}};
    } else if (typeTok.kind == Tok::String) {
      type = Id{0, Upper(Utf8ToUtf16(typeTok.text, typeTok.where))};
      ++i_;
    } else {
      Fail(typeTok.where, "resource type expected");
    }
    std::uint16_t lang = lang_;
    SkipOptions(lang);
    Resource r;
    r.type = type;
    r.name = name;
    r.lang = lang;
    if (Peek().kind == Tok::String && !IsBegin()) {
      Token f = Next();
      fs::path file = dir_ / f.text;
      std::ifstream in(file, std::ios::binary);
      if (!in) Fail(f.where, "cannot read " + file.string());
      deps_.insert(fs::absolute(file));
      r.data.assign(std::istreambuf_iterator<char>(in), {});
      if (type.name.empty() && type.id == 2) {
        // A bitmap resource is the file without its 14-byte file header.
        if (r.data.size() < 14 || r.data[0] != 'B' || r.data[1] != 'M')
          Fail(f.where, file.string() + " is not a bitmap file");
        r.data.erase(r.data.begin(), r.data.begin() + 14);
      }
    } else {
      ExpectBegin();
      while (!IsEndBlock()) {
        if (Peek().kind == Tok::String) {
          Token s = Next();
          r.data.insert(r.data.end(), s.text.begin(), s.text.end());
        } else {
          std::uint32_t v = Expr();
          if (lastLong_)
            Put32(r.data, v);
          else
            Put16(r.data, v);
        }
        SkipComma();
      }
      ++i_;
    }
    Add(std::move(r));
  }

  // name ICON "file.ico": each image of the icon file becomes an RT_ICON resource and the icon's
  // directory an RT_GROUP_ICON resource of that name (entries as in the file, with the image's
  // resource id in place of its file offset). Image ids: the icon's number times 16 plus the
  // image's index, so that icons compiled from separate scripts into one module never meet.
  void Icon(const Id& name) {
    std::uint16_t lang = lang_;
    SkipOptions(lang);
    Token f = Next();
    if (f.kind != Tok::String) Fail(f.where, "icon file name expected");
    fs::path file = dir_ / f.text;
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail(f.where, "cannot read " + file.string());
    deps_.insert(fs::absolute(file));
    std::vector<std::uint8_t> ico((std::istreambuf_iterator<char>(in)), {});
    auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(ico[at] | (ico[at + 1] << 8)); };
    auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (ico.size() < 6 || u16(0) != 0 || u16(2) != 1 || u16(4) == 0)
      Fail(f.where, file.string() + " is not an icon file");
    std::uint32_t count = u16(4);
    if (ico.size() < 6 + 16 * static_cast<std::size_t>(count)) Fail(f.where, file.string() + " is cut short");
    if (name.name.empty() && (name.id == 0 || name.id >= 0x1000 || count > 16))
      Fail(f.where, "an icon's number is 1..4095 with at most 16 images");
    if (!name.name.empty() && count > 16) Fail(f.where, "an icon holds at most 16 images");
    std::uint32_t base = name.name.empty() ? name.id * 16 : 0xF000 + 16 * (namedIcons_++ % 0x100);
    Resource group;
    group.type = Id{14, {}};
    group.name = name;
    group.lang = lang;
    Put16(group.data, 0);
    Put16(group.data, 1);
    Put16(group.data, count);
    for (std::uint32_t k = 0; k < count; ++k) {
      std::size_t e = 6 + 16 * static_cast<std::size_t>(k);
      std::uint32_t size = u32(e + 8), offset = u32(e + 12);
      if (offset > ico.size() || size > ico.size() - offset || size < 40)
        Fail(f.where, file.string() + ": image " + std::to_string(k) + " lies outside the file");
      Resource image;
      image.type = Id{3, {}};
      image.name = Id{base + k, {}};
      image.lang = lang;
      image.data.assign(ico.begin() + offset, ico.begin() + offset + size);
      Add(std::move(image));
      group.data.insert(group.data.end(), ico.begin() + static_cast<std::ptrdiff_t>(e),
                        ico.begin() + static_cast<std::ptrdiff_t>(e) + 12);
      Put16(group.data, base + k);
    }
    Add(std::move(group));
  }

  void Add(Resource r) {
    for (const auto& o : out_)
      if (o.type == r.type && o.name == r.name && o.lang == r.lang) Fail(Where(), "duplicate resource");
    out_.push_back(std::move(r));
  }

  void StringTable() {
    ++i_;
    std::uint16_t lang = lang_;
    SkipOptions(lang);
    ExpectBegin();
    while (!IsEndBlock()) {
      std::string where = Where();
      std::uint32_t id = Expr();
      if (id > 0xFFFF) Fail(where, "string id above 65535");
      SkipComma();
      Token s = Next();
      if (s.kind != Tok::String) Fail(s.where, "string expected");
      std::u16string text = Utf8ToUtf16(s.text, s.where);
      // Adjacent strings are joined, as the resource compiler does.
      while (Peek().kind == Tok::String) {
        Token more = Next();
        text += Utf8ToUtf16(more.text, more.where);
      }
      if (text.size() > 0xFFFF) Fail(where, "string too long");
      auto& table = strings_[{lang, id / 16 + 1}];
      if (!table.emplace(id, std::move(text)).second)
        Fail(where, "string " + std::to_string(id) + " defined twice in one language");
    }
    ++i_;
  }

  // A style: the defaults, then terms joined by '|', where "NOT x" clears x from the defaults.
  std::uint32_t Style(std::uint32_t value) {
    bool first = true;
    while (first || IsPunct('|')) {
      if (!first) ++i_;
      first = false;
      if (IsWord("NOT")) {
        ++i_;
        value &= ~Term();
      } else {
        value |= Term();
      }
    }
    return value;
  }

  // A dialog's text or ordinal field: a string, or 0xFFFF and an id.
  static void PutNameOrOrdinal(std::vector<std::uint8_t>& b, const Id& id) {
    if (id.name.empty()) {
      Put16(b, 0xFFFF);
      Put16(b, id.id & 0xFFFF);
    } else {
      PutWide(b, id.name, true);
    }
  }

  struct DialogItem {
    std::uint32_t exStyle = 0, style = 0, id = 0;
    std::int32_t x = 0, y = 0, cx = 0, cy = 0;
    Id windowClass;  // an ordinal of a predefined class, or a class name (case kept)
    bool titleIsId = false;
    std::u16string title;
    std::uint32_t titleId = 0;
  };

  std::int32_t Coord() { return static_cast<std::int32_t>(Expr()); }

  // The class of a CONTROL statement: the predefined ones by ordinal.
  Id ControlClass(const Token& t) {
    static const std::map<std::string, std::uint32_t> kClasses = {
        {"BUTTON", 0x80}, {"EDIT", 0x81}, {"STATIC", 0x82}, {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
    std::string upper = t.text;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto k = kClasses.find(upper);
    if (k != kClasses.end()) return Id{k->second, {}};
    return Id{0, Utf8ToUtf16(t.text, t.where)};
  }

  DialogItem Control() {
    constexpr std::uint32_t kChild = 0x50000000u;  // WS_CHILD | WS_VISIBLE
    constexpr std::uint32_t kTabStop = 0x00010000u, kGroup = 0x00020000u, kBorder = 0x00800000u;
    struct Kind {
      std::uint32_t cls;
      std::uint32_t style;
      bool text;  // has a text field first
    };
    static const std::map<std::string, Kind> kKinds = {
        {"LTEXT", {0x82, kChild | kGroup | 0x0, true}},
        {"RTEXT", {0x82, kChild | kGroup | 0x2, true}},
        {"CTEXT", {0x82, kChild | kGroup | 0x1, true}},
        {"PUSHBUTTON", {0x80, kChild | kTabStop | 0x0, true}},
        {"DEFPUSHBUTTON", {0x80, kChild | kTabStop | 0x1, true}},
        {"CHECKBOX", {0x80, kChild | kTabStop | 0x2, true}},
        {"AUTOCHECKBOX", {0x80, kChild | kTabStop | 0x3, true}},
        {"RADIOBUTTON", {0x80, kChild | kTabStop | 0x4, true}},
        {"AUTORADIOBUTTON", {0x80, kChild | kTabStop | 0x9, true}},
        {"GROUPBOX", {0x80, kChild | 0x7, true}},
        {"STATE3", {0x80, kChild | kTabStop | 0x5, true}},
        {"AUTO3STATE", {0x80, kChild | kTabStop | 0x6, true}},
        {"EDITTEXT", {0x81, kChild | kTabStop | kBorder, false}},
        {"COMBOBOX", {0x85, kChild | kTabStop | 0x1, false}},
        {"LISTBOX", {0x83, kChild | kBorder | 0x1, false}},
        {"SCROLLBAR", {0x84, kChild, false}},
        {"ICON", {0x82, kChild | 0x3, true}},
    };
    Token word = Next();
    DialogItem item;
    auto textField = [&] {
      if (Peek().kind == Tok::String) {
        Token t = Next();
        item.title = Utf8ToUtf16(t.text, t.where);
      } else if (Peek().kind == Tok::Number || IsPunct('(') || IsPunct('-')) {
        item.titleIsId = true;
        item.titleId = Expr();
      } else {
        Token t = Next();
        if (t.kind != Tok::Ident) Fail(t.where, "control text expected");
        item.title = Upper(Utf8ToUtf16(t.text, t.where));  // a resource name (an icon's)
      }
      SkipComma();
    };
    if (word.kind == Tok::Ident && word.text == "CONTROL") {
      textField();
      item.id = Expr();
      SkipComma();
      Token cls = Next();
      if (cls.kind != Tok::String && cls.kind != Tok::Ident) Fail(cls.where, "control class expected");
      item.windowClass = ControlClass(cls);
      SkipComma();
      item.style = Style(kChild);
      SkipComma();
      item.x = Coord();
      SkipComma();
      item.y = Coord();
      SkipComma();
      item.cx = Coord();
      SkipComma();
      item.cy = Coord();
      if (IsPunct(',')) {
        ++i_;
        item.exStyle = Expr();
      }
      return item;
    }
    auto k = word.kind == Tok::Ident ? kKinds.find(word.text) : kKinds.end();
    if (k == kKinds.end()) Fail(word.where, "control statement expected, found '" + word.text + "'");
    item.windowClass = Id{k->second.cls, {}};
    if (k->second.text) textField();
    item.id = Expr();
    SkipComma();
    item.x = Coord();
    SkipComma();
    item.y = Coord();
    bool icon = word.text == "ICON";
    if (!icon || IsPunct(',')) {
      SkipComma();
      item.cx = Coord();
      SkipComma();
      item.cy = Coord();
    }
    item.style = k->second.style;
    if (IsPunct(',')) {
      ++i_;
      item.style = Style(item.style);
      if (IsPunct(',')) {
        ++i_;
        item.exStyle = Expr();
      }
    }
    if (icon && item.title.empty() && !item.titleIsId) item.titleIsId = true;
    return item;
  }

  // DIALOG and DIALOGEX compile to the extended template (DLGTEMPLATEEX with DLGITEMTEMPLATEEX
  // items), little-endian, every item DWORD-aligned.
  void Dialog(const Id& name) {
    std::int32_t box[4];
    for (int k = 0; k < 4; ++k) {
      box[k] = Coord();
      if (k < 3) SkipComma();
    }
    std::uint32_t helpId = 0;
    if (IsPunct(',')) {
      ++i_;
      helpId = Expr();
    }
    std::uint16_t lang = lang_;
    std::uint32_t style = 0x80880000u;  // WS_POPUP | WS_BORDER | WS_SYSMENU
    std::uint32_t exStyle = 0;
    bool styleGiven = false, hasFont = false;
    std::u16string caption, face, className;
    Id menu;
    bool hasMenu = false;
    std::uint32_t pointSize = 0, weight = 0, italic = 0, charset = 1;
    while (!IsBegin()) {
      Token t = Next();
      if (t.kind != Tok::Ident) Fail(t.where, "dialog statement expected");
      if (t.text == "STYLE") {
        style = Style(0);
        styleGiven = true;
      } else if (t.text == "EXSTYLE") {
        exStyle = Expr();
      } else if (t.text == "CAPTION") {
        Token c = Next();
        if (c.kind != Tok::String) Fail(c.where, "caption text expected");
        caption = Utf8ToUtf16(c.text, c.where);
      } else if (t.text == "FONT") {
        hasFont = true;
        pointSize = Expr();
        SkipComma();
        Token f = Next();
        if (f.kind != Tok::String) Fail(f.where, "font name expected");
        face = Utf8ToUtf16(f.text, f.where);
        if (IsPunct(',')) {
          ++i_;
          weight = Expr();
        }
        if (IsPunct(',')) {
          ++i_;
          italic = Expr();
        }
        if (IsPunct(',')) {
          ++i_;
          charset = Expr();
        }
      } else if (t.text == "MENU") {
        hasMenu = true;
        menu = NameOrId();
      } else if (t.text == "CLASS") {
        Token c = Next();
        className = Utf8ToUtf16(c.text, c.where);
      } else if (t.text == "LANGUAGE") {
        --i_;
        Language(lang);
      } else if (t.text == "CHARACTERISTICS" || t.text == "VERSION") {
        Expr();
      } else {
        Fail(t.where, "unknown dialog statement " + t.text);
      }
    }
    if (!caption.empty() && !styleGiven) style |= 0x00C00000u;  // WS_CAPTION
    if (hasFont) style |= 0x40u;                                // DS_SETFONT
    ExpectBegin();
    std::vector<DialogItem> items;
    while (!IsEndBlock()) items.push_back(Control());
    ++i_;
    if (items.size() > 0xFFFF) Fail(Where(), "too many controls");

    Resource r;
    r.type.id = 5;
    r.name = name;
    r.lang = lang;
    auto& b = r.data;
    Put16(b, 1);
    Put16(b, 0xFFFF);
    Put32(b, helpId);
    Put32(b, exStyle);
    Put32(b, style);
    Put16(b, static_cast<std::uint32_t>(items.size()));
    for (int k = 0; k < 4; ++k) Put16(b, static_cast<std::uint32_t>(box[k]) & 0xFFFF);
    if (hasMenu)
      PutNameOrOrdinal(b, menu);
    else
      Put16(b, 0);
    if (!className.empty())
      PutWide(b, className, true);
    else
      Put16(b, 0);
    PutWide(b, caption, true);
    if (style & 0x40u) {
      Put16(b, pointSize);
      Put16(b, weight);
      b.push_back(static_cast<std::uint8_t>(italic));
      b.push_back(static_cast<std::uint8_t>(charset));
      PutWide(b, face, true);
    }
    for (const auto& it : items) {
      Align(b, 4);
      Put32(b, 0);  // help id
      Put32(b, it.exStyle);
      Put32(b, it.style);
      Put16(b, static_cast<std::uint32_t>(it.x) & 0xFFFF);
      Put16(b, static_cast<std::uint32_t>(it.y) & 0xFFFF);
      Put16(b, static_cast<std::uint32_t>(it.cx) & 0xFFFF);
      Put16(b, static_cast<std::uint32_t>(it.cy) & 0xFFFF);
      Put32(b, it.id);
      PutNameOrOrdinal(b, it.windowClass);
      if (it.titleIsId)
        PutNameOrOrdinal(b, Id{it.titleId, {}});
      else
        PutWide(b, it.title, true);
      Put16(b, 0);  // no creation data
    }
    Add(std::move(r));
  }

  void FourParts(std::uint32_t& ms, std::uint32_t& ls) {
    std::uint32_t p[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      p[k] = Expr() & 0xFFFF;
      if (k < 3) {
        if (!IsPunct(',')) break;
        ++i_;
      }
    }
    ms = (p[0] << 16) | p[1];
    ls = (p[2] << 16) | p[3];
  }

  VersionNode VersionBlock(const std::u16string& key) {
    VersionNode n;
    n.key = key;
    ExpectBegin();
    while (!IsEndBlock()) {
      if (IsWord("BLOCK")) {
        ++i_;
        Token k = Next();
        if (k.kind != Tok::String) Fail(k.where, "block name expected");
        n.children.push_back(VersionBlock(Utf8ToUtf16(k.text, k.where)));
      } else if (IsWord("VALUE")) {
        ++i_;
        Token k = Next();
        if (k.kind != Tok::String) Fail(k.where, "value name expected");
        VersionNode v;
        v.key = Utf8ToUtf16(k.text, k.where);
        v.hasValue = true;
        SkipComma();
        if (Peek().kind == Tok::String) {
          v.text = true;
          while (Peek().kind == Tok::String) {
            Token s = Next();
            v.textValue += Utf8ToUtf16(s.text, s.where);
            SkipComma();
          }
        } else {
          v.text = false;
          while (Peek().kind == Tok::Number || IsPunct('(') || IsPunct('-')) {
            std::uint32_t x = Expr();
            if (lastLong_)
              Put32(v.binary, x);
            else
              Put16(v.binary, x);
            SkipComma();
          }
        }
        n.children.push_back(std::move(v));
      } else {
        Fail(Where(), "BLOCK or VALUE expected");
      }
    }
    ++i_;
    return n;
  }

  void VersionInfo(const Id& name) {
    std::uint32_t fixed[13] = {0xFEEF04BDu, 0x00010000u, 0, 0, 0, 0, 0x3F, 0, 0x40004, 0, 0, 0, 0};
    std::uint16_t lang = lang_;
    while (!IsBegin()) {
      Token t = Next();
      if (t.kind != Tok::Ident) Fail(t.where, "version statement expected");
      if (t.text == "FILEVERSION")
        FourParts(fixed[2], fixed[3]);
      else if (t.text == "PRODUCTVERSION")
        FourParts(fixed[4], fixed[5]);
      else if (t.text == "FILEFLAGSMASK")
        fixed[6] = Expr();
      else if (t.text == "FILEFLAGS")
        fixed[7] = Expr();
      else if (t.text == "FILEOS")
        fixed[8] = Expr();
      else if (t.text == "FILETYPE")
        fixed[9] = Expr();
      else if (t.text == "FILESUBTYPE")
        fixed[10] = Expr();
      else if (t.text == "LANGUAGE") {
        --i_;
        Language(lang);
      } else
        Fail(t.where, "unknown version statement " + t.text);
    }
    VersionNode root = VersionBlock(u"VS_VERSION_INFO");
    root.text = false;
    root.hasValue = true;
    for (std::uint32_t v : fixed) Put32(root.binary, v);
    Resource r;
    r.type.id = 16;
    r.name = name;
    r.lang = lang;
    WriteVersionNode(r.data, root);
    Add(std::move(r));
  }

  std::vector<Token> t_;
  std::size_t i_ = 0;
  fs::path dir_;
  std::set<fs::path>& deps_;
  std::uint16_t lang_ = 0;
  bool lastLong_ = false;
  std::uint32_t namedIcons_ = 0;
  std::vector<Resource> out_;
  std::map<std::pair<std::uint16_t, std::uint32_t>, std::map<std::uint32_t, std::u16string>> strings_;
};

std::vector<std::uint8_t> Blob(const std::vector<Resource>& resources) {
  std::vector<std::uint8_t> b(fmt::kMagic, fmt::kMagic + 4);
  Put32(b, fmt::kVersion);
  Put32(b, 0);  // size, set below
  Put32(b, static_cast<std::uint32_t>(resources.size()));
  std::size_t table = b.size();
  b.resize(table + resources.size() * fmt::kEntrySize, 0);
  for (std::size_t k = 0; k < resources.size(); ++k) {
    const auto& r = resources[k];
    std::size_t e = table + k * fmt::kEntrySize;
    auto putName = [&](const Id& id, std::size_t at) {
      if (id.name.empty()) {
        Set32(b, at, id.id);
        Set32(b, at + 4, 0);
      } else {
        Align(b, 2);
        Set32(b, at, 0);
        Set32(b, at + 4, static_cast<std::uint32_t>(b.size()));
        PutWide(b, id.name, true);
      }
    };
    putName(r.type, e);
    putName(r.name, e + 8);
    Set32(b, e + 16, r.lang);
    Align(b, 8);
    Set32(b, e + 20, static_cast<std::uint32_t>(b.size()));
    Set32(b, e + 24, static_cast<std::uint32_t>(r.data.size()));
    b.insert(b.end(), r.data.begin(), r.data.end());
  }
  Align(b, 8);
  Set32(b, 8, static_cast<std::uint32_t>(b.size()));
  return b;
}

// The language constants resource scripts use, and the version constants.
std::map<std::string, std::uint32_t> StandardMacros() {
  return {{"LANG_NEUTRAL", 0x00},
          {"SUBLANG_NEUTRAL", 0x00},
          {"SUBLANG_DEFAULT", 0x01},
          {"LANG_CHINESE", 0x04},
          {"SUBLANG_CHINESE_SIMPLIFIED", 0x02},
          {"LANG_GERMAN", 0x07},
          {"SUBLANG_GERMAN", 0x01},
          {"LANG_ENGLISH", 0x09},
          {"SUBLANG_ENGLISH_US", 0x01},
          {"LANG_SPANISH", 0x0A},
          {"SUBLANG_SPANISH_MODERN", 0x03},
          {"LANG_FRENCH", 0x0C},
          {"SUBLANG_FRENCH", 0x01},
          {"LANG_ITALIAN", 0x10},
          {"SUBLANG_ITALIAN", 0x01},
          {"LANG_JAPANESE", 0x11},
          {"SUBLANG_JAPANESE_JAPAN", 0x01},
          {"LANG_KOREAN", 0x12},
          {"SUBLANG_KOREAN", 0x01},
          {"LANG_RUSSIAN", 0x19},
          {"SUBLANG_RUSSIAN_RUSSIA", 0x01},
          {"LANG_TURKISH", 0x1F},
          {"SUBLANG_TURKISH_TURKEY", 0x01},
          {"VS_FFI_FILEFLAGSMASK", 0x3F},
          {"VS_FF_DEBUG", 0x1},
          {"VS_FF_PRERELEASE", 0x2},
          {"VOS_UNKNOWN", 0},
          {"VOS_NT", 0x40000},
          {"VOS__WINDOWS32", 0x4},
          {"VOS_NT_WINDOWS32", 0x40004},
          {"VFT_UNKNOWN", 0},
          {"VFT_APP", 1},
          {"VFT_DLL", 2},
          {"VFT_DRV", 3},
          {"VFT2_UNKNOWN", 0},
          {"VFT2_DRV_PRINTER", 1},
          // Window, dialog and control styles.
          {"WS_OVERLAPPED", 0},
          {"WS_POPUP", 0x80000000u},
          {"WS_CHILD", 0x40000000},
          {"WS_MINIMIZE", 0x20000000},
          {"WS_VISIBLE", 0x10000000},
          {"WS_DISABLED", 0x08000000},
          {"WS_CLIPSIBLINGS", 0x04000000},
          {"WS_CLIPCHILDREN", 0x02000000},
          {"WS_CAPTION", 0x00C00000},
          {"WS_BORDER", 0x00800000},
          {"WS_DLGFRAME", 0x00400000},
          {"WS_VSCROLL", 0x00200000},
          {"WS_HSCROLL", 0x00100000},
          {"WS_SYSMENU", 0x00080000},
          {"WS_THICKFRAME", 0x00040000},
          {"WS_GROUP", 0x00020000},
          {"WS_TABSTOP", 0x00010000},
          {"WS_MINIMIZEBOX", 0x00020000},
          {"WS_MAXIMIZEBOX", 0x00010000},
          {"WS_EX_DLGMODALFRAME", 0x1},
          {"WS_EX_NOPARENTNOTIFY", 0x4},
          {"WS_EX_TOPMOST", 0x8},
          {"WS_EX_TRANSPARENT", 0x20},
          {"WS_EX_TOOLWINDOW", 0x80},
          {"WS_EX_WINDOWEDGE", 0x100},
          {"WS_EX_CLIENTEDGE", 0x200},
          {"WS_EX_CONTEXTHELP", 0x400},
          {"WS_EX_CONTROLPARENT", 0x10000},
          {"WS_EX_STATICEDGE", 0x20000},
          {"WS_EX_APPWINDOW", 0x40000},
          {"DS_ABSALIGN", 0x1},
          {"DS_SYSMODAL", 0x2},
          {"DS_3DLOOK", 0x4},
          {"DS_FIXEDSYS", 0x8},
          {"DS_NOFAILCREATE", 0x10},
          {"DS_LOCALEDIT", 0x20},
          {"DS_SETFONT", 0x40},
          {"DS_MODALFRAME", 0x80},
          {"DS_NOIDLEMSG", 0x100},
          {"DS_SETFOREGROUND", 0x200},
          {"DS_CONTROL", 0x400},
          {"DS_CENTER", 0x800},
          {"DS_CENTERMOUSE", 0x1000},
          {"DS_CONTEXTHELP", 0x2000},
          {"DS_SHELLFONT", 0x48},
          {"SS_LEFT", 0x0},
          {"SS_CENTER", 0x1},
          {"SS_RIGHT", 0x2},
          {"SS_ICON", 0x3},
          {"SS_BLACKRECT", 0x4},
          {"SS_GRAYRECT", 0x5},
          {"SS_WHITERECT", 0x6},
          {"SS_BLACKFRAME", 0x7},
          {"SS_GRAYFRAME", 0x8},
          {"SS_WHITEFRAME", 0x9},
          {"SS_SIMPLE", 0xB},
          {"SS_LEFTNOWORDWRAP", 0xC},
          {"SS_OWNERDRAW", 0xD},
          {"SS_BITMAP", 0xE},
          {"SS_ETCHEDHORZ", 0x10},
          {"SS_ETCHEDVERT", 0x11},
          {"SS_ETCHEDFRAME", 0x12},
          {"SS_NOPREFIX", 0x80},
          {"SS_NOTIFY", 0x100},
          {"SS_CENTERIMAGE", 0x200},
          {"SS_RIGHTJUST", 0x400},
          {"SS_REALSIZEIMAGE", 0x800},
          {"SS_SUNKEN", 0x1000},
          {"SS_ENDELLIPSIS", 0x4000},
          {"BS_PUSHBUTTON", 0x0},
          {"BS_DEFPUSHBUTTON", 0x1},
          {"BS_CHECKBOX", 0x2},
          {"BS_AUTOCHECKBOX", 0x3},
          {"BS_RADIOBUTTON", 0x4},
          {"BS_3STATE", 0x5},
          {"BS_AUTO3STATE", 0x6},
          {"BS_GROUPBOX", 0x7},
          {"BS_AUTORADIOBUTTON", 0x9},
          {"BS_OWNERDRAW", 0xB},
          {"BS_LEFTTEXT", 0x20},
          {"BS_ICON", 0x40},
          {"BS_BITMAP", 0x80},
          {"BS_LEFT", 0x100},
          {"BS_RIGHT", 0x200},
          {"BS_CENTER", 0x300},
          {"BS_TOP", 0x400},
          {"BS_BOTTOM", 0x800},
          {"BS_VCENTER", 0xC00},
          {"BS_PUSHLIKE", 0x1000},
          {"BS_MULTILINE", 0x2000},
          {"BS_NOTIFY", 0x4000},
          {"BS_FLAT", 0x8000},
          {"ES_LEFT", 0x0},
          {"ES_CENTER", 0x1},
          {"ES_RIGHT", 0x2},
          {"ES_MULTILINE", 0x4},
          {"ES_UPPERCASE", 0x8},
          {"ES_LOWERCASE", 0x10},
          {"ES_PASSWORD", 0x20},
          {"ES_AUTOVSCROLL", 0x40},
          {"ES_AUTOHSCROLL", 0x80},
          {"ES_NOHIDESEL", 0x100},
          {"ES_OEMCONVERT", 0x400},
          {"ES_READONLY", 0x800},
          {"ES_WANTRETURN", 0x1000},
          {"ES_NUMBER", 0x2000},
          {"CBS_SIMPLE", 0x1},
          {"CBS_DROPDOWN", 0x2},
          {"CBS_DROPDOWNLIST", 0x3},
          {"CBS_OWNERDRAWFIXED", 0x10},
          {"CBS_OWNERDRAWVARIABLE", 0x20},
          {"CBS_AUTOHSCROLL", 0x40},
          {"CBS_OEMCONVERT", 0x80},
          {"CBS_SORT", 0x100},
          {"CBS_HASSTRINGS", 0x200},
          {"CBS_NOINTEGRALHEIGHT", 0x400},
          {"CBS_DISABLENOSCROLL", 0x800},
          {"LBS_NOTIFY", 0x1},
          {"LBS_SORT", 0x2},
          {"LBS_NOREDRAW", 0x4},
          {"LBS_MULTIPLESEL", 0x8},
          {"LBS_OWNERDRAWFIXED", 0x10},
          {"LBS_OWNERDRAWVARIABLE", 0x20},
          {"LBS_HASSTRINGS", 0x40},
          {"LBS_USETABSTOPS", 0x80},
          {"LBS_NOINTEGRALHEIGHT", 0x100},
          {"LBS_MULTICOLUMN", 0x200},
          {"LBS_WANTKEYBOARDINPUT", 0x400},
          {"LBS_EXTENDEDSEL", 0x800},
          {"LBS_DISABLENOSCROLL", 0x1000},
          {"LBS_NOSEL", 0x4000},
          {"LBS_STANDARD", 0xA00003},
          {"SBS_HORZ", 0x0},
          {"SBS_VERT", 0x1},
          {"TBS_AUTOTICKS", 0x1},
          {"TBS_VERT", 0x2},
          {"TBS_HORZ", 0x0},
          {"TBS_TOP", 0x4},
          {"TBS_BOTTOM", 0x0},
          {"TBS_LEFT", 0x4},
          {"TBS_RIGHT", 0x0},
          {"TBS_BOTH", 0x8},
          {"TBS_NOTICKS", 0x10},
          {"TBS_ENABLESELRANGE", 0x20},
          {"TBS_FIXEDLENGTH", 0x40},
          {"TBS_NOTHUMB", 0x80},
          {"TBS_TOOLTIPS", 0x100},
          {"PBS_SMOOTH", 0x1},
          {"PBS_VERTICAL", 0x4},
          {"PBS_MARQUEE", 0x8},
          {"UDS_WRAP", 0x1},
          {"UDS_SETBUDDYINT", 0x2},
          {"UDS_ALIGNRIGHT", 0x4},
          {"UDS_ALIGNLEFT", 0x8},
          {"UDS_AUTOBUDDY", 0x10},
          {"UDS_ARROWKEYS", 0x20},
          {"UDS_HORZ", 0x40},
          {"UDS_NOTHOUSANDS", 0x80},
          {"WS_EX_ACCEPTFILES", 0x10},
          {"LVS_ICON", 0x0},
          {"LVS_REPORT", 0x1},
          {"LVS_SMALLICON", 0x2},
          {"LVS_LIST", 0x3},
          {"LVS_SINGLESEL", 0x4},
          {"LVS_SHOWSELALWAYS", 0x8},
          {"LVS_SORTASCENDING", 0x10},
          {"LVS_NOCOLUMNHEADER", 0x4000},
          {"LVS_NOSORTHEADER", 0x8000},
          {"IDOK", 1},
          {"IDCANCEL", 2},
          {"IDABORT", 3},
          {"IDRETRY", 4},
          {"IDIGNORE", 5},
          {"IDYES", 6},
          {"IDNO", 7},
          {"IDC_STATIC", 0xFFFFFFFFu}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: kqrc <source.rc> <output.cpp> [<output.d>]\n");
    return 2;
  }
  fs::path source = fs::absolute(argv[1]);
  std::ifstream in(source, std::ios::binary);
  if (!in) Fail(source.string(), "cannot read the resource source");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    text.erase(0, 3);

  auto macros = StandardMacros();
  std::set<fs::path> deps;
  Lexer lexer(text, source.string(), macros, deps);
  Parser parser(lexer.Run(), source.parent_path(), deps);
  std::vector<std::uint8_t> blob = Blob(parser.Run());

  std::ostringstream out;
  out << "// Generated by kqrc from " << source.filename().string() << "; do not edit.\n"
      << "// The module's resources, read by the platform's loader from the module file.\n"
      << "namespace {\n"
      << "alignas(8) __attribute__((section(\"" << kq::loader::format::kSectionName
      << "\"), used)) const unsigned char kResources[" << blob.size() << "] = {";
  for (std::size_t k = 0; k < blob.size(); ++k) {
    if (k % 16 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(blob[k]) << ',';
  }
  out << "\n};\n}  // namespace\n";

  // Write only on change, so an unchanged source does not rebuild its module.
  std::string generated = out.str();
  {
    std::ifstream old(argv[2], std::ios::binary);
    std::stringstream os;
    if (old) os << old.rdbuf();
    if (!old || os.str() != generated) {
      std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
      o << generated;
      if (!o) Fail(argv[2], "cannot write");
    }
  }
  if (argc == 4) {
    std::ofstream d(argv[3], std::ios::trunc);
    d << argv[2] << ":";
    d << " " << source.string();
    for (const auto& p : deps) d << " \\\n  " << p.string();
    d << "\n";
  }
  return 0;
}
