// The 29 drawing functions the plug-in hooks. Each finds the plug-in's PDEV state through the
// call's PDEV and passes the call to the host's own function; the document start also keeps
// the document name for the job's records.
#include <cstring>
#include <string>

#include "platform/host.h"
#include "rendershim.h"

namespace kq::rendershim {
namespace {

// Each value is an index into the savedDdi array of the PDEV state, where the host's own functions
// are kept, and the order is the same as in kHookTable. A call enters an OEM function, which uses
// StateOf to find the state and Saved to get the host's function, and returns that function's
// answer or a fixed failure value. OEMRealizeBrush answers by itself, and OEMStartDoc stores the
// document name before it forwards. Whatever fills savedDdi must use this order, since a shifted
// slot would call a function through the wrong type.
enum Slot {
  kRealizeBrush,
  kDitherColor,
  kCopyBits,
  kBitBlt,
  kStretchBlt,
  kTextOut,
  kStrokePath,
  kFillPath,
  kStrokeAndFillPath,
  kPaint,
  kLineTo,
  kStartPage,
  kSendPage,
  kEscape,
  kStartDoc,
  kEndDoc,
  kNextBand,
  kStartBanding,
  kQueryFont,
  kQueryFontTree,
  kQueryFontData,
  kQueryAdvanceWidths,
  kFontManagement,
  kGetGlyphMode,
  kStretchBltROP,
  kPlgBlt,
  kTransparentBlt,
  kAlphaBlend,
  kGradientFill
};

// The handle is taken to be the PDEVOBJ itself, and its pdevOEM is the state made by EnablePDEV. A
// null handle or a null pdevOEM gives null, which makes the hook return its failure value.
OEMPDEV* StateOf(DHPDEV dhpdev) {
  auto* pdev = static_cast<PDEVOBJ*>(dhpdev);
  return pdev ? static_cast<OEMPDEV*>(pdev->pdevOEM) : nullptr;
}
// This overload lets KQ_FORWARD take a surface or a device handle as its first argument. A null
// surface gives no state.
OEMPDEV* StateOf(SURFOBJ* surface) { return surface ? StateOf(surface->dhpdev) : nullptr; }

// The host's function of a slot, or null when the host has none (then the hook answers as a
// function that did nothing: FALSE, 0 or null).
template <typename F>
F Saved(OEMPDEV* state, Slot slot) {
  // The cast restores the type that was lost when the pointer was stored. The compiler cannot
  // check that F belongs to the slot, so each use must name a matching pair.
  return state ? reinterpret_cast<F>(state->savedDdi[slot]) : nullptr;
}

// first only selects the state, and the arguments after it go to the host in their order, which is
// why callers write the surface or handle twice, as in "s, s". The expansion ends in a return and
// brings its own semicolon, so it must be the last thing in a function and needs none behind it.
// The failure value must suit the function's return type.
#define KQ_FORWARD(slot, type, fail, first, ...)                         \
  if (auto f = Saved<type>(StateOf(first), slot)) return f(__VA_ARGS__); \
  return fail;

// The arguments are ignored and savedDdi is not consulted. The slot kRealizeBrush must stay in the
// enum all the same, because removing it would shift the number of every later slot.
BOOL OEMRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
  // Brushes are realised by the page image, not by the host.
  return TRUE;
}
// This call has no surface, so the device handle itself leads to the state. The function bodies
// from here on consist of the macro alone, and the return type of each next function stands behind
// the closing brace of the one before; keep that type with its function when moving or removing
// one.
ULONG OEMDitherColor(DHPDEV d, ULONG mode, ULONG rgb,
                     ULONG* out){KQ_FORWARD(kDitherColor, PFN_DrvDitherColor, 0, d, d, mode, rgb, out)} BOOL
    OEMCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* rect,
                POINTL* pt){KQ_FORWARD(kCopyBits, PFN_DrvCopyBits, FALSE, dst, dst, src, clip, xlate, rect, pt)} BOOL
    OEMBitBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* rect, POINTL* srcPt,
              POINTL* maskPt, BRUSHOBJ* brush, POINTL* brushOrg,
              ROP4 rop){KQ_FORWARD(kBitBlt, PFN_DrvBitBlt, FALSE, trg, trg, src, mask, clip, xlate, rect, srcPt, maskPt,
                                   brush, brushOrg, rop)} BOOL
    OEMStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, COLORADJUSTMENT* ca,
                  POINTL* htOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPt,
                  ULONG mode){KQ_FORWARD(kStretchBlt, PFN_DrvStretchBlt, FALSE, dst, dst, src, mask, clip, xlate, ca,
                                         htOrg, dstRect, srcRect, maskPt, mode)} BOOL
    OEMTextOut(SURFOBJ* s, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque, BRUSHOBJ* fore,
               BRUSHOBJ* opaqueBrush, POINTL* org,
               MIX mix){KQ_FORWARD(kTextOut, PFN_DrvTextOut, FALSE, s, s, str, font, clip, extra, opaque, fore,
                                   opaqueBrush, org, mix)} BOOL
    OEMStrokePath(SURFOBJ* s, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush, POINTL* org,
                  LINEATTRS* attrs, MIX mix){
        // The state comes from the surface drawn on; the path, clip, transform, brush and line
        // attributes go to the host unchanged.
        KQ_FORWARD(kStrokePath, PFN_DrvStrokePath, FALSE, s, s, path, clip, xform, brush, org, attrs, mix)} BOOL
    OEMFillPath(SURFOBJ* s, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* org, MIX mix, FLONG options){
        // The parameter order differs between the path functions: here mix and options follow the
        // origin directly, with no transform and no line attributes. The arguments must keep the
        // order of the host's function type.
        KQ_FORWARD(kFillPath, PFN_DrvFillPath, FALSE, s, s, path, clip, brush, org, mix, options)} BOOL
    OEMStrokeAndFillPath(SURFOBJ* s, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke, LINEATTRS* attrs,
                         BRUSHOBJ* fill, POINTL* org, MIX mix,
                         FLONG options){KQ_FORWARD(kStrokeAndFillPath, PFN_DrvStrokeAndFillPath, FALSE, s, s, path,
                                                   clip, xform, stroke, attrs, fill, org, mix, options)} BOOL
    OEMPaint(SURFOBJ* s, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* org,
             MIX mix){KQ_FORWARD(kPaint, PFN_DrvPaint, FALSE, s, s, clip, brush, org, mix)} BOOL
    OEMLineTo(SURFOBJ* s, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* bounds,
              MIX mix){KQ_FORWARD(kLineTo, PFN_DrvLineTo, FALSE, s, s, clip, brush, x1, y1, x2, y2, bounds, mix)} BOOL
    OEMStartPage(SURFOBJ* s){KQ_FORWARD(kStartPage, PFN_DrvStartPage, FALSE, s, s)} BOOL
    OEMSendPage(SURFOBJ* s){KQ_FORWARD(kSendPage, PFN_DrvSendPage, FALSE, s, s)} ULONG
    OEMEscape(SURFOBJ* s, ULONG esc, ULONG inSize, void* in, ULONG outSize,
              void* out){KQ_FORWARD(kEscape, PFN_DrvEscape, 0, s, s, esc, inSize, in, outSize, out)} BOOL
    OEMStartDoc(SURFOBJ* s, LPWSTR docName, DWORD jobId) {
  // The state is looked up here for the name alone; the macro at the end looks it up again for the
  // forward. Without a state or a name the field is left as it was, and the call is still passed
  // on.
  OEMPDEV* state = StateOf(s);
  if (state && docName) {
    // The ANSI name, at most 260 bytes, cut to the 128 characters of the job's name field.
    char ansi[260] = {};
    // A length of -1 makes the conversion include the terminator, so n counts it too. The first
    // call, with no buffer, only asks for the size. If it fails, n is 0, ansi stays all zeros, and
    // the name field ends up cleared.
    const int n = WideCharToMultiByte(CP_ACP, 0, docName, -1, nullptr, 0, nullptr, nullptr);
    if (n > 0) {
      std::string full(static_cast<std::size_t>(n), '\0');
      // The whole name is converted into a buffer of the exact size because WideCharToMultiByte
      // fails when the buffer is too small, rather than cutting the text. A long name converted
      // straight into ansi would be lost instead of shortened.
      WideCharToMultiByte(CP_ACP, 0, docName, -1, full.data(), n, nullptr, nullptr);
      // At most 259 bytes are copied, so the last byte of ansi keeps its initial zero and strlen
      // below always finds an end.
      std::strncpy(ansi, full.c_str(), sizeof ansi - 1);
    }
    // The sizes below are taken from the member, not from name: sizeof name would give the size of
    // a pointer.
    char* name = state->page.platenParams.DocumentName;
    // Clearing the full width first keeps a short name from ending in the tail of a longer one
    // stored by an earlier document.
    std::memset(name, 0, sizeof state->page.platenParams.DocumentName);
    // The field is a fixed-width record field, zero-filled above: a name of its full width has no terminator.
    std::copy_n(ansi, std::min(std::strlen(ansi), sizeof state->page.platenParams.DocumentName), name);
  }
  // The host gets the original wide name at its full length; only the stored copy is converted and
  // cut.
  KQ_FORWARD(kStartDoc, PFN_DrvStartDoc, FALSE, s, s, docName, jobId)
}
// The end of the document only forwards; the stored name is not cleared here.
BOOL OEMEndDoc(SURFOBJ* s, FLONG flags){KQ_FORWARD(kEndDoc, PFN_DrvEndDoc, FALSE, s, s, flags)} BOOL
    OEMNextBand(SURFOBJ* s, POINTL* pt){KQ_FORWARD(kNextBand, PFN_DrvNextBand, FALSE, s, s, pt)} BOOL
    OEMStartBanding(SURFOBJ* s, POINTL* pt){KQ_FORWARD(kStartBanding, PFN_DrvStartBanding, FALSE, s, s,
                                                       pt)} IFIMETRICS* OEMQueryFont(DHPDEV d, ULONG_PTR file,
                                                                                     ULONG face, ULONG_PTR* id) {
  // The answer is a pointer, so a missing host function is reported as null, not as FALSE.
  KQ_FORWARD(kQueryFont, PFN_DrvQueryFont, nullptr, d, d, file, face, id)
}
void* OEMQueryFontTree(DHPDEV d, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id){
    KQ_FORWARD(kQueryFontTree, PFN_DrvQueryFontTree, nullptr, d, d, file, face, mode, id)} LONG
    OEMQueryFontData(DHPDEV d, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data, void* out, ULONG size){
        // The failure value is -1, which GDI knows as FD_ERROR. The answer is otherwise a byte
        // count, so 0 could be taken for a valid result.
        KQ_FORWARD(kQueryFontData, PFN_DrvQueryFontData, -1, d, d, font, mode, glyph, data, out, size)} BOOL
    OEMQueryAdvanceWidths(DHPDEV d, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, void* widths,
                          ULONG count){KQ_FORWARD(kQueryAdvanceWidths, PFN_DrvQueryAdvanceWidths, FALSE, d, d, font,
                                                  mode, glyphs, widths, count)} ULONG
    OEMFontManagement(SURFOBJ* s, FONTOBJ* font, ULONG mode, ULONG inSize, void* in, ULONG outSize, void* out){
        // Unlike the font queries around it, this call arrives with a surface, so the state is
        // reached through the surface's device handle.
        KQ_FORWARD(kFontManagement, PFN_DrvFontManagement, 0, s, s, font, mode, inSize, in, outSize, out)} ULONG
    OEMGetGlyphMode(DHPDEV d, FONTOBJ* font){KQ_FORWARD(kGetGlyphMode, PFN_DrvGetGlyphMode, 0, d, d, font)} BOOL
    OEMStretchBltROP(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, COLORADJUSTMENT* ca,
                     POINTL* htOrg, RECTL* dstRect, RECTL* srcRect, POINTL* maskPt, ULONG mode, BRUSHOBJ* brush,
                     DWORD rop){KQ_FORWARD(kStretchBltROP, PFN_DrvStretchBltROP, FALSE, dst, dst, src, mask, clip,
                                           xlate, ca, htOrg, dstRect, srcRect, maskPt, mode, brush, rop)} BOOL
    OEMPlgBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, COLORADJUSTMENT* ca,
              POINTL* brushOrg, POINTFIX* pts, RECTL* rect, POINTL* maskPt,
              ULONG mode){KQ_FORWARD(kPlgBlt, PFN_DrvPlgBlt, FALSE, trg, trg, src, mask, clip, xlate, ca, brushOrg, pts,
                                     rect, maskPt, mode)} BOOL
    OEMTransparentBlt(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dstRect, RECTL* srcRect,
                      ULONG colour,
                      ULONG reserved){KQ_FORWARD(kTransparentBlt, PFN_DrvTransparentBlt, FALSE, dst, dst, src, clip,
                                                 xlate, dstRect, srcRect, colour, reserved)} BOOL
    OEMAlphaBlend(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dstRect, RECTL* srcRect,
                  BLENDOBJ* blend){
        // As in the other copying calls, the destination selects the state and the source is only
        // passed along.
        KQ_FORWARD(kAlphaBlend, PFN_DrvAlphaBlend, FALSE, dst, dst, src, clip, xlate, dstRect, srcRect, blend)} BOOL
    OEMGradientFill(SURFOBJ* s, CLIPOBJ* clip, XLATEOBJ* xlate, TRIVERTEX* vertices, ULONG count, void* mesh,
                    ULONG meshCount, RECTL* bounds, POINTL* org, ULONG mode) {
  KQ_FORWARD(kGradientFill, PFN_DrvGradientFill, FALSE, s, s, clip, xlate, vertices, count, mesh, meshCount, bounds,
             org, mode)
}

#undef KQ_FORWARD

// Being a template, this accepts the differently typed hooks and casts each to the one generic
// pointer type that DRVFN holds.
template <typename F>
DRVFN Hook(ULONG index, F f) {
  return DRVFN{index, reinterpret_cast<PFN>(f)};
}

}  // namespace

// The host finds a function by its index, so each INDEX_ constant must stand beside its own
// function: the cast in Hook hides a mismatch from the compiler. EnableDriver hands out the
// address of this table, so it needs static lifetime. If an entry is removed and the size is left
// at 29, the last element becomes a zeroed entry.
const DRVFN kHookTable[29] = {
    Hook(INDEX_DrvRealizeBrush, OEMRealizeBrush),
    Hook(INDEX_DrvDitherColor, OEMDitherColor),
    Hook(INDEX_DrvCopyBits, OEMCopyBits),
    Hook(INDEX_DrvBitBlt, OEMBitBlt),
    Hook(INDEX_DrvStretchBlt, OEMStretchBlt),
    Hook(INDEX_DrvTextOut, OEMTextOut),
    Hook(INDEX_DrvStrokePath, OEMStrokePath),
    Hook(INDEX_DrvFillPath, OEMFillPath),
    Hook(INDEX_DrvStrokeAndFillPath, OEMStrokeAndFillPath),
    Hook(INDEX_DrvPaint, OEMPaint),
    Hook(INDEX_DrvLineTo, OEMLineTo),
    Hook(INDEX_DrvStartPage, OEMStartPage),
    Hook(INDEX_DrvSendPage, OEMSendPage),
    Hook(INDEX_DrvEscape, OEMEscape),
    Hook(INDEX_DrvStartDoc, OEMStartDoc),
    Hook(INDEX_DrvEndDoc, OEMEndDoc),
    Hook(INDEX_DrvNextBand, OEMNextBand),
    Hook(INDEX_DrvStartBanding, OEMStartBanding),
    Hook(INDEX_DrvQueryFont, OEMQueryFont),
    Hook(INDEX_DrvQueryFontTree, OEMQueryFontTree),
    Hook(INDEX_DrvQueryFontData, OEMQueryFontData),
    Hook(INDEX_DrvQueryAdvanceWidths, OEMQueryAdvanceWidths),
    Hook(INDEX_DrvFontManagement, OEMFontManagement),
    Hook(INDEX_DrvGetGlyphMode, OEMGetGlyphMode),
    Hook(INDEX_DrvStretchBltROP, OEMStretchBltROP),
    Hook(INDEX_DrvPlgBlt, OEMPlgBlt),
    Hook(INDEX_DrvTransparentBlt, OEMTransparentBlt),
    Hook(INDEX_DrvAlphaBlend, OEMAlphaBlend),
    Hook(INDEX_DrvGradientFill, OEMGradientFill),
};

}  // namespace kq::rendershim
