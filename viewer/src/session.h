// The main dialog's state apart from its windows: the open file, the layer shown and the view
// options, the background colour, zoom and scroll positions, and the rendered preview. The dialog
// mirrors it into its controls.
//
// One session per dialog, on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "preview.h"
#include "qdpfile.h"
#include "viewgeometry.h"

namespace kq::viewer {

// A failed open: the message to show (by the parser's error category), the code and the
// parser's English detail.
struct OpenFailure {
  UINT message = 0;
  int code = 0;
  std::u16string detail;
};

// The message string of a parser error category (1 data, 2 no path, 3 open, 4 read, 5 blank).
UINT CategoryMessage(int category);

class ViewerSession {
 public:
  // Loads the file; on success it replaces the open one and the view is reset (zoom 100, scroll
  // 0, view flags off, the last layer item selected, the background from the load). On failure
  // the open file stays and `failure` says why.
  bool Open(const std::u16string& path, OpenFailure* failure);

  bool HasFile() const { return file_ != nullptr; }
  const CQdpFile* File() const { return file_.get(); }
  const std::u16string& Path() const { return path_; }

  // The layer list: one item per listed layer, then "Total" when there are several.
  std::vector<std::u16string> LayerItems(const std::u16string& totalText) const;
  int LayerItem() const { return layerItem_; }
  // Selecting an item: the white-only view when the layer is white alone, special inks off.
  void SelectLayer(int item);
  std::uint16_t LayerKind() const;
  bool WhiteOnly() const { return view_.whiteOnly; }
  bool SpecialOnly() const { return view_.specialOnly; }
  // "White Data" is offered for layers of white and colour; "Polytint Data" for layers with a
  // special-ink set while the white-only view is off.
  bool WhiteDataEnabled() const;
  bool SpecialDataEnabled() const;
  void SetViewFlags(bool whiteOnly, bool specialOnly);

  std::uint32_t Background() const { return background_; }  // 0x00BBGGRR
  void SetBackground(std::uint32_t colour) { background_ = colour; }

  // The white plane the planes are summed for (0-3); a change takes a reload.
  int WhitePlaneIndex() const { return whitePlaneIndex_; }
  void SetWhitePlaneIndex(int index) { whitePlaneIndex_ = index; }

  int Zoom() const { return zoom_; }
  // A zoom from the slider: the scroll positions keep the view centre.
  void SetZoom(int zoom);
  ScrollAxis& Horizontal() { return x_; }
  ScrollAxis& Vertical() { return y_; }
  const ScrollAxis& Horizontal() const { return x_; }
  const ScrollAxis& Vertical() const { return y_; }

  // Renders the selected layer with the view options and background; false when nothing could
  // be rendered (the bitmap is then empty). The scroll axes take the bitmap's size.
  bool Render();
  const PreviewBitmap& Bitmap() const { return bitmap_; }

  // Whether the file's inks allow a send (colour ink, white ink and the second dot count are not
  // all zero).
  bool SendAllowed() const;
  // The end code of Save in mode 1: 1 + 8 * (start flags AND 0xE0).
  int SaveCode() const;

 private:
  int EntryOfItem(int item) const;

  std::unique_ptr<CQdpFile> file_;
  std::u16string path_;
  int layerItem_ = -1;
  ViewOptions view_;
  std::uint32_t background_ = 0xFFFFFF;
  int whitePlaneIndex_ = 0;
  int zoom_ = kZoomMin;
  ScrollAxis x_, y_;
  PreviewBitmap bitmap_;
};

}  // namespace kq::viewer
