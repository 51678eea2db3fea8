// The driver's messages on the terminal. The rendering plug-in hands its user messages to the
// resident messenger and drops them when none runs; while a job prints without one, kqprint
// takes the messenger's place (its residency mutex and its loop, on a thread of its own) and
// writes each message to the error output. It steps aside while a port offers a job to the
// messenger, so that the port sees the machine as it is.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kqprint {

class TerminalMessenger {
 public:
  // Each message's text (UTF-8) goes to `show`, on the messenger's thread, while the sender
  // waits.
  explicit TerminalMessenger(std::function<void(const std::string&)> show);
  ~TerminalMessenger();  // Stop()
  TerminalMessenger(const TerminalMessenger&) = delete;
  TerminalMessenger& operator=(const TerminalMessenger&) = delete;

  // Takes the messenger's place when no messenger runs; false when one does (its messages are
  // then shown where it shows them).
  bool Start();
  // Ends the loop (through the messenger's terminal event) and gives the place back.
  void Stop();
  // Whether a message was shown since Start.
  bool Shown() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::thread thread_;
};

}  // namespace kqprint
