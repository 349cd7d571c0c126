/*
 * Tests the in-memory dialog system together with ModalDialog, and the mapping of handheld
 * message-box styles to the message box service. Each dialog test installs a fresh
 * MemoryDialogSystem as the process-wide system and keeps a raw pointer to it for queueing steps
 * and reading results. Steps queued on the system play the person's part after WM_INITDIALOG has
 * been handled.
 */
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include "platform/dialog_memory.h"
#include "platform/dialog_modal.h"

namespace tolvik {
namespace {

DialogTemplate TwoGroups() {
  using K = DialogControlKind;
  DialogTemplate t;
  t.number = 500;
  t.width = 100;
  t.height = 100;
  t.controls = {
      {10, K::kRadioButton, u"a", {0, 0, 10, 10}, kDsGroup},
      {11, K::kRadioButton, u"b", {0, 10, 10, 10}, 0},
      {20, K::kRadioButton, u"c", {0, 20, 10, 10}, kDsGroup},
      {21, K::kRadioButton, u"d", {0, 30, 10, 10}, 0},
      {30, K::kCheckBox, u"e", {0, 40, 10, 10}, 0},
      {40, K::kPushButton, u"f", {0, 50, 10, 10}, kDsHidden},
  };
  return t;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto system = std::make_unique<MemoryDialogSystem>();
    // The raw pointer stays valid only while the slot owns the system, which is until TearDown.
    system_ = system.get();
    SetDialogSystem(std::move(system));
    resources_.Add(TwoGroups());
  }
  // This empties the slot, so the next GetDialogSystem call makes a new in-memory system instead
  // of reaching the destroyed one.
  void TearDown() override { SetDialogSystem(nullptr); }
  MemoryDialogSystem* system_ = nullptr;
  DialogResources resources_;
};

// Counts the commands that reach the dialog.
class CountingDialog : public ModalDialog {
 public:
  using ModalDialog::ModalDialog;
  bool ProcessDialogMessage(DialogWindow& dialog, uint32_t message, WParam wParam, LParam lParam,
                            LParam& result) override {
    if (message == kWmCommand) commands.push_back(LowWord(wParam));
    return ModalDialog::ProcessDialogMessage(dialog, message, wParam, lParam, result);
  }
  std::vector<int> commands;
};

// Expects clicks on radio buttons to clear only the other buttons of their own kDsGroup group, a
// check box to toggle, and a visible control's click to send a command with its id.
TEST_F(DialogTest, ClicksFollowTheirGroupsAndSendTheirCommands) {
  CountingDialog dialog(resources_, nullptr, 500, u"Title");
  system_->QueueStep([](DialogWindow& d) {
    EXPECT_EQ(d.Caption(), u"Title");
    d.UserClick(11);
    d.UserClick(20);
    EXPECT_FALSE(d.IsChecked(10));
    EXPECT_TRUE(d.IsChecked(11));  // the other group leaves it alone
    EXPECT_TRUE(d.IsChecked(20));
    d.UserClick(10);
    EXPECT_TRUE(d.IsChecked(10));
    EXPECT_FALSE(d.IsChecked(11));
    d.UserClick(30);
    EXPECT_TRUE(d.IsChecked(30));
    d.UserClick(30);
    EXPECT_FALSE(d.IsChecked(30));
    // The hidden control sends no command, which is why 40 is missing from the expected command
    // list.
    d.UserClick(40);  // hidden: a person cannot click it
    d.SendCommand(kIdOk);
  });
  EXPECT_EQ(dialog.DoModal(), kIdOk);
  EXPECT_EQ(dialog.commands, (std::vector<int>{11, 20, 10, 30, 30, kIdOk}));
  EXPECT_EQ(dialog.Dialog(), nullptr);
}

TEST_F(DialogTest, BaseDialogEndsWithOkWhenTheFullScreenFormFailsAndMissingTemplatesFail) {
  // The base dialog answers the full-screen failure with FullScreenFailureResult at WM_INITDIALOG,
  // so DoModal returns OK although no step was queued.
  system_->SetFullScreenWorks(false);
  ModalDialog dialog(resources_, nullptr, 500);
  EXPECT_EQ(dialog.DoModal(), kIdOk);
  ModalDialog missing(resources_, nullptr, 501);
  EXPECT_EQ(missing.DoModal(), -1);
  // Template 501 does not exist, so only 500 appears among the opened dialogs.
  EXPECT_EQ(system_->Opened(), (std::vector<int>{500}));
}

TEST_F(DialogTest, StepsGoToTheInnermostDialogAndNothingAnsweredMeansCancel) {
  ModalDialog outer(resources_, nullptr, 500);
  int innerResult = 0;
  // The inner dialog is opened from inside the outer one's first step and takes the second step,
  // the OK. This leaves the outer dialog with no step, so it is cancelled and counted as
  // unfinished.
  system_->QueueStep([&](DialogWindow&) {
    ModalDialog inner(resources_, nullptr, 500);
    innerResult = inner.DoModal();  // takes the next step
  });
  system_->QueueStep([](DialogWindow& d) { d.SendCommand(kIdOk); });
  EXPECT_EQ(outer.DoModal(), kIdCancel);
  EXPECT_EQ(innerResult, kIdOk);
  EXPECT_EQ(system_->Unfinished(), 1);
}

TEST(MessageBoxStyleTest, HandheldStylesMapToTheService) {
  ScriptedMessageBox boxes({kMessageBoxYes}, kMessageBoxOk);
  ScopedMessageBoxService scope(&boxes);
  EXPECT_EQ(ShowMessageBox(u"q?", u"prompt", kMbYesNo), kIdYes);
  // Expects kMbYesNo to become Yes/No buttons with a question icon and not topmost, and expects
  // kMbIconExclamation and kMbTopmost to carry over as they are.
  EXPECT_EQ(ShowMessageBox(u"w", u"Warning", kMbOk | kMbIconExclamation | kMbTopmost), kIdOk);
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].buttons, MessageBoxButtons::kYesNo);
  EXPECT_EQ(boxes.shown()[0].icon, MessageBoxIcon::kQuestion);
  EXPECT_FALSE(boxes.shown()[0].topMost);
  EXPECT_EQ(boxes.shown()[1].buttons, MessageBoxButtons::kOk);
  EXPECT_EQ(boxes.shown()[1].icon, MessageBoxIcon::kExclamation);
  EXPECT_TRUE(boxes.shown()[1].topMost);
}

}  // namespace
}  // namespace tolvik
