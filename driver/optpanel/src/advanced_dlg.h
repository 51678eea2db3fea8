// The advanced-settings dialog as a class-library dialog: the library's application object and
// the dialog class over the rules of advanced.h. Everything runs on the caller's (the property
// sheet's) thread.
#pragma once

#include <cstdint>

#include "advanced.h"
#include "platform/afx.h"

namespace kq::optpanel {

// The library's application object: it holds the language the dialog's strings are loaded in
// (1033 until the caller gives one).
class CKQAdUiApp : public CWinApp {
 public:
  CKQAdUiApp();
  BOOL InitInstance() override;
  void SetLanguage(LANGID language);
  LANGID Language() const { return language_; }

 private:
  LANGID language_ = 1033;
};

class CAdvancedDlg;

// The colour list (1003), an owner-drawn drop-down list: each item is a swatch of its colour and
// its text. A mouse move over it shows the transparent colour's help text.
class CColorList : public CComboBox {
 public:
  explicit CColorList(CAdvancedDlg& dialog) : dialog_(dialog) {}
  void OnMouseMove(UINT flags, CPoint point) override;
  // Draws one item (or the selection field) into the context the window system gives.
  void DrawItem(DRAWITEMSTRUCT* draw) override;

 private:
  CAdvancedDlg& dialog_;
};

// Dialog 101. LoadExchangeRecord before DoModal; after DoModal returned IDOK,
// StoreExchangeRecord gives the record as the user left it (the fields 0-6 as they came in).
class CAdvancedDlg : public CDialog {
 public:
  enum { IDD = 101 };
  explicit CAdvancedDlg(CWnd* parent = nullptr);

  void LoadExchangeRecord(const AdvancedExchangeRecord& record);
  void StoreExchangeRecord(AdvancedExchangeRecord& record) const;
  // Shows string `id` of the library's table as the hover help (unchanged when it is missing).
  void ShowHelp(UINT id);
  // Item k of the colour list (the custom colour first when there is one).
  ColorItem ColorListItemAt(int k) const { return ColorListItem(state_, k); }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnMeasureItem(int id, MEASUREITEMSTRUCT* item) override;
  void OnDestroy() override;
  afx_msg void OnTransparent();
  afx_msg void OnMinWhitenessKind(UINT id);
  afx_msg void OnCustomColor();
  afx_msg void OnOkButton();
  afx_msg void OnEnterKey();
  DECLARE_MESSAGE_MAP()

 private:
  void SetMinWhitenessRange();
  void PlaceTickLabels(int low, int high);

  AdvancedState state_;
  AdvancedExchangeRecord stored_{};  // the record as OK leaves it
  std::uint32_t setupMode_ = 0;
  RECT hoverRects_[kAdvancedHoverGroups] = {};
  UINT helpShown_ = 0;
  LONG tickX0_ = 0, tickX6_ = 0;  // the template's places of the first and last tick label
  CColorList colorList_{*this};
};

}  // namespace kq::optpanel
