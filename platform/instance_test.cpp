/*
 * Tests InstanceGuard in a fresh folder for each test, passed as runtimeDir so that the lock and
 * socket files stay inside it. A first guard checks and listens, and a second guard with the same
 * folder and caption must find it, hand over its request and write the exchange file only when it
 * has a command line.
 */
#include "platform/instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/kernel.h"

namespace tolvik {
namespace {

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs and tests from sharing files.
    dir_ = std::filesystem::temp_directory_path() /
           ("tolvik-instance-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Leaves only owner permissions on the folder.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  std::filesystem::path dir_;
};

TEST_F(InstanceTest, SecondStartHandsItsArgumentToTheFirst) {
  InstanceGuard first("/apps/a", "Ulra", dir_.string());
  ASSERT_FALSE(first.CheckOtherInstance(u"", Path("exchange.tmp")));
  std::atomic<int> raises{0}, commandLines{0};
  ASSERT_TRUE(first.Listen([&](InstanceRequest request) {
    (request == InstanceRequest::kRaise ? raises : commandLines)++;
  }));

  InstanceGuard second("/apps/a", "Ulra", dir_.string());
  EXPECT_TRUE(second.CheckOtherInstance(u"x\u00e9", Path("exchange.tmp")));
  // Waits up to 500 × 2 ms, about one second, for the server thread.
  for (int i = 0; i < 500 && commandLines == 0; ++i) SleepMs(2);
  // "raise" comes before "1029" on the same connection, so it has been counted by the time the
  // command line arrives.
  EXPECT_EQ(raises, 1);
  EXPECT_EQ(commandLines, 1);
  // UTF-16 little-endian, no byte-order mark, no terminator.
  EXPECT_EQ(Read(Path("exchange.tmp")), std::string("x\0\xe9\0", 4));
}

TEST_F(InstanceTest, SecondStartWithoutArgumentWritesNoFile) {
  InstanceGuard first("/apps/a", "Ulra", dir_.string());
  ASSERT_FALSE(first.CheckOtherInstance(u"", Path("exchange.tmp")));
  std::atomic<int> commandLines{0}, raises{0};
  ASSERT_TRUE(first.Listen([&](InstanceRequest request) {
    (request == InstanceRequest::kRaise ? raises : commandLines)++;
  }));
  InstanceGuard second("/apps/a", "Ulra", dir_.string());
  EXPECT_TRUE(second.CheckOtherInstance(u"", Path("exchange.tmp")));
  for (int i = 0; i < 500 && raises == 0; ++i) SleepMs(2);
  EXPECT_EQ(raises, 1);
  EXPECT_EQ(commandLines, 0);
  // An empty command line never calls WriteExchangeFile.
  EXPECT_FALSE(std::filesystem::exists(Path("exchange.tmp")));
}

TEST_F(InstanceTest, OtherFoldersAndEndedInstancesDoNotCount) {
  {
    InstanceGuard first("/apps/a", "Ulra", dir_.string());
    ASSERT_FALSE(first.CheckOtherInstance(u"", Path("exchange.tmp")));
    InstanceGuard elsewhere("/apps/b", "Ulra", dir_.string());
    // A different folder hashes to different lock and socket paths.
    EXPECT_FALSE(elsewhere.CheckOtherInstance(u"", Path("exchange.tmp")));
  }
  // The earlier guards were destroyed, which released the lock; no socket was ever opened.
  InstanceGuard again("/apps/a", "Ulra", dir_.string());
  EXPECT_FALSE(again.CheckOtherInstance(u"", Path("exchange.tmp")));
}

TEST_F(InstanceTest, ExchangeFileIsReplacedWhole) {
  std::string path = Path("exchange.tmp");
  ASSERT_TRUE(WriteExchangeFile(path, u"longer text"));
  // The shorter second text leaving nothing of the first proves the file is truncated.
  ASSERT_TRUE(WriteExchangeFile(path, u"ab"));
  EXPECT_EQ(Read(path), std::string("a\0b\0", 4));
  // open fails because the subfolder does not exist.
  EXPECT_FALSE(WriteExchangeFile(Path("missing/exchange.tmp"), u"ab"));
}

}  // namespace
}  // namespace tolvik
