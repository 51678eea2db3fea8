// Text on FreeType with fontconfig (see fonts.h).
#include "fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "platform/host.h"
#include "surface.h"

namespace kq::ui::detail {
namespace {

// The families the window system draws with. The user-interface family stands for the Windows
// dialog fonts: chosen by measuring the package's dialogs, laid out in dialog units for 8-point
// "MS Shell Dlg", with each candidate (the layout check's test holds them to it). The CJK
// families carry the Han forms of each language; Latin text in a Japanese dialog font ("MS UI
// Gothic") is drawn by the Japanese family, as it is on Windows.
constexpr const char* kUiFamily = "Liberation Sans";
constexpr const char* kUiFallbackFamily = "DejaVu Sans";
constexpr const char* kJapaneseFamily = "Noto Sans CJK JP";
// The Japanese dialog faces have lines one character high (no leading), as these two do; the
// CJK families above have tall lines made for every script, and would stretch a dialog laid out
// in dialog units for a Japanese face.
constexpr const char* kJapaneseDialogFamily = "IPAPGothic";
constexpr const char* kJapaneseFixedFamily = "IPAGothic";
constexpr const char* kKoreanFamily = "Noto Sans CJK KR";
constexpr const char* kChineseFamily = "Noto Sans CJK SC";
constexpr const char* kSerifFamily = "Liberation Serif";
constexpr const char* kMonoFamily = "Liberation Mono";

// Windows face names and the families that draw them, in order of preference.
struct FaceMap {
  std::u16string_view face;  // lower case
  const char* families[2];
};
constexpr FaceMap kFaceMap[] = {
    {u"", {kUiFamily, kUiFallbackFamily}},
    {u"ms shell dlg", {kUiFamily, kUiFallbackFamily}},
    {u"ms shell dlg 2", {kUiFamily, kUiFallbackFamily}},
    {u"ms sans serif", {kUiFamily, kUiFallbackFamily}},
    {u"microsoft sans serif", {kUiFamily, kUiFallbackFamily}},
    {u"tahoma", {kUiFamily, kUiFallbackFamily}},
    {u"segoe ui", {kUiFamily, kUiFallbackFamily}},
    {u"system", {kUiFamily, kUiFallbackFamily}},
    {u"arial", {kUiFamily, kUiFallbackFamily}},
    {u"verdana", {kUiFamily, kUiFallbackFamily}},
    {u"times new roman", {kSerifFamily, "serif"}},
    {u"courier new", {kMonoFamily, "monospace"}},
    {u"courier", {kMonoFamily, "monospace"}},
    {u"ms ui gothic", {kJapaneseDialogFamily, kJapaneseFamily}},
    {u"ms pgothic", {kJapaneseDialogFamily, kJapaneseFamily}},
    {u"ms gothic", {kJapaneseFixedFamily, kJapaneseFamily}},
    {u"meiryo", {kJapaneseFamily, kUiFamily}},
    {u"meiryo ui", {kJapaneseFamily, kUiFamily}},
    {u"yu gothic", {kJapaneseFamily, kUiFamily}},
    {u"gulim", {kKoreanFamily, kUiFamily}},
    {u"dotum", {kKoreanFamily, kUiFamily}},
    {u"malgun gothic", {kKoreanFamily, kUiFamily}},
    {u"simsun", {kChineseFamily, kUiFamily}},
    {u"nsimsun", {kChineseFamily, kUiFamily}},
    {u"simhei", {kChineseFamily, kUiFamily}},
    {u"microsoft yahei", {kChineseFamily, kUiFamily}},
};

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

// An installed face file and how it must be changed to give the style asked for.
struct FaceFile {
  std::string path;
  int index = 0;
  bool emboldened = false;  // bold asked, the file is not
  bool slanted = false;     // italic asked, the file is upright
  std::string family;
  bool operator<(const FaceFile& o) const { return std::tie(path, index) < std::tie(o.path, o.index); }
};

// The one FreeType library and fontconfig configuration of the process, with the fonts made so
// far: a font is expensive to open (the face file is read and its tables parsed), and every
// device context of every thread draws with the same few, so they are shared here.
class Engine {
 public:
  static Engine& Get() {
    static Engine* engine = new Engine;
    return *engine;
  }
  std::recursive_mutex& Mutex() { return mutex_; }
  FT_Library Library() const { return library_; }

  // The face of a family as fontconfig matches it; exact: only when the family itself is
  // installed. need: a character the face must have (0: none).
  std::optional<FaceFile> Match(const char* family, int weight, bool italic, const char* lang, char32_t need,
                                bool exact) {
    if (!config_) return std::nullopt;
    FcPattern* p = FcPatternCreate();
    if (family) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    if (lang) FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    if (need) {
      FcCharSet* set = FcCharSetCreate();
      FcCharSetAddChar(set, need);
      FcPatternAddCharSet(p, FC_CHARSET, set);
      FcCharSetDestroy(set);
    }
    FcConfigSubstitute(config_, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    FcPattern* m = FcFontMatch(config_, p, &result);
    FcPatternDestroy(p);
    if (!m) return std::nullopt;
    std::optional<FaceFile> out;
    FcChar8* file = nullptr;
    FcChar8* matched = nullptr;
    int index = 0, gotWeight = FC_WEIGHT_REGULAR, gotSlant = FC_SLANT_ROMAN;
    FcCharSet* set = nullptr;
    bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch &&
              FcPatternGetString(m, FC_FAMILY, 0, &matched) == FcResultMatch;
    if (ok && exact && family) {
      ok = false;
      for (int k = 0; !ok && FcPatternGetString(m, FC_FAMILY, k, &matched) == FcResultMatch; ++k)
        ok = FcStrCmpIgnoreCase(matched, reinterpret_cast<const FcChar8*>(family)) == 0;
    }
    if (ok && need) ok = FcPatternGetCharSet(m, FC_CHARSET, 0, &set) == FcResultMatch && FcCharSetHasChar(set, need);
    if (ok) {
      FcPatternGetInteger(m, FC_INDEX, 0, &index);
      FcPatternGetInteger(m, FC_WEIGHT, 0, &gotWeight);
      FcPatternGetInteger(m, FC_SLANT, 0, &gotSlant);
      FaceFile f;
      f.path = reinterpret_cast<const char*>(file);
      f.index = index;
      f.emboldened = weight >= FW_SEMIBOLD && gotWeight < FC_WEIGHT_DEMIBOLD;
      f.slanted = italic && gotSlant == FC_SLANT_ROMAN;
      f.family = reinterpret_cast<const char*>(matched);
      out = f;
    }
    FcPatternDestroy(m);
    return out;
  }

  std::map<std::string, std::shared_ptr<Font>>& Fonts() { return fonts_; }

 private:
  Engine() {
    if (FT_Init_FreeType(&library_)) library_ = nullptr;
    config_ = FcInitLoadConfigAndFonts();
  }
  std::recursive_mutex mutex_;
  FT_Library library_ = nullptr;
  FcConfig* config_ = nullptr;
  std::map<std::string, std::shared_ptr<Font>> fonts_;
};

bool IsKana(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F);
}
bool IsHangul(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7AF);
}

// Coverage to opacity: FreeType's coverage is linear, and blended as it stands on light paper the
// strokes of small text look grey and thin; a gamma of 1.4 gives them the weight they have on
// screen.
const std::uint8_t* Opacity() {
  static const auto* table = [] {
    auto* t = new std::uint8_t[256];
    for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(i / 255.0, 1 / 1.4)));
    return t;
  }();
  return table;
}

void Blend(std::uint32_t& dst, std::uint32_t src, int a) {
  if (a <= 0) return;
  if (a >= 255) {
    dst = src | kOpaque;
    return;
  }
  auto mix = [&](int shift) {
    int d = static_cast<int>((dst >> shift) & 0xFF), s = static_cast<int>((src >> shift) & 0xFF);
    return static_cast<std::uint32_t>((s * a + d * (255 - a) + 127) / 255) << shift;
  };
  dst = kOpaque | mix(16) | mix(8) | mix(0);
}

}  // namespace

// The faces a font draws with: the first the font's own, the others opened as characters need
// them, all at the font's size. Used under the engine's lock.
struct Font::Faces {
  FaceFile primary;
  int pixels = 11;  // the em size
  int weight = FW_NORMAL;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool cyrillicFromUi = false;  // a Japanese face's Cyrillic is full-width: the UI family's instead
  std::map<FaceFile, FT_Face> open;
  // Which face draws a character for each Han form, and the glyphs made.
  std::unordered_map<std::uint64_t, std::unique_ptr<Glyph>> glyphs;

  ~Faces() {
    for (auto& [file, face] : open)
      if (face) FT_Done_Face(face);
  }

  FT_Face Open(const FaceFile& f) {
    auto it = open.find(f);
    if (it != open.end()) return it->second;
    FT_Face face = nullptr;
    FT_Library lib = Engine::Get().Library();
    if (!lib || FT_New_Face(lib, f.path.c_str(), f.index, &face)) face = nullptr;
    if (face && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels))) {
      FT_Done_Face(face);
      face = nullptr;
    }
    open.emplace(f, face);
    return face;
  }

  const char* FamilyOf(HanForms forms) const {
    return forms == HanForms::Japanese ? kJapaneseFamily : forms == HanForms::Korean ? kKoreanFamily : kChineseFamily;
  }
  const char* LangOf(HanForms forms) const {
    return forms == HanForms::Japanese ? "ja" : forms == HanForms::Korean ? "ko" : "zh-cn";
  }

  // The face that has the character, and its glyph index; null when none does.
  FT_Face FaceFor(char32_t c, HanForms forms, FT_UInt& index, bool& bold, bool& slant) {
    auto use = [&](const FaceFile& f) {
      FT_Face face = Open(f);
      if (!face) return false;
      index = FT_Get_Char_Index(face, c);
      bold = f.emboldened;
      slant = f.slanted;
      return index != 0;
    };
    Engine& e = Engine::Get();
    if (cyrillicFromUi && c >= 0x400 && c < 0x530)
      if (auto f = e.Match(kUiFamily, weight, italic, nullptr, c, true); f && use(*f)) return open[*f];
    if (use(primary)) return open[primary];
    if (auto f = e.Match(FamilyOf(forms), weight, italic, LangOf(forms), c, true); f && use(*f)) return open[*f];
    if (auto f = e.Match(kUiFallbackFamily, weight, italic, nullptr, c, true); f && use(*f)) return open[*f];
    if (auto f = e.Match("sans-serif", weight, italic, LangOf(forms), c, false); f && use(*f)) return open[*f];
    return nullptr;
  }

  void Render(FT_Face face, FT_UInt index, bool bold, bool slant, Glyph& g) {
    if (!face || FT_Load_Glyph(face, index, FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP)) return;
    FT_GlyphSlot slot = face->glyph;
    if (slant && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
    if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return;
    const FT_Bitmap& b = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(b.width);
    g.rows = static_cast<int>(b.rows);
    g.coverage.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows), 0);
    for (int y = 0; y < g.rows; ++y) {
      const unsigned char* row = b.pitch >= 0 ? b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch
                                              : b.buffer + static_cast<std::ptrdiff_t>(g.rows - 1 - y) * -b.pitch;
      std::copy(row, row + g.width, g.coverage.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
    }
  }
};

Font::Font(std::unique_ptr<Faces> faces) : faces_(std::move(faces)) {
  FaceFile f = faces_->primary;
  family_ = kq::host::Utf8ToWide(f.family);
  FontMeasures& m = measures_;
  m.weight = faces_->weight;
  m.italic = faces_->italic;
  m.underline = faces_->underline;
  m.strikeOut = faces_->strikeOut;
  FT_Face face = faces_->Open(f);
  const int em = faces_->pixels;
  if (!face) {
    m.ascent = em * 9 / 10;
    m.descent = em - m.ascent;
    m.height = em;
    return;
  }
  const double scale = static_cast<double>(em) / face->units_per_EM;
  auto px = [&](double units) { return static_cast<int>(std::lround(units * scale)); };
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  // A line's ascent and descent are the face's Windows metrics where it has them, as on Windows.
  int winAscent = os2 && os2->version != 0xFFFF ? os2->usWinAscent : face->ascender;
  int winDescent = os2 && os2->version != 0xFFFF ? os2->usWinDescent : -face->descender;
  // Rounded up, so that no row of a glyph falls outside its line.
  auto up = [&](double units) { return static_cast<int>(std::ceil(units * scale - 1e-6)); };
  m.ascent = up(winAscent);
  m.descent = up(winDescent);
  m.height = m.ascent + m.descent;
  m.internalLeading = std::max(0, m.height - em);
  if (hhea)
    m.externalLeading =
        std::max(0, px(hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender))));
  m.aveCharWidth = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? px(os2->xAvgCharWidth) : 0;
  m.maxCharWidth = px(static_cast<double>(face->bbox.xMax - face->bbox.xMin));
  if (f.emboldened) {
    m.aveCharWidth += 1;
    m.maxCharWidth += 1;
  }
  if (post) {
    m.underlineThickness = std::max(1, px(post->underlineThickness));
    m.underlineOffset = std::max(1, px(-post->underlinePosition) - m.underlineThickness / 2);
  }
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutPosition > 0) m.strikeOffset = px(os2->yStrikeoutPosition);
  m.charSet = DEFAULT_CHARSET;
  m.pitchAndFamily = FT_IS_FIXED_WIDTH(face) ? 0 : 1;  // TMPF_FIXED_PITCH set means variable pitch
}

Font::~Font() = default;

const Glyph& Font::GlyphOf(char32_t c, HanForms forms) {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().Mutex());
  if (c == U'\t' || c == U'\n' || c == U'\r' || c == 0xA0) c = U' ';
  const std::uint64_t key = static_cast<std::uint64_t>(c) | (static_cast<std::uint64_t>(forms) << 32);
  auto it = faces_->glyphs.find(key);
  if (it != faces_->glyphs.end()) return *it->second;
  auto g = std::make_unique<Glyph>();
  if (c >= U' ' && c != 0x7F && !(c >= 0x200B && c <= 0x200F) && c != 0xFEFF) {
    FT_UInt index = 0;
    bool bold = false, slant = false;
    FT_Face face = faces_->FaceFor(c, forms, index, bold, slant);
    if (!face) {
      // No installed face has it: the first face's missing-glyph mark, reported as missing.
      g->found = false;
      face = faces_->Open(faces_->primary);
      index = 0;
      bold = faces_->primary.emboldened;
      slant = faces_->primary.slanted;
    }
    faces_->Render(face, index, bold, slant, *g);
  }
  return *faces_->glyphs.emplace(key, std::move(g)).first->second;
}

std::shared_ptr<Font> FontFor(const LOGFONTW& lf, int dpi) {
  std::u16string face;
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) face += lf.lfFaceName[i];
  const std::u16string lower = Lower(face);
  int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : static_cast<int>(std::clamp<LONG>(lf.lfWeight, 1, 1000));
  bool italic = lf.lfItalic != 0;
  std::string key = kq::host::WideToUtf8(lower) + '|' + std::to_string(lf.lfHeight) + '|' + std::to_string(weight) +
                    '|' + std::to_string(italic) + std::to_string(lf.lfUnderline != 0) +
                    std::to_string(lf.lfStrikeOut != 0) + '|' + std::to_string(dpi);
  Engine& e = Engine::Get();
  std::lock_guard<std::recursive_mutex> lock(e.Mutex());
  auto it = e.Fonts().find(key);
  if (it != e.Fonts().end()) return it->second;

  // The families to try: the map's for a Windows face name, else the name itself; then the
  // user-interface family, then whatever fontconfig has.
  std::vector<std::string> families;
  bool mapped = false;
  for (const FaceMap& m : kFaceMap)
    if (m.face == lower) {
      for (const char* f : m.families) families.emplace_back(f);
      mapped = true;
    }
  if (!mapped) families.push_back(kq::host::WideToUtf8(face));
  families.emplace_back(kUiFamily);
  families.emplace_back(kUiFallbackFamily);
  std::optional<FaceFile> file;
  for (const auto& f : families)
    if ((file = e.Match(f.c_str(), weight, italic, nullptr, 0, true))) break;
  if (!file) file = e.Match("sans-serif", weight, italic, nullptr, 0, false);

  auto faces = std::make_unique<Font::Faces>();
  if (file) faces->primary = *file;
  faces->cyrillicFromUi = file && (file->family == kJapaneseDialogFamily || file->family == kJapaneseFixedFamily);
  faces->weight = weight;
  faces->italic = italic;
  faces->underline = lf.lfUnderline != 0;
  faces->strikeOut = lf.lfStrikeOut != 0;
  int em = 0;
  if (lf.lfHeight < 0) {
    em = static_cast<int>(std::min<LONG>(-lf.lfHeight, 2000));
  } else if (lf.lfHeight > 0) {
    // A cell height: the em is what is left of it once the face's leading is taken off.
    faces->pixels = 1000;
    FT_Face probe = file ? faces->Open(*file) : nullptr;
    const auto* os2 = probe ? static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(probe, FT_SFNT_OS2)) : nullptr;
    double cell = os2 && os2->version != 0xFFFF ? os2->usWinAscent + os2->usWinDescent
                  : probe                       ? probe->ascender - probe->descender
                                                : 1;
    double upem = probe ? probe->units_per_EM : 1;
    em = static_cast<int>(std::lround(std::min<LONG>(lf.lfHeight, 2000) * upem / cell));
    for (auto& [f, ft] : faces->open)
      if (ft) FT_Done_Face(ft);
    faces->open.clear();
  } else {
    em = (8 * dpi + 36) / 72;
  }
  faces->pixels = std::max(em, 1);
  auto font = std::make_shared<Font>(std::move(faces));
  e.Fonts().emplace(key, font);
  return font;
}

void DialogBaseUnits(const LOGFONTW& lf, int dpi, int& x, int& y) {
  auto font = FontFor(lf, dpi);
  const int width = WidthOf(*font, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", HanForms::Chinese);
  x = std::max(1, (width / 26 + 1) / 2);
  y = std::max(1, font->Measures().height);
}

HanForms FormsOf(std::u16string_view text, const LOGFONTW& font) {
  for (char16_t c : text) {
    if (IsKana(c)) return HanForms::Japanese;
    if (IsHangul(c)) return HanForms::Korean;
  }
  if (font.lfCharSet == SHIFTJIS_CHARSET) return HanForms::Japanese;
  if (font.lfCharSet == 129) return HanForms::Korean;  // HANGUL_CHARSET
  std::u16string face;
  for (int i = 0; i < LF_FACESIZE && font.lfFaceName[i]; ++i) face += font.lfFaceName[i];
  face = Lower(face);
  for (const FaceMap& m : kFaceMap)
    if (m.face == face) {
      if (m.families[0] == kJapaneseFamily || m.families[0] == kJapaneseDialogFamily ||
          m.families[0] == kJapaneseFixedFamily)
        return HanForms::Japanese;
      if (m.families[0] == kKoreanFamily) return HanForms::Korean;
    }
  return HanForms::Chinese;
}

namespace {
// The character at i (a surrogate pair as one) and how many units it takes.
char32_t CharAt(std::u16string_view text, std::size_t i, std::size_t& units) {
  char32_t c = text[i];
  units = 1;
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
    c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    units = 2;
  }
  return c;
}
}  // namespace

std::vector<int> Advances(Font& font, std::u16string_view text, HanForms forms) {
  std::vector<int> out(text.size(), 0);
  for (std::size_t i = 0, n = 1; i < text.size(); i += n) out[i] = font.GlyphOf(CharAt(text, i, n), forms).advance;
  return out;
}

int WidthOf(Font& font, std::u16string_view text, HanForms forms) {
  int w = 0;
  for (int a : Advances(font, text, forms)) w += a;
  return w;
}

void DrawRun(Surface& s, int x, int baseline, std::u16string_view text, Font& font, HanForms forms, std::uint32_t pixel,
             const RECT* clip, const std::vector<int>& dx) {
  const RECT bounds = Clipped(s, RECT{0, 0, s.width, s.height}, clip);
  const std::uint8_t* opacity = Opacity();
  const int start = x;
  for (std::size_t i = 0, n = 1; i < text.size(); i += n) {
    const Glyph& g = font.GlyphOf(CharAt(text, i, n), forms);
    const int left = x + g.left, top = baseline - g.top;
    for (int gy = 0; gy < g.rows; ++gy) {
      const int y = top + gy;
      if (y < bounds.top || y >= bounds.bottom) continue;
      std::uint32_t* row = s.Row(y);
      const std::uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(gy) * g.width;
      for (int gx = 0; gx < g.width; ++gx) {
        const int px = left + gx;
        if (px >= bounds.left && px < bounds.right) Blend(row[px], pixel, opacity[cov[gx]]);
      }
    }
    if (i < dx.size())
      for (std::size_t k = i; k < i + n && k < dx.size(); ++k) x += dx[k];
    else
      x += g.advance;
  }
  const FontMeasures& m = font.Measures();
  if (m.underline)
    Fill(s, RECT{start, baseline + m.underlineOffset, x, baseline + m.underlineOffset + m.underlineThickness}, pixel,
         clip);
  if (m.strikeOut)
    Fill(s, RECT{start, baseline - m.strikeOffset, x, baseline - m.strikeOffset + m.underlineThickness}, pixel, clip);
}

}  // namespace kq::ui::detail
