/*
 * Table-driven tests pin down three things. They check the precedence of the layout choice, the
 * exact-match parsing of layout names, and the filtering of a saved desktop place against a 1920 x
 * 1080 screen.
 */
#include "ui/layout_choice.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(LayoutChoice, OptionThenSettingThenPlatformAndScreen) {
  struct Case {
    LayoutInputs inputs;
    WindowLayout expected;
  };
  const WindowLayout skin = WindowLayout::kSkin, desktop = WindowLayout::kDesktop;
  const Case cases[] = {
      // Automatic: desktop window systems with a big enough screen only.
      {{"", "", "xcb", 1920, 1080}, desktop},
      {{"", "", "wayland", 1024, 600}, desktop},
      {{"", "", "xcb", 1023, 768}, skin},
      {{"", "", "xcb", 1280, 599}, skin},
      {{"", "", "xcb", 240, 320}, skin},
      {{"", "", "offscreen", 1920, 1080}, skin},
      {{"", "", "linuxfb", 1920, 1080}, skin},
      {{"", "", "eglfs", 1280, 800}, skin},
      // The setting overrides the automatic choice; the option overrides both.
      {{"", "skin", "xcb", 1920, 1080}, skin},
      {{"", "desktop", "offscreen", 240, 320}, desktop},
      {{"skin", "desktop", "xcb", 1920, 1080}, skin},
      {{"desktop", "skin", "linuxfb", 240, 320}, desktop},
      // A setting that names no layout falls back to the automatic choice.
      {{"", "Desktop", "offscreen", 1920, 1080}, skin},
      {{"", "big", "xcb", 1920, 1080}, desktop},
  };
  for (const Case& c : cases) {
    // A failing row is tagged with its inputs, such as "/skin/xcb 1920x1080", because the table
    // rows carry no names.
    SCOPED_TRACE(c.inputs.option + "/" + c.inputs.setting + "/" + c.inputs.platform + " " +
                 std::to_string(c.inputs.screenWidth) + "x" +
                 std::to_string(c.inputs.screenHeight));
    EXPECT_EQ(ChooseWindowLayout(c.inputs), c.expected);
  }
}

TEST(LayoutChoice, ParsesOnlyTheThreeNames) {
  EXPECT_EQ(ParseWindowLayout("skin"), WindowLayout::kSkin);
  EXPECT_EQ(ParseWindowLayout("desktop"), WindowLayout::kDesktop);
  EXPECT_EQ(ParseWindowLayout("classic"), WindowLayout::kClassic);
  // Case, a trailing blank and unknown words all fail. The empty text fails too, which lets an
  // unset option or setting fall through in ChooseWindowLayout.
  for (const char* bad : {"", "Skin", "desktop ", "wall"}) {
    EXPECT_FALSE(ParseWindowLayout(bad).has_value()) << bad;
  }
  EXPECT_STREQ(WindowLayoutName(WindowLayout::kDesktop), "desktop");
  EXPECT_STREQ(WindowLayoutName(WindowLayout::kSkin), "skin");
  EXPECT_STREQ(WindowLayoutName(WindowLayout::kClassic), "classic");
}

TEST(LayoutChoice, SavedDesktopPlaceIsKeptOnlyWhenSaneAndOnTheScreen) {
  const Rect screen{0, 0, 1920, 1080};
  struct Case {
    const char* text;
    Rect expected;
  };
  // The second row lies partly off the top-left corner but is kept, because it still overlaps by
  // 1080 x 710. The three-number row and the row with a trailing "x" fail the exact four-number
  // scan.
  const Case cases[] = {
      {"100,50,1280,720", Rect{100, 50, 1380, 770}},
      {"-200,-10,1280,720", Rect{-200, -10, 1080, 710}},
      {"1850,50,1280,720", Rect{}},  // only 70 pixels left on the screen
      {"100,50,200,720", Rect{}},    // too narrow
      {"100,50,1280", Rect{}},
      {"100,50,1280,720x", Rect{}},
      {"", Rect{}},
  };
  for (const Case& c : cases) {
    // Rect{} is the empty rectangle every refused row must produce.
    EXPECT_EQ(ParseDesktopGeometry(c.text, screen), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tolvik
