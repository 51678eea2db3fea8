// The jobs of one command printed side by side. Each job's driver works in its own thread; the
// batch keeps what the jobs share in order:
// - at most `width` jobs are under way before their port at once, taken in the command's order:
//   a job whose driver is done waits for its port, or is there, without using the cores; and no
//   more than `width` such jobs wait beside them (each holds its image until it ends);
// - a job starts its document only after the job before it has its own (its first band is done,
//   or it ended), so the queue lists them in the command's order;
// - a job goes to its port only after every earlier job has ended; the other jobs' drivers work
//   on while its bytes go there;
// - when the port offers the job to the desktop's messenger (a port monitor module's document
//   end), no other job's driver works (the others wait between two bands), since the terminal's
//   stand-in messenger steps aside then and a driver message would find nobody.
// The driver's messages are not tied to a job; a message shown while a job's driver worked
// counts for that job, and so for every job under way at that moment.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "messages.h"

namespace kqprint {

class SideBySide {
 public:
  // `jobs` jobs, at most `width` (at least 1) under way before their port at once; `show` gets
  // each driver message.
  SideBySide(std::size_t jobs, std::size_t width, std::function<void(const std::string&)> show);
  ~SideBySide();
  SideBySide(const SideBySide&) = delete;
  SideBySide& operator=(const SideBySide&) = delete;

  // Waits until job i may be under way: fewer than `width` earlier jobs are under way before
  // their port, and fewer than twice `width` are under way at all.
  void Admit(std::size_t i);
  // Waits until job i's driver may start: the job before it has its document, and no job is at
  // its port. Its driver then works.
  void Begin(std::size_t i);
  // Job i is between two bands (its document exists): waits while a job is at its port.
  void BetweenBands(std::size_t i);
  // Job i goes to its port: waits until every earlier job has ended.
  void ToPort(std::size_t i);
  // The job at its port is offered to the desktop's messenger: when kqprint plays the messenger,
  // waits until every other job's driver is between bands and steps the stand-in aside, so that
  // the port sees the machine as it is. StepBack() ends it and lets the drivers go on.
  void StepAside();
  void StepBack();
  // Job i has ended, at its port or before (also when it never began).
  void Ended(std::size_t i);

  // Whether a driver message was shown while job i's driver worked.
  bool Shown(std::size_t i) const;
  // Whether kqprint plays the messenger (else a messenger of the desktop shows the messages).
  bool StandIn() const { return standIn_; }

 private:
  std::size_t UnfinishedBefore(std::size_t i) const;
  std::size_t BeforeTheirPortBefore(std::size_t i) const;

  std::size_t width_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  enum class Phase { Waiting, Working, Paused, Port, Ended };
  std::vector<Phase> phase_;
  std::vector<bool> started_;  // the job's document exists, or the job ended
  std::vector<bool> shown_;
  std::size_t working_ = 0;
  bool aside_ = false;  // the stand-in stepped aside for a port
  bool standIn_ = false;
  TerminalMessenger messenger_;
};

}  // namespace kqprint
