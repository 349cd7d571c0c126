// Where the simulator's report lines go: standard output in the program,
// a list in tests.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace tolvik::device {

class LineSink {
 public:
  virtual ~LineSink() = default;
  // Called from any connection thread.
  virtual void Line(const std::string& line) = 0;
};

// Writes each line to standard output (or `out`), flushed, in the order of
// the calls. A writer thread of its own does the writing, so that a reader
// that falls behind (a full pipe) delays the lines, never the connections
// that report them: Line only queues. The destructor writes what is left.
class StdoutLineSink final : public LineSink {
 public:
  explicit StdoutLineSink(std::FILE* out = stdout);
  ~StdoutLineSink() override;
  StdoutLineSink(const StdoutLineSink&) = delete;
  StdoutLineSink& operator=(const StdoutLineSink&) = delete;

  void Line(const std::string& line) override;

 private:
  void WriteLoop();

  std::FILE* out_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::string> queue_;
  bool stopping_ = false;
  std::thread writer_;
};

// A user name as a single token: printable ASCII stays, everything else
// (space, backslash, control and non-ASCII bytes) becomes \xNN.
std::string EscapeToken(const std::string& text);

}  // namespace tolvik::device
