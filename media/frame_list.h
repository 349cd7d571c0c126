// First-in first-out list of MediaFrame records. Appends go to the tail; reads
// and removals always take the oldest. The list owns its records.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "media/media_frame.h"

namespace tolvik {

class FrameList {
 public:
  void Append(std::unique_ptr<MediaFrame> frame);
  // The oldest frame, or nullptr when empty.
  MediaFrame* Front();
  // The frame at `index` counted from the oldest, or nullptr.
  MediaFrame* At(size_t index);
  // Removes and deletes the oldest frame; harmless when empty.
  void RemoveFront();
  // Removes the oldest frame and hands it over (null when empty).
  std::unique_ptr<MediaFrame> TakeFront();
  // Deletes every frame.
  void Clear();
  int Count() const { return static_cast<int>(frames_.size()); }
  bool Empty() const { return frames_.empty(); }

 private:
  std::deque<std::unique_ptr<MediaFrame>> frames_;
};

}  // namespace tolvik
