/*
 * A mutex guards the consumer list and the last geometry, and every call into consumers is made
 * while holding it, which is how Detach waits out a call in progress. The picture and held-back
 * counters, times and codec are atomics updated before the lock is taken, so readers on other
 * threads need no lock.
 */
#include "stream/picture_fan_out.h"

#include <algorithm>

#include "platform/kernel.h"

namespace tolvik {

void PictureFanOut::Attach(PictureConsumer* consumer) {
  std::lock_guard<std::mutex> guard(mutex_);
  // A null pointer or one already attached is ignored, so each consumer gets each frame once.
  if (!consumer || std::find(consumers_.begin(), consumers_.end(), consumer) != consumers_.end())
    return;
  consumers_.push_back(consumer);
  // A late consumer learns the size now, not at the next change.
  if (width_ > 0 || height_ > 0) consumer->OnPictureGeometry(width_, height_);
}

void PictureFanOut::Detach(PictureConsumer* consumer) {
  // Taking the mutex waits out a call in progress.
  std::lock_guard<std::mutex> guard(mutex_);
  // Detaching a pointer that was never attached changes nothing.
  consumers_.erase(std::remove(consumers_.begin(), consumers_.end(), consumer), consumers_.end());
}

int PictureFanOut::Consumers() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int>(consumers_.size());
}

void PictureFanOut::OnPictureGeometry(int width, int height) {
  std::lock_guard<std::mutex> guard(mutex_);
  width_ = width;
  height_ = height;
  for (PictureConsumer* consumer : consumers_) consumer->OnPictureGeometry(width, height);
}

void PictureFanOut::OnStreamDescriptionChanged() {
  std::lock_guard<std::mutex> guard(mutex_);
  for (PictureConsumer* consumer : consumers_) consumer->OnStreamDescriptionChanged();
}

void PictureFanOut::OnFrame(const DecodedFrame& frame) {
  // The codec is recorded for every frame, including one that brought no picture.
  codec_.store(static_cast<int>(frame.stream.codec), std::memory_order_relaxed);
  if (frame.decoder.HasPicture()) {
    recovering_.store(false, std::memory_order_relaxed);
    lastPictureMs_.store(MonotonicMs(), std::memory_order_relaxed);
    // Release pairs with the acquire in Pictures(), so a reader that sees the new count also sees
    // the time stored above.
    pictures_.fetch_add(1, std::memory_order_release);
  }
  std::lock_guard<std::mutex> guard(mutex_);
  for (PictureConsumer* consumer : consumers_) consumer->OnFrame(frame);
}

void PictureFanOut::OnHeldBack(const DecodedFrame& frame) {
  codec_.store(static_cast<int>(frame.stream.codec), std::memory_order_relaxed);
  // Stays set until a frame with a picture clears it in OnFrame.
  recovering_.store(true, std::memory_order_relaxed);
  lastHeldMs_.store(MonotonicMs(), std::memory_order_relaxed);
  heldBack_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(mutex_);
  for (PictureConsumer* consumer : consumers_) consumer->OnHeldBack(frame);
}

int PictureFanOut::PictureWidth() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return width_;
}

int PictureFanOut::PictureHeight() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return height_;
}

}  // namespace tolvik
