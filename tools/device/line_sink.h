// Where the simulator's report lines go: standard output in the program,
// a list in tests.
#pragma once

#include <mutex>
#include <string>

namespace tolvik::device {

class LineSink {
 public:
  virtual ~LineSink() = default;
  // Called from any connection thread.
  virtual void Line(const std::string& line) = 0;
};

// Writes each line to standard output and flushes it at once.
class StdoutLineSink final : public LineSink {
 public:
  void Line(const std::string& line) override;

 private:
  std::mutex mutex_;
};

// A user name as a single token: printable ASCII stays, everything else
// (space, backslash, control and non-ASCII bytes) becomes \xNN.
std::string EscapeToken(const std::string& text);

}  // namespace tolvik::device
