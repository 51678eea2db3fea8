// The wizard sheet run for the procedure pages' tests: a printer played by the emulator behind a
// spooler queue on a standard TCP/IP port, the sheet modal on a platform thread, opened on a
// procedure's first page as the main page leaves it (the printer chosen, ReturnMarker 101), and
// the helpers the tests share: the pages and buttons as the operator sees them, the message
// boxes shown, and the requests and jobs the printer received.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../printer_queue.h"
#include "hosthelpers/hostenv.h"
#include "page_table.h"
#include "pages/sheet.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/snmp.h"
#include "platform/spooler.h"
#include "platform/uitest.h"
#include "testkit/emulator.h"
#include "testkit/emulator_service.h"
#include "testkit/hostroot.h"
#include "testkit/printer_settings.h"

namespace caredesk::procedures_test {

namespace ut = kq::ui::test;
using Bytes = std::vector<std::uint8_t>;
using kq::testkit::PrinterEmulator;

constexpr const char16_t* kQueue = u"KQV-6 Polytint PLVM";
constexpr std::uint32_t kWithSpecialHeads = 0x20000010u;
constexpr std::uint32_t kWithoutSpecialHeads = 0x20000001u;

// A reply payload: the 4-byte big-endian result, then zeros.
inline Bytes Result(std::uint32_t result, std::size_t n = 16) {
  Bytes b(n, 0);
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(result >> (24 - 8 * i));
  return b;
}

class ProcedureSheet : public testing::Test {
 protected:
  void SetUp() override {
    kq::clock::SetManual();
    kq::snmp::SetAgentPort(16161);
    hosthelpers::SetAppLanguage(1033);
    kq::ui::ClearMessageBoxLog();
    kq::ui::SetMessageBoxAnswerer([](const kq::ui::MessageBoxCall& box) { return kq::ui::DefaultButton(box.type); });
  }
  void TearDown() override {
    if (sheetWindow_ && ut::EndResult(sheetWindow_) == -1) ut::PressCancel(sheetWindow_);
    if (ui_.joinable()) ui_.join();
    sheet_.reset();
    emulator_.reset();
    kq::ui::SetMessageBoxAnswerer({});
    kq::clock::SetReal();
  }

  // The printer at 127.0.0.N behind the queue kQueue (a standard TCP/IP port). Its adjustment
  // commands answer 0 and its settings (schedules, extension, clock) are kept by PrinterSettings.
  void StartPrinter(const std::string& address) {
    emulator_ = caredesk_test::StartNetworkPrinter(address, kQueue);
    settings_ = std::make_unique<kq::testkit::PrinterSettings>(*emulator_);
    eeprom_.Attach(*emulator_);
    for (auto [request, reply] : {std::pair<std::uint16_t, std::uint16_t>{48, 34},
                                  {116, 97},
                                  {63, 35},
                                  {62, 35},
                                  {157, 103},
                                  {109, 61},
                                  {114, 62},
                                  {49, 52},
                                  {50, 88}})
      emulator_->Answer(request, reply, Result(0));
    // The operator administers the queue, so the check-pattern jobs go through the spooler.
    const std::u16string port = u"IP_" + kq::host::Utf8ToWide(address);
    ASSERT_TRUE(kq::spooler::AddQueue({.name = kQueue,
                                       .driver = u"Veltrin KQV-6 Polytint PLVM",
                                       .port = port,
                                       .fullAccess = {u"admin", kq::spooler::CurrentUser()}}));
  }

  // The sheet on the first page of a procedure, entered from the main page.
  void Open(UINT firstPage, std::uint32_t printerClass = kWithSpecialHeads) {
    const auto at = std::find(kPageOrder.begin(), kPageOrder.end(), firstPage);
    ASSERT_NE(at, kPageOrder.end());
    sheet_ = std::make_unique<CMelvoSheet>(demo_, nullptr, static_cast<UINT>(at - kPageOrder.begin()));
    sheet_->SetPrinterName(kQueue);
    sheet_->SetPrinterClass(printerClass);
    sheet_->SetReturnMarker(101);
    ui_ = kq::kernel::StartThread([this] { sheet_->DoModal(); });
    ASSERT_NE(ut::FindDialog(static_cast<int>(firstPage)), nullptr);
    sheetWindow_ = ::GetParent(ut::FindDialog(static_cast<int>(firstPage)));
    ASSERT_NE(sheetWindow_, nullptr);
    Settle();
  }

  // Lets the deferred wizard buttons arrive.
  void Settle() const {
    kq::clock::Advance(60);
    ut::Settle();
  }
  int PageId() const { return ut::CurrentPageId(sheetWindow_); }
  HWND Control(int id) const { return ut::Control(sheetWindow_, id); }
  std::u16string Text(int id) const { return ut::Text(Control(id)); }
  bool Checked(int id) const { return ut::Checked(Control(id)); }
  bool Visible(int id) const { return ut::Visible(Control(id)); }
  bool Click(int id) const {
    const bool done = ut::Click(sheetWindow_, id);
    Settle();
    return done;
  }
  bool Choose(int list, std::u16string_view item) const {
    const bool done = ut::Select(Control(list), item);
    Settle();
    return done;
  }
  bool Next() const {
    const bool done = ut::PressNext(sheetWindow_);
    Settle();
    return done;
  }
  bool Back() const {
    const bool done = ut::PressBack(sheetWindow_);
    Settle();
    return done;
  }
  ut::SheetButtons Buttons() const { return ut::Buttons(sheetWindow_); }
  bool NextEnabled() const { return Buttons().nextEnabled; }
  bool BackEnabled() const { return Buttons().backEnabled; }

  // The message boxes shown since the last call.
  std::vector<std::u16string> TakeBoxes() {
    const auto log = kq::ui::MessageBoxLog();
    std::vector<std::u16string> texts;
    for (std::size_t i = boxesSeen_; i < log.size(); ++i) texts.push_back(log[i].text);
    boxesSeen_ = log.size();
    return texts;
  }

  // The printer's requests since the last call: each request's items after item 22.
  std::vector<kq::testkit::wire::Item> TakeItems() {
    const auto requests = emulator_->Requests();
    std::vector<kq::testkit::wire::Item> items;
    for (std::size_t i = requestsSeen_; i < requests.size(); ++i) {
      if (!requests[i].request) continue;
      for (const auto& item : requests[i].request->items)
        if (item.code != 22) items.push_back(item);
    }
    requestsSeen_ = requests.size();
    return items;
  }
  static std::vector<std::uint16_t> Codes(const std::vector<kq::testkit::wire::Item>& items) {
    std::vector<std::uint16_t> codes;
    for (const auto& item : items) codes.push_back(item.code);
    return codes;
  }

  // The print jobs sent to the queue since the last call, by the job name each carries.
  std::vector<std::string> TakeJobNames() {
    const auto jobs = kq::spooler::Jobs(kQueue);
    std::vector<std::string> names;
    for (std::size_t i = jobsSeen_; i < jobs.size(); ++i) {
      EXPECT_EQ(jobs[i].document, u"resource");
      const std::string bytes = kq::spooler::JobBytes(jobs[i].id);
      // The job-name record: "##", opcode 0x0022, a 4-byte length, the name and its zero.
      const auto at = bytes.find(std::string("##\0\x22", 4));
      names.push_back(at == std::string::npos || at + 8 >= bytes.size() ? "?" : std::string(bytes.c_str() + at + 8));
    }
    jobsSeen_ = jobs.size();
    return names;
  }

  kq::testkit::TempHostRoot root_;
  int demo_ = 0;
  std::unique_ptr<PrinterEmulator> emulator_;
  std::unique_ptr<kq::testkit::PrinterSettings> settings_;
  kq::testkit::EepromState eeprom_;
  std::unique_ptr<CMelvoSheet> sheet_;
  std::thread ui_;
  HWND sheetWindow_ = nullptr;
  std::size_t boxesSeen_ = 0, requestsSeen_ = 0, jobsSeen_ = 0;
};

// The string's English text, as the message boxes show it.
inline std::u16string English(UINT id) {
  WCHAR text[1024];
  return hosthelpers::LoadLangString(id, 1033, text) == 0 ? std::u16string(text) : u"?";
}

}  // namespace caredesk::procedures_test
