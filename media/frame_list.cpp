/*
 * Keeps MediaFrame records oldest first in a deque of owning pointers; the lookups lend raw
 * pointers, which stay valid only until that record is removed, and return null on an empty list
 * or an index past the end.
 */
#include "media/frame_list.h"

namespace tolvik {

void FrameList::Append(std::unique_ptr<MediaFrame> frame) { frames_.push_back(std::move(frame)); }

MediaFrame* FrameList::Front() { return frames_.empty() ? nullptr : frames_.front().get(); }

MediaFrame* FrameList::At(size_t index) {
  return index < frames_.size() ? frames_[index].get() : nullptr;
}

void FrameList::RemoveFront() {
  if (!frames_.empty()) frames_.pop_front();
}

std::unique_ptr<MediaFrame> FrameList::TakeFront() {
  if (frames_.empty()) return nullptr;
  std::unique_ptr<MediaFrame> frame = std::move(frames_.front());
  frames_.pop_front();
  return frame;
}

void FrameList::Clear() { frames_.clear(); }

}  // namespace tolvik
