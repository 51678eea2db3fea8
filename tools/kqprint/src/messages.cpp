#include "messages.h"

#include <atomic>

#include "hosthelpers/messenger.h"
#include "notifier.h"
#include "platform/host.h"
#include "platform/kernel.h"

namespace kqprint {

namespace msg = hosthelpers::messenger;

struct TerminalMessenger::State {
  std::function<void(const std::string&)> show;
  std::unique_ptr<notifier::Receiver> receiver;
  std::atomic<bool> shown{false};
  bool running = false;
};

namespace {

// The record's ANSI text as UTF-8.
std::string FromAnsi(const std::string& text) {
  if (text.empty()) return text;
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return text;
  std::u16string wide(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), n);
  return kq::host::WideToUtf8(wide);
}

}  // namespace

TerminalMessenger::TerminalMessenger(std::function<void(const std::string&)> show) : state_(std::make_unique<State>()) {
  state_->show = std::move(show);
}

TerminalMessenger::~TerminalMessenger() { Stop(); }

bool TerminalMessenger::Start() {
  if (state_->running) return true;
  // Where the messenger runs on the desktop it takes the job's messages (and its print file).
  // Else kqprint plays its part, for its own job alone: the messenger's objects and its message
  // file become this process's own, so that neither another print command's driver nor its port
  // (which would take this stand-in for a messenger that saves print files) ever reaches it.
  static const bool own = [] {
    if (HANDLE resident = OpenMutexW(SYNCHRONIZE, FALSE, msg::kResidencyMutex)) {
      CloseHandle(resident);
      return false;
    }
    kq::kernel::KeepNamesPrivate(u"Global\\KQV-6PT_");
    // The message file those names guard goes with them: another print command's driver
    // writes its own, so that each stand-in reads only its own job's messages.
    kq::kernel::KeepFilePrivate(msg::MessageFilePathW());
    return true;
  }();
  (void)own;
  state_->receiver = std::make_unique<notifier::Receiver>();
  if (!state_->receiver->Open()) {
    state_->receiver.reset();
    return false;
  }
  state_->running = true;
  State* s = state_.get();
  notifier::MessageHandlers handlers;
  handlers.dataError = [s] {
    s->shown = true;
    s->show("the driver's message could not be read");
  };
  handlers.showText = [s](const std::string& text) {
    s->shown = true;
    s->show(FromAnsi(text));
  };
  // Saving a print file is the messenger's own work, with the viewer and a Save As dialog.
  handlers.savePrintFile = [s](const char* text) {
    msg::MessageRecord record;
    std::copy(text, text + msg::kTextBytes, record.text);
    const auto strings = msg::SaveStringsOf(record);
    s->shown = true;
    s->show("the print file of " + FromAnsi(strings[1]) +
            " was offered for saving, which needs the messenger (notifier)");
  };
  thread_ = kq::kernel::StartThread([s, handlers] { s->receiver->Run(handlers); });
  return true;
}

void TerminalMessenger::Stop() {
  if (!state_ || !state_->running) return;
  HANDLE terminal = CreateEventA(nullptr, TRUE, FALSE, msg::kTerminalEventA);
  if (terminal) {
    SetEvent(terminal);
    CloseHandle(terminal);
  }
  if (thread_.joinable()) thread_.join();
  state_->running = false;
  state_->receiver.reset();  // gives the messenger's place back
}

bool TerminalMessenger::Shown() const { return state_->shown; }

}  // namespace kqprint
