/*
 * Line only appends under the mutex and wakes the writer thread. That thread swaps out the whole
 * queue, writes it outside the lock and flushes once per batch. The destructor sets stopping_ and
 * joins, and the writer leaves only once the queue is empty.
 */
#include "tools/device/line_sink.h"

#include <cstdio>

namespace tolvik::device {

StdoutLineSink::StdoutLineSink(std::FILE* out) : out_(out), writer_([this] { WriteLoop(); }) {}

StdoutLineSink::~StdoutLineSink() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  writer_.join();
}

void StdoutLineSink::Line(const std::string& line) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    queue_.push_back(line);
  }
  queued_.notify_one();
}

void StdoutLineSink::WriteLoop() {
  std::deque<std::string> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      queued_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything is written
      batch.swap(queue_);
    }
    for (const std::string& line : batch) {
      std::fwrite(line.data(), 1, line.size(), out_);
      std::fputc('\n', out_);
    }
    std::fflush(out_);
    batch.clear();
  }
}

std::string EscapeToken(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Example: "a b" becomes a\x20b, and a backslash becomes \x5C.
    if (c > 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace tolvik::device
