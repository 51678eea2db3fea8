/*
 * Feeds rows of ready-made dots to a Page through one reused row buffer. After Open, the caller
 * fills the buffer through Plane and passes it on with SendRow, row by row, then calls End once.
 * End gives up the page, so neither SendRow nor SampleThumbnail may follow it.
 */
#include "rastercore/halftoned_page.h"

#include <memory>
#include <new>

#include "codes.h"
#include "page.h"
#include "rowset.h"

namespace kq::raster {

std::unique_ptr<HalftonedPage> HalftonedPage::Open(const QDPlatenParam& platen, const QDImgProcessParam& param,
                                                   std::int32_t width, HalftonedGroup group, void* context,
                                                   WriteCallback callback, std::int32_t* status) {
  std::int32_t local = 0;
  // Lets the caller pass a null status; the code then goes to the local.
  std::int32_t& out = status ? *status : local;
  const GroupRecord record = MakeGroupRecord(group.colour ? 1 : 0, 1, 0, group.whiteChannel, -1);
  auto opened = Page::OpenHalftoned(platen, param, width, record, context, callback);
  out = opened.code();
  if (!opened.ok()) return nullptr;
  Page* page = opened.value();
  const PageShape shape = page->Shape();
  std::unique_ptr<HalftonedPage> made;
  try {
    auto row = std::make_unique<RasterRow>(shape.totalPlanes, shape.colourPlanes, shape.rowBytes, false);
    // Until this object exists nothing owns the page, so a failed allocation on either line leaves
    // it to be discarded below.
    made.reset(new HalftonedPage(page, std::move(row)));
  } catch (const std::bad_alloc&) {
    made.reset();
  }
  if (!made) {
    Page::Discard(page);
    out = static_cast<std::int32_t>(ExportCode::NoMemory);
  }
  return made;
}

HalftonedPage::HalftonedPage(Page* page, std::unique_ptr<RasterRow> row) : page_(page), row_(std::move(row)) {}

HalftonedPage::~HalftonedPage() {
  // Reached with a page only when End was not called.
  if (page_) Page::Discard(page_);
}

int HalftonedPage::planes() const { return row_->planes(); }
int HalftonedPage::rowBytes() const { return row_->samplesPerPlane(); }
std::uint8_t* HalftonedPage::Plane(int plane) { return row_->Bytes(plane); }

std::int32_t HalftonedPage::SendRow(bool blank) {
  row_->blank = blank;
  const Status s = page_->SendHalftonedRow(*row_);
  // Runs even when the send failed, so a caller that needs the row again must refill it.
  row_->Clear();
  return s.code();
}

void HalftonedPage::SampleThumbnail(const std::uint8_t* rgb, std::int32_t y, std::int32_t rows) {
  page_->SampleThumbnail(rgb, y, rows);
}

std::int32_t HalftonedPage::End() {
  Page* page = page_;
  // Cleared first so that the destructor cannot discard a page that Close has already taken.
  page_ = nullptr;
  FirstFailure result;
  result.Note(page->EndPage(0));
  // Close runs even if EndPage failed.
  result.Note(Page::Close(page));
  return result.result().code();
}

}  // namespace kq::raster
