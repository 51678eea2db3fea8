#include "batch.h"

#include <algorithm>
#include <utility>

#include "platform/spooler.h"

namespace kqprint {

SideBySide::SideBySide(std::size_t jobs, std::size_t width, std::function<void(const std::string&)> show)
    : width_(std::max<std::size_t>(width, 1)),
      phase_(jobs, Phase::Waiting),
      started_(jobs, false),
      shown_(jobs, false),
      messenger_([this, show = std::move(show)](const std::string& text) {
        {
          // The message's sender waits for it inside its driver, so it is one of those working.
          std::lock_guard lock(mutex_);
          for (std::size_t i = 0; i < phase_.size(); ++i)
            if (phase_[i] == Phase::Working) shown_[i] = true;
        }
        show(text);
      }) {
  standIn_ = messenger_.Start();
  kq::spooler::SetModuleDocumentEnd([this] { StepAside(); }, [this] { StepBack(); });
}

SideBySide::~SideBySide() {
  kq::spooler::SetModuleDocumentEnd({}, {});
  messenger_.Stop();
}

std::size_t SideBySide::UnfinishedBefore(std::size_t i) const {
  return static_cast<std::size_t>(std::count_if(phase_.begin(), phase_.begin() + static_cast<std::ptrdiff_t>(i),
                                                [](Phase p) { return p != Phase::Ended; }));
}

std::size_t SideBySide::BeforeTheirPortBefore(std::size_t i) const {
  return static_cast<std::size_t>(std::count_if(phase_.begin(), phase_.begin() + static_cast<std::ptrdiff_t>(i),
                                                [](Phase p) { return p != Phase::Port && p != Phase::Ended; }));
}

void SideBySide::Admit(std::size_t i) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return BeforeTheirPortBefore(i) < width_ && UnfinishedBefore(i) < 2 * width_; });
}

void SideBySide::Begin(std::size_t i) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (i == 0 || started_[i - 1]) && !aside_; });
  phase_[i] = Phase::Working;
  ++working_;
}

void SideBySide::BetweenBands(std::size_t i) {
  std::unique_lock lock(mutex_);
  started_[i] = true;
  phase_[i] = Phase::Paused;
  --working_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !aside_; });
  phase_[i] = Phase::Working;
  ++working_;
}

void SideBySide::ToPort(std::size_t i) {
  std::unique_lock lock(mutex_);
  started_[i] = true;
  phase_[i] = Phase::Port;
  --working_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return UnfinishedBefore(i) == 0; });
}

void SideBySide::StepAside() {
  if (!standIn_) return;
  {
    std::unique_lock lock(mutex_);
    aside_ = true;
    changed_.wait(lock, [&] { return working_ == 0; });
  }
  // No driver works, so no message is on its way: the stand-in can go.
  messenger_.Stop();
}

void SideBySide::StepBack() {
  if (!standIn_) return;
  messenger_.Start();
  std::lock_guard lock(mutex_);
  aside_ = false;
  changed_.notify_all();
}

void SideBySide::Ended(std::size_t i) {
  std::lock_guard lock(mutex_);
  if (phase_[i] == Phase::Working) --working_;
  phase_[i] = Phase::Ended;
  started_[i] = true;
  changed_.notify_all();
}

bool SideBySide::Shown(std::size_t i) const {
  std::lock_guard lock(mutex_);
  return shown_[i];
}

}  // namespace kqprint
