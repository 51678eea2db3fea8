// A dialog's controls as plain state, for the tests of the driver's page and dialog rules.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "driver/dialog_controls.h"

namespace kq::drivertest {

// Holds each control as a plain record in a map keyed by control id, so the page rules can run and
// be checked without a window. A record appears with its defaults the first time its id is
// touched, even by a read, so tests need no set-up. Positions and selections are brought into
// range as they are stored; the other setters keep what they are given.
struct FakeControl {
  bool checked = false;
  int pos = 0, low = 0, high = 100;
  int sel = -1;
  std::vector<std::u16string> items;
  bool visible = true;
  bool enabled = true;
  std::u16string text;
  LONG_PTR userData = 0;
};

class FakeControls final : public kq::driver::DialogControls {
 public:
  bool Checked(int id) override { return c_[id].checked; }
  void Check(int id, bool on) override { c_[id].checked = on; }
  int Pos(int id) override { return c_[id].pos; }
  void SetPos(int id, int pos) override {
    FakeControl& c = c_[id];
    // A reversed range collapses to its low end, because std::clamp needs low <= high: with 5..2
    // the position becomes 5.
    c.pos = std::clamp(pos, c.low, std::max(c.low, c.high));
  }
  void SetRange(int id, int low, int high) override {
    FakeControl& c = c_[id];
    c.low = low;
    c.high = high;
    c.pos = std::clamp(c.pos, low, std::max(low, high));
  }
  int Sel(int id) override { return c_[id].sel; }
  void SetSel(int id, int index) override {
    FakeControl& c = c_[id];
    // An index outside the list clears the selection, so a list has to be filled before it is
    // selected from.
    c.sel = index >= 0 && static_cast<std::size_t>(index) < c.items.size() ? index : -1;
  }
  void ResetList(int id) override {
    c_[id].items.clear();
    c_[id].sel = -1;
  }
  void AddItem(int id, const std::u16string& text) override { c_[id].items.push_back(text); }
  void Show(int id, bool visible) override { c_[id].visible = visible; }
  void Enable(int id, bool enabled) override { c_[id].enabled = enabled; }
  void SetText(int id, const std::u16string& text) override { c_[id].text = text; }
  LONG_PTR UserData(int id) override { return c_[id].userData; }
  void SetUserData(int id, LONG_PTR value) override { c_[id].userData = value; }

  FakeControl& operator[](int id) { return c_[id]; }

 private:
  std::map<int, FakeControl> c_;
};

inline std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace kq::drivertest
