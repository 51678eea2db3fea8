#include "session.h"

#include "details.h"
#include "resource.h"

namespace kq::viewer {

UINT CategoryMessage(int category) {
  switch (category) {
    case 2: return IDS_NO_FILE;
    case 3: return IDS_OPEN_ERROR;
    case 4: return IDS_READ_ERROR;
    case 5: return IDS_BLANK;
    default: return IDS_DATA_ERROR;
  }
}

bool ViewerSession::Open(const std::u16string& path, OpenFailure* failure) {
  // The open file keeps only what it cannot decode again while the next one loads, so that the
  // two together take little more than one.
  if (file_) file_->ReleaseLayers();
  auto next = std::make_unique<CQdpFile>(path.c_str());
  WCHAR message[kMessageChars] = {};
  // Every open resets the view, so the background starts from black for a white job and the
  // job's own colour replaces it when the job names one.
  std::uint32_t background = 0;
  const int code = next->Load(message, whitePlaneIndex_, &background, true);
  if (code != 0) {
    if (failure != nullptr) {
      failure->code = code;
      failure->message = CategoryMessage(CQdpFile::ErrorCategory(code));
      failure->detail = message;
    }
    return false;
  }
  file_ = std::move(next);
  path_ = path;
  background_ = background;
  zoom_ = kZoomMin;
  view_ = ViewOptions{};
  x_ = ScrollAxis{};
  y_ = ScrollAxis{};
  const int items = static_cast<int>(LayerItems(u"").size());
  layerItem_ = items - 1;
  if (layerItem_ >= 0) SelectLayer(layerItem_);
  return true;
}

std::vector<std::u16string> ViewerSession::LayerItems(const std::u16string& totalText) const {
  std::vector<std::u16string> items;
  if (!file_) return items;
  // The last list entry is the composite; it is offered only over several layers.
  const int listed = file_->LayerCount() - 1;
  for (int i = 0; i < listed; ++i) items.push_back(LayerItemText(i + 1, file_->LayerKind(i), false, totalText));
  if (listed > 1) items.push_back(LayerItemText(listed + 1, file_->LayerKind(listed), true, totalText));
  return items;
}

int ViewerSession::EntryOfItem(int item) const {
  if (!file_ || item < 0) return -1;
  const int listed = file_->LayerCount() - 1;
  if (item < listed) return item;
  if (item == listed && listed > 1) return listed;
  return -1;
}

std::uint16_t ViewerSession::LayerKind() const {
  const int entry = EntryOfItem(layerItem_);
  return entry < 0 ? 0 : file_->LayerKind(entry);
}

void ViewerSession::SelectLayer(int item) {
  if (EntryOfItem(item) < 0) return;
  layerItem_ = item;
  view_.whiteOnly = (LayerKind() & 0xF) == 2;
  view_.specialOnly = false;
}

bool ViewerSession::WhiteDataEnabled() const { return (LayerKind() & 0xF) == 3; }

bool ViewerSession::SpecialDataEnabled() const { return ((LayerKind() >> 4) & 0xFF) != 0 && !view_.whiteOnly; }

void ViewerSession::SetViewFlags(bool whiteOnly, bool specialOnly) {
  view_.whiteOnly = whiteOnly;
  view_.specialOnly = specialOnly;
}

void ViewerSession::SetZoom(int zoom) {
  if (zoom < kZoomMin) zoom = kZoomMin;
  if (zoom > kZoomMax) zoom = kZoomMax;
  x_.Rezoom(zoom_, zoom);
  y_.Rezoom(zoom_, zoom);
  zoom_ = zoom;
}

bool ViewerSession::Render() {
  const int entry = EntryOfItem(layerItem_);
  if (entry < 0 || !file_->Render(entry, view_, background_, bitmap_)) {
    bitmap_ = PreviewBitmap{};
    return false;
  }
  // The scroll ranges are the shown bitmap's columns and rows.
  x_.size = bitmap_.Width();
  y_.size = bitmap_.Height();
  x_.Clamp(zoom_);
  y_.Clamp(zoom_);
  return true;
}

bool ViewerSession::SendAllowed() const { return file_ && !file_->Inks().AllZero(); }

int ViewerSession::SaveCode() const { return 1 + 8 * (file_ ? (file_->Flags() & 0xE0) : 0); }

}  // namespace kq::viewer
