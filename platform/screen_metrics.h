// The screen's size in pixels as the display reports it.
#pragma once

namespace tolvik {

struct ScreenSize {
  int width = 0;
  int height = 0;
};

class ScreenMetrics {
 public:
  virtual ~ScreenMetrics() = default;
  virtual ScreenSize GetScreenSize() = 0;
};

// A screen of fixed size: for tests and headless runs.
class FixedScreenMetrics : public ScreenMetrics {
 public:
  FixedScreenMetrics(int width, int height) : size_{width, height} {}
  ScreenSize GetScreenSize() override { return size_; }
  void SetSize(int width, int height) { size_ = {width, height}; }

 private:
  ScreenSize size_;
};

}  // namespace tolvik
