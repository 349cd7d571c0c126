#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

// A block written in place lands where it is asked for and is reported; one
// not wholly inside the picture (or the window thread's paint clip) is
// refused with nothing written, so that the caller draws it the usual way.
TEST(BackingSurface, DrawsInPlaceOnlyWhereTheWholeBlockFits) {
  BackingSurface surface(6, 5);
  std::vector<Rect> drawn;
  surface.SetDrawListener(
      [&](const BackingSurface::DrawInfo& info) { drawn.push_back(info.rect); });
  int calls = 0;
  const auto fill = [](void* context, uint16_t* pixels, int stride) {
    ++*static_cast<int*>(context);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) pixels[y * stride + x] = static_cast<uint16_t>(10 * y + x + 1);
    }
  };
  ASSERT_TRUE(surface.DrawInPlace(2, 3, 3, 2, fill, &calls));
  Rgb565Image image = surface.Copy();
  EXPECT_EQ(image.At(2, 3), 1);
  EXPECT_EQ(image.At(4, 4), 13);
  EXPECT_EQ(image.At(1, 3), 0);
  EXPECT_EQ(image.At(5, 4), 0);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0], (Rect{2, 3, 5, 5}));
  EXPECT_FALSE(surface.DrawInPlace(4, 3, 3, 2, fill, &calls));
  EXPECT_FALSE(surface.DrawInPlace(-1, 0, 3, 2, fill, &calls));
  const Rect clip{0, 0, 6, 2};
  surface.SetPaintClip(&clip);
  EXPECT_FALSE(surface.DrawInPlace(0, 1, 3, 2, fill, &calls));
  surface.SetPaintClip(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(drawn.size(), 1u);
}

}  // namespace

// A source drawn into the backing picture stays as it is until it is read or
// drawn over: a plain read or a copy makes its pixels in place; a draw over
// it keeps its pixels under what is drawn; a draw beside it leaves it be. Its
// update runs only when the whole block fits.
TEST(BackingSurface, KeepsASourceUntilItsPixelsAreNeeded) {
  class Source final : public PictureSource {
   public:
    int Width() const override { return 3; }
    int Height() const override { return 2; }
    void ReadRows(int top, int count, uint16_t* out, int stride) const override {
      for (int y = 0; y < count; ++y) {
        for (int x = 0; x < 3; ++x)
          out[y * stride + x] = static_cast<uint16_t>(value + 10 * (top + y) + x);
      }
    }
    int value = 100;
  };
  const auto source = std::make_shared<Source>();
  const auto update = [](void* context) { static_cast<Source*>(context)->value += 100; };
  BackingSurface surface(6, 5);
  std::vector<Rect> drawn;
  surface.SetDrawListener(
      [&](const BackingSurface::DrawInfo& info) { drawn.push_back(info.rect); });
  EXPECT_FALSE(surface.DrawSource(4, 3, 3, 2, source, update, source.get()));
  EXPECT_EQ(source->value, 100);
  ASSERT_TRUE(surface.DrawSource(2, 3, 3, 2, source, update, source.get()));
  EXPECT_EQ(source->value, 200);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0], (Rect{2, 3, 5, 5}));
  const auto shown = [&surface] {
    const PictureSource* over = nullptr;
    surface.ReadLayered([&](const Rgb565Image&, const PictureSource* s, const Rect&) { over = s; });
    return over != nullptr;
  };
  EXPECT_TRUE(shown());
  // Beside it: kept.
  const uint16_t seven[1] = {7};
  surface.DrawPixels(0, 0, 1, 1, seven, 1);
  EXPECT_TRUE(shown());
  // Over it: its pixels stay under the new one.
  surface.DrawPixels(3, 3, 1, 1, seven, 1);
  EXPECT_FALSE(shown());
  Rgb565Image image = surface.Copy();
  EXPECT_EQ(image.At(2, 3), 200);
  EXPECT_EQ(image.At(3, 3), 7);
  EXPECT_EQ(image.At(4, 4), 212);
  EXPECT_EQ(image.At(0, 0), 7);
  // Read out by a copy: the pixels of its latest picture.
  ASSERT_TRUE(surface.DrawSource(2, 3, 3, 2, source, update, source.get()));
  EXPECT_EQ(surface.Copy().At(3, 3), 301);
  EXPECT_FALSE(shown());
}

}  // namespace tolvik
