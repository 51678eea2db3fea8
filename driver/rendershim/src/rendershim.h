// The rendering plug-in's internals: the COM objects, the per-PDEV page state, the output sink
// of a page and the driver messages.
#pragma once

#include <cstdint>
#include <string>

#include "params.h"
#include "platform/com.h"
#include "platform/unidrv.h"
#include "rastercore/rastercore.h"

namespace kq::rendershim {

// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}: the class this module serves.
inline constexpr CLSID CLSID_OEMRENDER = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
// {ABCE80D7-9F46-11D1-882A-00C04FB961EC}: the UI plug-in's class (served by the other module).
inline constexpr CLSID CLSID_OEMUI = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// ---- Codes of the plug-in ------------------------------------------------------------------------
constexpr int kCodeNoCopies = -1;   // the host did not report the copies
constexpr int kCodeBadCopies = -2;  // copies of 0 or less; also a failed sink at page end
constexpr int kCodeNoSink = -3;
constexpr int kCodeTempCreate = -4;
constexpr int kCodeSpoolWrite = -401;
constexpr int kCodeCopyNotOpen1 = -490;
constexpr int kCodeCopyNotOpen = -491;
constexpr int kCodeCopyReopen = -492;
constexpr int kCodeCopySpool = -493;
constexpr int kCodeTempWrite = -494;
constexpr int kCodeCopyIndex = -495;
constexpr int kCodeTransFileMissing = -496;

// rastercore's codes that the page end does not report again: a page whose start failed has no
// handle (or the open's invalid one) and no trans-file writer, and its failure was shown when it
// happened.
constexpr int kRasterCloseInvalidHandle = -20;
constexpr int kRasterEndPageInvalidHandle = -23;
constexpr int kRasterTransCloseInvalid = -874;

// ---- Commands of the printer description -----------------------------------------------------------

enum CommandId : DWORD {
  kCommandJobStart = 10,
  kCommandJobEnd = 11,
  kCommandPageEnd = 21,
  // The resolution commands: each sets the resolution codes from the job's DEVMODE.
  kCommandResolution100 = 100,
  kCommandResolution105 = 105,
  kCommandResolution108 = 108,
  kCommandResolution110 = 110,
  kCommandResolution111 = 111,
  kCommandFirstPlaten = 200,  // this id and every one above names the platen
};

// ---- Output sink -----------------------------------------------------------------------------------

constexpr int kTempStreams = 3;
constexpr std::size_t kTempPathUnits = 400;

struct OutputSink {
  PDEVOBJ* pdev = nullptr;
  IPrintOemDriverUni* services = nullptr;
  // Bytes written modulo 4, a count for each stream (0 the spool stream, 1 to 3 the temporary
  // ones), so that padTo4 aligns the stream it writes to, whatever was written to the others.
  std::uint32_t byteCount[kTempStreams + 1] = {0, 0, 0, 0};
  HANDLE file[kTempStreams] = {nullptr, nullptr, nullptr};
  WCHAR path[kTempStreams][kTempPathUnits] = {};
  std::uint64_t written[kTempStreams] = {0, 0, 0};  // bytes each temporary file holds
};

// Allocates the sink and creates its three temporary files: nullptr with *code kCodeNoSink or
// kCodeTempCreate (files already made are closed and removed).
OutputSink* CreateOutputSink(PDEVOBJ* pdev, IPrintOemDriverUni* services, int* code);
// Closes and deletes every temporary file still open and frees the sink.
void DestroyOutputSink(OutputSink* sink);
// rastercore's WriteCallback over a sink.
std::int32_t WriteOutputCallback(const void* data, std::uint32_t size, void* context, std::int32_t padTo4,
                                 std::int32_t streamIndex, std::int32_t copyStream);
int AppendTempFile(OutputSink* sink, const void* data, std::uint32_t size, std::int32_t padTo4, int index);
int CopyTempFileToSpool(OutputSink* sink, int index);
int CreateTempFile(WCHAR* path, HANDLE* file);

// ---- Page state ------------------------------------------------------------------------------------

struct TransFileWriterTag;

// Where the one page of a PDEV stands. The state is set only when the PDEV is created (and
// carried over by ResetPDEV), so later pages of the same device context find the page ended.
enum class PageState {
  FirstBandDue,  // no band yet: the next band starts the page
  Printing,      // started (or its start failed); bands go to rastercore
  Ended,         // the page-end command came: bands are accepted without work
};

// The plug-in's state of one PDEV.
struct OEMPDEV {
  PFN savedDdi[29] = {};  // the host's function of each hook, in hook-table order
  PageParams page{};      // imageParams, platenParams and the platen id
  PageState pageState = PageState::FirstBandDue;
  ImageProcessHandle imageHandle = nullptr;
  OutputSink* sink = nullptr;  // the page's sink, once its start has made it
  bool sinkFailed = false;     // the page start could not make its sink
  TransFileWriterHandle transWriter = nullptr;
  // A page shows at most one message: every failed band still fails, but only the first
  // failure of the page reaches the user (a blocking message per band would hold the job).
  bool messageShown = false;
};

OEMPDEV* CreatePdevState(const DRVENABLEDATA* host);
void FreePdevState(OEMPDEV* state);
// A PDEV disabled in the middle of a page (the job was cancelled): the page is released
// without sending anything more to the spool stream, and its temporary files are deleted.
void AbandonOpenPage(OEMPDEV* state);

// The hook table given to the host, and the index of each hook in it.
extern const DRVFN kHookTable[29];
constexpr ULONG kHookCount = 29;

int BeginImagePage(PDEVOBJ* pdev, OEMPDEV* state, IPrintOemDriverUni* services, std::int32_t bandWidth);
int EndImagePage(PDEVOBJ* pdev, OEMPDEV* state);
HRESULT ProcessBand(PDEVOBJ* pdev, OEMPDEV* state, IPrintOemDriverUni* services, BYTE* bits, BITMAPINFOHEADER* header,
                    IPPARAMS* params, BYTE** result);
class RenderObject;
void HandleCommand(PDEVOBJ* pdev, OEMPDEV* state, IPrintOemDriverUni* services, RenderObject* object, DWORD id);

// ---- Messages -------------------------------------------------------------------------------------

inline constexpr char16_t kMessageCaption[] = u"KQV-6 Polytint PLVM";
// String id of a code's message (200..206).
unsigned MessageIdOf(int code);
LANGID ReadDriverLanguage();
void QDLog(int code);
int ShowDriverMessage(void* owner, unsigned id, LANGID language, int code);
void SendMessengerMessage(const std::u16string& text);
// The message text of the string in the module's own table, with the code appended; -100 when
// the string is missing in that language.
int DriverMessageText(unsigned id, LANGID language, int code, std::u16string& text);

}  // namespace kq::rendershim
