// The file chooser (Open or Save As) on the screen, walked by the mouse as its user walks it:
// a place on its left clicked, a row of its folder's list selected, Enter.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testkit/screen.h"

namespace desktop_test {

// The chooser's window and its two lists, found on its picture: the places (the white column
// at its left, below the folder's box and the caption bar, whose close box may show white where
// no window manager frames it) and the folder's list (the white area right of the places, from
// a quarter of the width on). Relative to the window.
struct ChooserOnScreen {
  kq::testkit::ScreenRect place{};
  kq::testkit::ScreenRect places{};
  kq::testkit::ScreenRect list{};
  kq::testkit::PngPicture now{};
};

inline constexpr std::uint32_t kListWhite = 0xFFFFFF;      // a list's background
inline constexpr std::uint32_t kListSelection = 0x3399FF;  // the selected item's highlight

// The chooser with this caption, painted; place.width is 0 when it did not show.
inline ChooserOnScreen FindChooser(kq::testkit::Screen& screen, const char* caption) {
  ChooserOnScreen c;
  const unsigned long window = screen.WaitWindow(caption);
  if (window == 0 || !screen.WaitPainted(window)) return c;
  c.place = screen.Place(window);
  c.now = screen.Capture(c.place);
  const int w = c.place.width, h = c.place.height;
  c.places = kq::testkit::BoundsOfColour(c.now, kListWhite, {0, 40, w / 8, h / 2 - 40});
  c.list = kq::testkit::BoundsOfColour(c.now, kListWhite, {w / 4, 40, w * 3 / 4 - 4, h / 2 - 40});
  return c;
}

// Clicks "Home", the first of the places; true once the list shows the home folder.
inline bool ClickHome(kq::testkit::Screen& screen, ChooserOnScreen& c) {
  screen.Click(c.place.x + c.places.x + c.places.width / 2, c.place.y + c.places.y + 8);
  c.now = screen.WaitChange(c.place, c.now);
  return c.now.width > 0;
}

// Selects the list's second row ("..", then what the folder holds: its folders, then its files),
// a row's height below the first, which a click shows selected first.
inline void SelectSecondRow(kq::testkit::Screen& screen, ChooserOnScreen& c) {
  using kq::testkit::BoundsOfColour;
  using kq::testkit::PngPicture;
  screen.Click(c.place.x + c.list.x + 30, c.place.y + c.list.y + 8);
  c.now =
      screen.WaitFor(c.place, [&](const PngPicture& p) { return BoundsOfColour(p, kListSelection, c.list).width > 0; });
  ASSERT_GT(c.now.width, 0) << "the list's first row was not selected";
  const kq::testkit::ScreenRect row = BoundsOfColour(c.now, kListSelection, c.list);
  screen.Click(c.place.x + c.list.x + 30, c.place.y + row.y + row.height + row.height / 2);
  c.now = screen.WaitFor(c.place, [&](const PngPicture& p) {
    const kq::testkit::ScreenRect at = BoundsOfColour(p, kListSelection, c.list);
    return at.width > 0 && at.y > row.y;
  });
  ASSERT_GT(c.now.width, 0) << "the second row was not selected";
}

// Enter on a folder selected in the list: true once the chooser shows that folder's list.
inline bool EnterSelectedFolder(kq::testkit::Screen& screen, ChooserOnScreen& c) {
  const kq::testkit::PngPicture before = c.now;
  screen.Key("Return");
  c.now = screen.WaitFor(c.place, [&](const kq::testkit::PngPicture& p) {
    return kq::testkit::CountDifferent(p, before, c.list) > 100 &&
           kq::testkit::BoundsOfColour(p, kListSelection, c.list).width == 0;
  });
  return c.now.width > 0;
}

}  // namespace desktop_test
