/*
 * Tests the volume percentage arithmetic and the wave-done hook. VolumeTest installs an in-process
 * device set to zero and keeps a raw pointer to it so it can inspect the stored word, while the
 * process-wide slot owns it. WaveDoneTest opens the diagnostic log in a fresh temporary folder for
 * each test and counts exception lines in the log file. A death test checks that a signal raised
 * inside the renderer still ends the process.
 */
#include "media/audio_output.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "shell/diagnostic_log.h"

namespace tolvik {
namespace {

class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto device = std::make_unique<MemoryVolumeDevice>(0);
    device_ = device.get();
    SetVolumeDevice(std::move(device));
  }
  // Emptying the slot destroys the device, so device_ is not used after this, and a later
  // GetVolumeDevice builds a new one.
  void TearDown() override { SetVolumeDevice(nullptr); }
  uint32_t Word() {
    uint32_t word = 0;
    device_->ReadVolume(word);
    return word;
  }
  MemoryVolumeDevice* device_ = nullptr;
};

TEST_F(VolumeTest, SetVolumeWritesBothChannelsAndReturnsTheTruncatedPercent) {
  struct Case {
    int percent;
    uint32_t channel;
    int returned;
  };
  // Each case follows the truncations: 1% gives 65535 / 100 = 655, which reads back as 65500 /
  // 65535 = 0; 99% gives 64879, which reads back as 98.
  for (const Case& c : {Case{100, 65535, 100}, Case{50, 32767, 49}, Case{0, 0, 0}, Case{1, 655, 0},
                        Case{99, 64879, 98}}) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(SetVolume(c.percent), c.returned);
    EXPECT_EQ(Word(), c.channel | (c.channel << 16));
    EXPECT_EQ(GetVolume(), c.returned);
  }
}

TEST_F(VolumeTest, PercentagesOutsideZeroToHundredStayInsideTheChannelField) {
  // Clamped to 100, so 101 and 250 both fill each channel with 0xFFFF; -5 becomes 0.
  EXPECT_EQ(SetVolume(101), 100);
  EXPECT_EQ(Word(), 0xFFFFFFFFu);
  EXPECT_EQ(SetVolume(250), 100);
  EXPECT_EQ(Word(), 0xFFFFFFFFu);
  EXPECT_EQ(SetVolume(-5), 0);
  EXPECT_EQ(Word(), 0u);
}

TEST_F(VolumeTest, GetVolumeReadsTheLeftChannelOnly) {
  device_->WriteVolume(0xFFFF0000u);  // right full, left silent
  EXPECT_EQ(GetVolume(), 0);
  // Left 0x8000 = 32768 gives 3276800 / 65535 = 50.
  device_->WriteVolume(0x00008000u);
  EXPECT_EQ(GetVolume(), 50);
}

TEST_F(VolumeTest, StreamSourcesUseTheDeviceVolumeOnceInstalled) {
  // Only OpenUrl and Stop are overridden; SetVolume and GetVolume are StreamSource's own, and the
  // test expects them to reach the installed device volume.
  struct Source : StreamSource {
    int OpenUrl(const std::u16string&) override { return 1; }
    void Stop() override {}
  } source;
  InstallDeviceOutputVolume();
  EXPECT_EQ(source.SetVolume(50), 49);
  EXPECT_EQ(Word(), 32767u | (32767u << 16));
  EXPECT_EQ(source.GetVolume(), 49);
  // Unsets the output volume so later tests do not reach this fixture's device after TearDown.
  SetOutputVolume(nullptr);
}

TEST(VolumeDeviceTest, TheProcessDeviceIsAlsaOrAnInProcessLevel) {
  // Emptying the slot first forces a fresh choice between ALSA and the in-process level, which
  // depends on the machine.
  SetVolumeDevice(nullptr);
  VolumeDevice& device = GetVolumeDevice();
  std::string kind = device.Describe();
  EXPECT_TRUE(kind == "in-process" || kind.rfind("alsa:", 0) == 0) << kind;
  if (kind == "in-process") {
    // Only the in-process device has a known level here: it starts at 0xFFFFFFFF.
    EXPECT_EQ(GetVolume(), 100);  // starts at full volume
    EXPECT_EQ(SetVolume(50), 49);
  }
  SetVolumeDevice(nullptr);
}

TEST(VolumeDeviceTest, AnUnknownAlsaCardGivesNoDevice) {
  // Null both when ALSA was not built in and when the card cannot be attached.
  EXPECT_EQ(OpenAlsaVolumeDevice("hw:no-such-card-here"), nullptr);
}

// A renderer that counts calls and faults the way it is told to.
class TestRenderer : public AudioRenderer {
 public:
  enum class Fault { kNone, kException, kNonStandardException, kSegv };
  void OnWaveDone(WParam wParam, LParam lParam) override {
    ++calls;
    lastW = wParam;
    lastL = lParam;
    switch (fault) {
      case Fault::kNone:
        break;
      case Fault::kException:
        throw std::runtime_error("renderer broke");
      case Fault::kNonStandardException:
        throw 42;
      case Fault::kSegv:
        raise(SIGSEGV);
        break;
    }
  }
  Fault fault = Fault::kNone;
  int calls = 0;
  WParam lastW = 0;
  LParam lastL = 0;
};

class WaveDoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps concurrent runs and successive tests from sharing a log
    // folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("tolvik-wave-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(GetLog().Open(LogCreation::kCreateAlways, folder_.string()), 1);
  }
  void TearDown() override {
    GetLog().Close();
    std::filesystem::remove_all(folder_);
  }
  int ExceptionLines() {
    std::ifstream in(folder_ / kLogFileName, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    int count = 0;
    // The pattern includes the preceding ']' and the search resumes one past each hit, so every
    // occurrence is counted once.
    for (size_t at = text.find("]OnWaveDone Exception"); at != std::string::npos;
         at = text.find("]OnWaveDone Exception", at + 1)) {
      ++count;
    }
    return count;
  }
  std::filesystem::path folder_;
};

TEST_F(WaveDoneTest, WithoutARendererTheMessageIsIgnoredAndAnswersOne) {
  AudioRendererHook hook;
  EXPECT_EQ(hook.OnWaveDone(1, 2), 1);
  EXPECT_EQ(ExceptionLines(), 0);
}

TEST_F(WaveDoneTest, RegisteredRendererGetsTheMessageParameters) {
  AudioRendererHook hook;
  TestRenderer renderer;
  EXPECT_EQ(hook.OnRegisterRenderer(reinterpret_cast<WParam>(&renderer)), 1);
  EXPECT_EQ(hook.Renderer(), &renderer);
  EXPECT_EQ(hook.OnWaveDone(7, 0x1234), 1);
  EXPECT_EQ(renderer.calls, 1);
  EXPECT_EQ(renderer.lastW, 7u);
  EXPECT_EQ(renderer.lastL, 0x1234);
  EXPECT_EQ(ExceptionLines(), 0);
}

TEST_F(WaveDoneTest, AnExceptionIsOneLogLineAndUnregistersTheRenderer) {
  for (auto fault : {TestRenderer::Fault::kException, TestRenderer::Fault::kNonStandardException}) {
    AudioRendererHook hook;
    TestRenderer renderer;
    hook.OnRegisterRenderer(reinterpret_cast<WParam>(&renderer));
    renderer.fault = fault;
    int before = ExceptionLines();
    EXPECT_EQ(hook.OnWaveDone(0, 0), 1);
    EXPECT_EQ(ExceptionLines(), before + 1);
    EXPECT_EQ(hook.Renderer(), nullptr);
    renderer.fault = TestRenderer::Fault::kNone;
    // The catch nulled renderer_, so this call returns without touching the renderer.
    EXPECT_EQ(hook.OnWaveDone(0, 0), 1) << "a forgotten renderer is not called again";
    EXPECT_EQ(renderer.calls, 1);
    hook.OnRegisterRenderer(reinterpret_cast<WParam>(&renderer));
    hook.OnWaveDone(0, 0);
    EXPECT_EQ(renderer.calls, 2) << "registering again brings it back";
    EXPECT_EQ(ExceptionLines(), before + 1);
  }
}

TEST(WaveDoneDeathTest, ACrashInsideTheRendererIsNotSwallowed) {
  // The threadsafe style runs the statement in a freshly started copy of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An empty pattern accepts any output, so only the abnormal exit is checked.
  EXPECT_DEATH(
      {
        AudioRendererHook hook;
        TestRenderer renderer;
        renderer.fault = TestRenderer::Fault::kSegv;
        hook.OnRegisterRenderer(reinterpret_cast<WParam>(&renderer));
        hook.OnWaveDone(0, 0);
      },
      "");
}

}  // namespace
}  // namespace tolvik
