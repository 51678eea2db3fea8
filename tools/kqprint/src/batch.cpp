#include "batch.h"

#include <algorithm>
#include <utility>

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
}

SideBySide::~SideBySide() { messenger_.Stop(); }

std::size_t SideBySide::UnfinishedBefore(std::size_t i) const {
  return static_cast<std::size_t>(std::count_if(phase_.begin(), phase_.begin() + static_cast<std::ptrdiff_t>(i),
                                                [](Phase p) { return p != Phase::Ended; }));
}

void SideBySide::Admit(std::size_t i) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return UnfinishedBefore(i) < width_; });
}

void SideBySide::Begin(std::size_t i) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (i == 0 || started_[i - 1]) && !atPort_; });
  phase_[i] = Phase::Working;
  ++working_;
}

void SideBySide::BetweenBands(std::size_t i) {
  std::unique_lock lock(mutex_);
  started_[i] = true;
  phase_[i] = Phase::Paused;
  --working_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !atPort_; });
  phase_[i] = Phase::Working;
  ++working_;
}

void SideBySide::ToPort(std::size_t i) {
  {
    std::unique_lock lock(mutex_);
    started_[i] = true;
    phase_[i] = Phase::Paused;
    --working_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return UnfinishedBefore(i) == 0 && !atPort_; });
    atPort_ = true;
    portHolder_ = i;
    changed_.wait(lock, [&] { return working_ == 0; });
  }
  // No driver works, so no message is on its way: the stand-in can go.
  messenger_.Stop();
}

void SideBySide::Ended(std::size_t i) {
  std::unique_lock lock(mutex_);
  if (phase_[i] == Phase::Working) --working_;
  const bool hadPort = atPort_ && portHolder_ == i;
  phase_[i] = Phase::Ended;
  started_[i] = true;
  if (hadPort) {
    const bool more = std::any_of(phase_.begin(), phase_.end(), [](Phase p) { return p != Phase::Ended; });
    lock.unlock();
    if (more && standIn_) messenger_.Start();
    lock.lock();
    atPort_ = false;
    portHolder_ = kNone;
  }
  changed_.notify_all();
}

bool SideBySide::Shown(std::size_t i) const {
  std::lock_guard lock(mutex_);
  return shown_[i];
}

}  // namespace kqprint
