#include "page.h"

#include "codes.h"

namespace kq::raster {

struct Page::State {};

Page::Page(std::unique_ptr<State> state) : state_(std::move(state)) {}
Page::~Page() = default;

Result<Page*> Page::Open(const QDPlatenParam* platen, const QDImgProcessParam* param, std::int32_t width,
                         void* context, WriteCallback callback) {
  return ExportCode::NoStreamZeroOrSender;
}

Status Page::Close(Page* page) {
  delete page;
  return Status::Ok();
}

Status Page::Band(const BandInput& band) { return PipelineCode::InvalidPipeline; }

Status Page::EndPage(std::int32_t diagnosticRowFlag) { return PipelineCode::DrainInvalid; }

Result<void*> OpenTransFileWriter(Page& page, std::int32_t width, std::int32_t resolutionCode,
                                  std::int32_t platenCode) {
  return TransCode::WriterNoStream;
}

Status MakeTransFileRows(void* writer, const std::uint8_t* bits, const BITMAPINFOHEADER* header, std::int32_t y) {
  return TransCode::WriterInvalid;
}

Status CloseTransFileWriter(void* writer) { return TransCode::WriterCloseInvalid; }

}  // namespace kq::raster
