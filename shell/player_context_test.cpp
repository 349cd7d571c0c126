#include "shell/player_context.h"

#include <gtest/gtest.h>

#include "platform/text_converter.h"
#include "shell/testing/temp_folder.h"

namespace tolvik {
namespace {

TEST(PlayerContext, StartsZeroAndInitCreatesTheEvents) {
  PlayerContext& context = GetPlayerContext();
  EXPECT_EQ(context.pictureWidth.load(), 0);
  EXPECT_EQ(context.pictureHeight.load(), 0);
  EXPECT_EQ(context.fullScreen.load(), 0);
  EXPECT_EQ(&context, &GetPlayerContext());

  testing::TempAppFolder folder;
  InitPlayerContext(nullptr, nullptr);
  EXPECT_EQ(context.languageId.load(), 0x0804u);
  EXPECT_EQ(context.uiVariant.load(), 0);
  EXPECT_TRUE(context.eventAudio->IsSignalled());
  for (auto* event : {&context.eventStopped, &context.eventAudioStopped, &context.eventReadStopped,
                      &context.eventBufferEmpty, &context.eventNextFrame}) {
    ASSERT_TRUE(*event);
    EXPECT_FALSE((*event)->IsSignalled());
  }
  EXPECT_EQ(context.eventNextFrame, OpenNamedEvent("eventNextFrame", true, false));
  EXPECT_TRUE(context.currentStreamAddress.empty());
  EXPECT_EQ(context.programDirectory, Utf8ToWide(folder.Path()));
}

}  // namespace
}  // namespace tolvik
