/*
 * Tests the two kinds of Event using zero time-outs and a second thread, and tests that
 * OpenNamedEvent returns one object for each name.
 */
#include "platform/kernel.h"

#include <gtest/gtest.h>

#include <thread>

namespace tolvik {
namespace {

TEST(Event, ManualResetStaysSignalledAutoResetReleasesOne) {
  Event manual(true, false);
  EXPECT_FALSE(manual.Wait(0));
  manual.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  manual.Reset();
  // After Reset, even a short wait times out.
  EXPECT_FALSE(manual.Wait(1));

  Event automatic(false, true);
  EXPECT_TRUE(automatic.Wait(0));
  // The first wait took the signal and cleared it.
  EXPECT_FALSE(automatic.Wait(0));
}

TEST(Event, WaitReturnsWhenAnotherThreadSets) {
  Event event(true, false);
  std::thread setter([&] {
    SleepMs(10);
    event.Set();
  });
  EXPECT_TRUE(event.Wait(-1));
  setter.join();
}

TEST(NamedEvents, SameNameSameEvent) {
  auto a = OpenNamedEvent("test-event", true, true);
  auto b = OpenNamedEvent("test-event", false, false);
  EXPECT_EQ(a, b);
  // The first call's kind and state stand; the second call's are ignored.
  EXPECT_TRUE(b->IsSignalled());
}

}  // namespace
}  // namespace tolvik
