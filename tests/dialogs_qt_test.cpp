// The Qt dialogs on the offscreen platform: widgets placed from the template,
// a person's clicks reaching the dialog's handler, the Done button, Escape,
// and a headless run that nobody answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "platform/dialog.h"
#include "platform/qt/dialog_qt.h"
#include "platform/settings_store.h"
#include "shell/session_settings.h"
#include "shell/settings.h"
#include "shell/status_texts.h"
#include "ui/about_dialog.h"
#include "ui/dialog_hooks.h"
#include "ui/history_dialog.h"
#include "ui/login_dialog.h"
#include "ui/login_dialog_texts.h"

namespace tolvik {
namespace {

// Records in memory: two fixed rows, deletes always fail, and every save and row selection is kept
// for checking.
class MemoryRecords : public LoginRecords {
 public:
  bool SaveLogin(const ServerRecord& record) override {
    saved.push_back(record);
    return true;
  }
  std::vector<RecordRow> ListRecords() override {
    return {{u"alpha.example", u"80", u"one"}, {u"beta.example", u"81", u"two"}};
  }
  bool SelectRecord(int row) override {
    selected.push_back(row);
    return true;
  }
  bool DeleteRecord(int) override { return false; }
  std::vector<ServerRecord> saved;
  std::vector<int> selected;
};

// Null if the dialog is not a Qt widget, which Item turns into a null item.
QWidget* Widget(DialogWindow& d) { return dynamic_cast<QWidget*>(&d); }

template <typename T>
T* Item(DialogWindow& d, int id) {
  QWidget* dialog = Widget(d);
  if (!dialog) return nullptr;
  // Items are found by object name: "item" followed by the control id.
  return dialog->findChild<T*>(QStringLiteral("item%1").arg(id));
}

class QtDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSettingsStore(std::make_unique<MemorySettingsStore>());
    QtDialogOptions options;
    options.zoom = 2;
    // With headless on, a dialog that no step answers is cancelled (see the last test).
    options.headless = true;
    auto system = std::make_unique<QtDialogSystem>(options);
    system_ = system.get();
    SetDialogSystem(std::move(system));
    SetCurrentLoginSettings({});
    SetEnglishTexts();
  }
  void TearDown() override {
    SetDialogSystem(nullptr);
    SetSettingsStore(nullptr);
    SetCurrentLoginSettings({});
    ResetStatusTextsForStartUp();
  }
  int RunLogin() {
    LoginDialog dialog(AppDialogResources(), nullptr, records_);
    return dialog.DoModal();
  }
  QtDialogSystem* system_ = nullptr;
  MemoryRecords records_;
};

TEST_F(QtDialogsTest, WidgetsArePlacedFromTheTemplateInZoomedPixels) {
  bool checked = false;
  system_->QueueStep([&](DialogWindow& d) {
    checked = true;
    QWidget* dialog = Widget(d);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->size(), QSize(480, 640));  // full screen, zoom 2
    auto* server = Item<QLineEdit>(d, kLoginServer);
    ASSERT_NE(server, nullptr);
    // (47, 50, 89, 12) dialog units: (71, 75, 134, 18) pixels, zoomed.
    EXPECT_EQ(server->geometry(), QRect(142, 150, 268, 36));
    auto* password = Item<QLineEdit>(d, kLoginPassword);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    auto* port = Item<QLineEdit>(d, kLoginPort);
    ASSERT_NE(port, nullptr);
    for (QChar c : QStringLiteral("8a0")) {  // typed: the letter is refused
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(port, &key);
    }
    EXPECT_EQ(port->text(), QStringLiteral("80"));
    EXPECT_NE(Item<QComboBox>(d, kLoginUser), nullptr);
    // Cancel ends the dialog, so RunLogin returns kIdCancel.
    d.SendCommand(kIdCancel);
  });
  EXPECT_EQ(RunLogin(), kIdCancel);
  EXPECT_TRUE(checked);
}

TEST_F(QtDialogsTest, APersonsClicksReachTheHandler) {
  system_->QueueStep([&](DialogWindow& d) {
    Item<QCheckBox>(d, kLoginAutoConnect)->click();
    EXPECT_TRUE(d.IsChecked(kLoginAutoConnect));
    // The radio switches the language at once, and the History button is relabelled while the
    // dialog is still open.
    Item<QRadioButton>(d, kLoginChinese)->click();
    EXPECT_FALSE(IsEnglish());
    EXPECT_TRUE(d.IsChecked(kLoginChinese));
    EXPECT_FALSE(d.IsChecked(kLoginEnglish));
    EXPECT_EQ(Item<QPushButton>(d, kLoginHistory)->text(), QStringLiteral("历史记录"));
    Item<QLineEdit>(d, kLoginServer)->setText(QStringLiteral("cam.example"));
    Item<QComboBox>(d, kLoginUser)->setEditText(QStringLiteral("admin"));
    Item<QLineEdit>(d, kLoginPort)->setText(QStringLiteral("8000"));
    Item<QPushButton>(d, kLoginOk)->click();
  });
  EXPECT_EQ(RunLogin(), kIdOk);
  ASSERT_EQ(records_.saved.size(), 1u);
  EXPECT_EQ(records_.saved[0].user, u"admin");
  EXPECT_EQ(records_.saved[0].server, u"cam.example");
  // OK saved the checked auto-connect and the language choice, each as "1".
  SetSettingsKey(kLoginSettingsKey);
  std::u16string value;
  ReadSettingString(kRootPlayValue, value);
  EXPECT_EQ(value, u"1");
  ReadSettingString(kLanguageValue, value);
  EXPECT_EQ(value, u"1");
}

TEST_F(QtDialogsTest, HistoryListShowsRowsAndTheDoneButtonAndEscapeWork) {
  // Steps run one per dialog shown: this click opens the history dialog, which takes the next
  // step, and the third step runs when the login dialog is back.
  system_->QueueStep([&](DialogWindow& d) { d.UserClick(kLoginHistory); });
  system_->QueueStep([&](DialogWindow& d) {
    auto* table = Item<QTableWidget>(d, kHistoryList);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->columnCount(), 3);
    // 83 template units at zoom 2.
    EXPECT_EQ(table->columnWidth(2), 83 * 2);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(d.ListSelection(kHistoryList), 0);
    table->selectRow(1);
    EXPECT_EQ(d.ListSelection(kHistoryList), 1);
    // The Done button in the title strip is OK.
    QWidget* dialog = Widget(d);
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      // The Done button in the title strip is the one with the text "ok".
      if (button->text() == QStringLiteral("ok")) button->click();
    }
  });
  system_->QueueStep([&](DialogWindow& d) {
    // Escape ends the login dialog as Cancel.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Widget(d), &escape);
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_EQ(RunLogin(), kIdCancel);
  // Only the row picked before Done was selected.
  EXPECT_EQ(records_.selected, (std::vector<int>{1}));
  // Each queued step was used.
  EXPECT_EQ(system_->Unfinished(), 0);
}

// The found cameras arrive through the dialog's timer while its event loop
// runs; the pick reaches the login dialog's fields.
TEST_F(QtDialogsTest, FoundCamerasArriveOnTheTimerAndThePickFillsTheFields) {
  system_->QueueStep([&](DialogWindow& d) {
    // The finder dialog runs nested inside this click, taking the second step, so when the click
    // returns the pick is already in the fields.
    d.UserClick(kLoginAsOnvif);
    d.UserClick(kLoginFindCameras);
    EXPECT_EQ(d.ItemText(kLoginServer), u"192.0.2.4");
    EXPECT_EQ(d.ItemText(kLoginPort), u"8000");
    d.SendCommand(kIdCancel);
  });
  system_->QueueStep([&](DialogWindow& d) {
    auto* table = Item<QTableWidget>(d, kFindList);
    ASSERT_NE(table, nullptr);
    QElapsedTimer waited;
    waited.start();
    // The rows arrive on the dialog's timer, so events are processed for up to 5 s until the first
    // row appears.
    while (table->rowCount() == 0 && waited.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(table->rowCount(), 1);
    d.UserClick(kFindOk);
  });
  LoginDialog dialog(AppDialogResources(), nullptr, records_, [] {
    return std::vector<std::string>{"http://192.0.2.4:8000/onvif/device_service"};
  });
  EXPECT_EQ(dialog.DoModal(), kIdCancel);
  EXPECT_EQ(system_->Unfinished(), 0);
}

TEST_F(QtDialogsTest, HeadlessDialogNobodyAnswersIsCancelled) {
  AboutDialog about(AppDialogResources(), nullptr);
  // No step is queued, so the headless dialog is cancelled, and Unfinished() reports 1, where the
  // tests with a step for each dialog report 0.
  EXPECT_EQ(about.DoModal(), kIdCancel);
  EXPECT_EQ(system_->Unfinished(), 1);
}

}  // namespace
}  // namespace tolvik

int main(int argc, char** argv) {
  // Test discovery runs this without the tests' environment and without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
