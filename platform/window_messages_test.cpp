#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/window_backing.h"
#include "platform/window_memory.h"

namespace tolvik {
namespace {

class CountingHandler : public WindowHandler {
 public:
  bool ProcessWindowMessage(uint32_t message, WParam wParam, LParam, LParam& result) override {
    if (message == kWmUser + 1) {
      ++delivered;
      result = static_cast<LParam>(wParam) * 2;
      return true;
    }
    return false;
  }
  std::atomic<int> delivered{0};
};

// A thread that sends to the window while the window's thread waits for that
// very thread: the wait delivers the message, so neither blocks for good.
TEST(WindowMessages, SendFromAnotherThreadIsDeliveredWhileTheWindowWaitsForIt) {
  CountingHandler handler;
  MemoryWindow window(u"w", Rect{0, 0, 240, 320}, &handler, Rect{0, 0, 240, 320});
  std::atomic<bool> done{false};
  LParam answer = 0;
  std::thread sender([&] {
    answer = window.SendMessage(kWmUser + 1, 21, 0);
    done = true;
  });
  EXPECT_TRUE(window.WaitDispatching([&] { return done.load(); }, 5000));
  sender.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(handler.delivered, 1);
}

TEST(WindowMessages, ClosingReleasesWaitingSendersWithZero) {
  SentMessageQueue queue;
  LParam result = 5;
  std::atomic<bool> returned{false};
  bool delivered = true;
  std::thread sender([&] {
    delivered = queue.SendAndWait(7, 0, 0, result, nullptr);
    returned = true;
  });
  while (!queue.HasPending()) std::this_thread::yield();
  queue.Close();
  sender.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(delivered);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(queue.SendAndWait(7, 0, 0, result, nullptr));
}

TEST(WindowMessages, PostedMessagesArriveInOrderOnThePump) {
  CountingHandler handler;
  MemoryWindow window(u"w", Rect{0, 0, 240, 320}, &handler, Rect{0, 0, 240, 320});
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) window.PostMessage(kWmUser + 1, i, 0);
  });
  poster.join();
  EXPECT_EQ(window.Pump(), 3);
  EXPECT_EQ(handler.delivered, 3);
}

TEST(BackingSurface, PaintClipLimitsOnlyTheWindowThread) {
  BackingSurface surface(8, 8);
  Rect clip{0, 0, 8, 2};
  surface.SetPaintClip(&clip);
  surface.FillRect(Rect{0, 0, 8, 8}, 0x1111);
  std::thread other([&] { surface.FillRect(Rect{0, 6, 8, 8}, 0x2222); });
  other.join();
  surface.SetPaintClip(nullptr);
  Rgb565Image image = surface.Copy();
  EXPECT_EQ(image.At(3, 1), 0x1111);
  EXPECT_EQ(image.At(3, 4), 0x0000);  // clipped away
  EXPECT_EQ(image.At(3, 7), 0x2222);  // another thread is never clipped
}

TEST(BackingSurface, DrawsAreClippedToThePictureAndReported) {
  BackingSurface surface(4, 4);
  std::vector<Rect> drawn;
  surface.SetDrawListener(
      [&](const BackingSurface::DrawInfo& info) { drawn.push_back(info.rect); });
  uint16_t block[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  surface.DrawPixels(2, 2, 3, 3, block, 3);
  Rgb565Image image = surface.Copy();
  EXPECT_EQ(image.At(2, 2), 1);
  EXPECT_EQ(image.At(3, 3), 5);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0], (Rect{2, 2, 4, 4}));
  surface.DrawPixels(10, 10, 3, 3, block, 3);
  EXPECT_EQ(drawn.size(), 1u);
}

}  // namespace
}  // namespace tolvik
