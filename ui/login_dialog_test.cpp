/*
 * Drives the login, history and find-cameras dialogs through an in-memory dialog system. Each test
 * queues steps that act on the open window, then runs the modal loop, which hands the steps in
 * order to whichever dialog is open, nested ones included. SetUp and TearDown replace or reset the
 * settings, the message boxes and the current login settings, so each test starts empty and in
 * English. FakeRecords stands in for the record file, logging every save, select and delete and
 * failing them when told to.
 */
#include "ui/login_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/dialog_memory.h"
#include "platform/text_converter.h"
#include "platform/settings_store.h"
#include "shell/settings.h"
#include "shell/status_texts.h"
#include "ui/history_dialog.h"
#include "ui/login_dialog_texts.h"

namespace tolvik {
namespace {

// Records in memory; the delete question is answered by `consent`.
class FakeRecords : public LoginRecords {
 public:
  // Every call is logged in saved, even a failing one. A readable save drops any record with the
  // same server and port, then puts the new one first.
  bool SaveLogin(const ServerRecord& record) override {
    saved.push_back(record);
    if (!readable) return false;
    std::erase_if(records, [&](const ServerRecord& r) {
      return r.server == record.server && r.port == record.port;
    });
    records.insert(records.begin(), record);
    return true;
  }
  std::vector<RecordRow> ListRecords() override {
    std::vector<RecordRow> rows;
    for (const ServerRecord& r : records) rows.push_back({r.server, r.port, r.note});
    return rows;
  }
  bool SelectRecord(int row) override {
    selected.push_back(row);
    if (!readable) return false;
    // A valid row becomes the current login, the way the history dialog's OK takes it. An
    // out-of-range row succeeds without changing anything.
    if (row >= 0 && row < static_cast<int>(records.size())) SetCurrentLoginSettings(records[row]);
    return true;
  }
  bool DeleteRecord(int row) override {
    deleted.push_back(row);
    // Also refused for an out-of-range row, such as -1 when nothing is selected; the row is logged
    // either way.
    if (!consent || row < 0 || row >= static_cast<int>(records.size())) return false;
    records.erase(records.begin() + row);
    return true;
  }
  std::vector<ServerRecord> records;
  std::vector<ServerRecord> saved;
  std::vector<int> selected;
  std::vector<int> deleted;
  bool readable = true;
  bool consent = true;
};

ServerRecord Record(std::u16string user, std::u16string password, std::u16string server,
                    std::u16string port, std::u16string note) {
  // The members after the note are left empty; the kind tests set kind, address and transport on
  // the result.
  return ServerRecord{std::move(user), std::move(password), std::move(server), std::move(port),
                      std::move(note), {}, {}, {}, {}};
}

class LoginDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is taken before ownership moves, so the tests can still queue steps on the
    // system.
    SetSettingsStore(std::make_unique<MemorySettingsStore>());
    auto system = std::make_unique<MemoryDialogSystem>();
    system_ = system.get();
    SetDialogSystem(std::move(system));
    previousBoxes_ = SetMessageBoxService(&boxes_);
    SetCurrentLoginSettings({});
    // English is the known start; tests that need Chinese switch before opening.
    SetEnglishTexts();
    AddLoginDialogTemplates(resources_);
  }
  void TearDown() override {
    SetDialogSystem(nullptr);
    SetMessageBoxService(previousBoxes_);
    SetSettingsStore(nullptr);
    SetCurrentLoginSettings({});
    ResetStatusTextsForStartUp();
  }
  int Run() {
    LoginDialog dialog(resources_, nullptr, records_);
    // A fresh LoginDialog per call, so each Run reads the settings anew in OnInitDialog.
    return dialog.DoModal();
  }
  void Step(DialogSystem::Step step) { system_->QueueStep(std::move(step)); }
  std::u16string Setting(const char16_t* name) {
    SetSettingsKey(kLoginSettingsKey);
    std::u16string value = u"<none>";
    ReadSettingString(name, value);
    return value;
  }
  // Typing goes through the field like a user's input, so any filtering a field applies, as the
  // port field does with letters, takes effect.
  void Type(DialogWindow& d, const ServerRecord& r) {
    d.UserType(kLoginUser, r.user);
    d.UserType(kLoginPassword, r.password);
    d.UserType(kLoginServer, r.server);
    d.UserType(kLoginPort, r.port);
    d.UserType(kLoginNote, r.note);
  }

  MemoryDialogSystem* system_ = nullptr;
  ScriptedMessageBox boxes_;
  MessageBoxService* previousBoxes_ = nullptr;
  DialogResources resources_;
  FakeRecords records_;
};

TEST_F(LoginDialogTest, FirstStartShowsEmptyFieldsAndOkSavesAndMakesTheLoginCurrent) {
  ServerRecord typed = Record(u"admin", u"secret", u"cam.example", u"8000", u"front door");
  // The first step checks the first-start state: empty fields, auto-connect clear, full screen.
  Step([&](DialogWindow& d) {
    for (int id : {kLoginUser, kLoginPassword, kLoginServer, kLoginPort, kLoginNote}) {
      EXPECT_EQ(d.ItemText(id), u"") << id;
    }
    EXPECT_FALSE(d.IsChecked(kLoginAutoConnect));
    EXPECT_TRUE(d.IsFullScreen());
    Type(d, typed);
    d.UserClick(kLoginOk);
  });
  EXPECT_EQ(Run(), kIdOk);
  ASSERT_EQ(records_.saved.size(), 1u);
  // The saved record equals the typed one exactly, so a plain host adds no kind, address or
  // transport.
  EXPECT_EQ(records_.saved[0], typed);
  EXPECT_EQ(GetCurrentLoginSettings(), typed);
  EXPECT_TRUE(boxes_.shown().empty());

  // Opening it again shows the current login settings; Done (command 1) is OK.
  Step([&](DialogWindow& d) {
    EXPECT_EQ(d.ItemText(kLoginUser), u"admin");
    EXPECT_EQ(d.ItemText(kLoginPassword), u"secret");
    EXPECT_EQ(d.ItemText(kLoginServer), u"cam.example");
    EXPECT_EQ(d.ItemText(kLoginPort), u"8000");
    EXPECT_EQ(d.ItemText(kLoginNote), u"front door");
    d.SendCommand(kIdOk);
  });
  EXPECT_EQ(Run(), kIdOk);
  // Done saves again with nothing changed, so saved grows to two.
  EXPECT_EQ(records_.saved.size(), 2u);
}

TEST_F(LoginDialogTest, ShortServerOrPortIsRefusedWithANoticeAndTheDialogStaysOpen) {
  struct Case {
    std::u16string server, port;
    const char16_t* box;  // null: accepted
    int focus;
  };
  // Server needs five characters and port two. The server is checked first, so "" with "80" names
  // the server.
  const Case cases[] = {
      {u"abcd", u"80", kInvalidServerText, kLoginServer},
      {u"abcde", u"8", kInvalidPortText, kLoginPort},
      {u"abcde", u"", kInvalidPortText, kLoginPort},
      {u"", u"80", kInvalidServerText, kLoginServer},
      {u"abcde", u"80", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server.begin(), c.server.end()) + ":" +
                 std::string(c.port.begin(), c.port.end()));
    SetCurrentLoginSettings({});
    // Counting boxes before each row lets it check for exactly one new notice.
    size_t boxes = boxes_.shown().size();
    bool endedInStep = false;
    Step([&](DialogWindow& d) {
      Type(d, Record(u"bob", u"pw", c.server, c.port, u"n"));
      d.UserClick(kLoginOk);
      // HasEnded is read inside the step because Run gives kIdCancel both for a cancel and for a
      // dialog left open.
      endedInStep = d.HasEnded();
      if (c.box) {
        EXPECT_EQ(d.Focus(), c.focus);
      }
    });
    int result = Run();
    if (c.box) {
      EXPECT_FALSE(endedInStep);
      EXPECT_EQ(result, kIdCancel);  // the steps ran out with the dialog still open
      ASSERT_EQ(boxes_.shown().size(), boxes + 1);
      const auto& box = boxes_.shown().back();
      EXPECT_EQ(box.text, c.box);
      EXPECT_EQ(box.caption, u"Notice");
      EXPECT_EQ(box.buttons, MessageBoxButtons::kOk);
      EXPECT_EQ(box.icon, MessageBoxIcon::kExclamation);
      EXPECT_TRUE(box.topMost);
      // User and password are taken before the checks.
      EXPECT_EQ(GetCurrentLoginSettings().user, u"bob");
      EXPECT_EQ(GetCurrentLoginSettings().password, u"pw");
    } else {
      EXPECT_TRUE(endedInStep);
      EXPECT_EQ(result, kIdOk);
      EXPECT_EQ(boxes_.shown().size(), boxes);
    }
  }
}

TEST_F(LoginDialogTest, PortFieldTakesDigitsOnlyAndPasswordIsHidden) {
  const DialogTemplate t = LoginDialogTemplate();
  // The password field is hidden through its template style, checked without running the dialog.
  EXPECT_TRUE(t.Find(kLoginPassword)->style & kDsPassword);
  Step([&](DialogWindow& d) {
    d.UserType(kLoginPort, u"8a0-8");
    EXPECT_EQ(d.ItemText(kLoginPort), u"808");
    d.SendCommand(kIdCancel);
  });
  EXPECT_EQ(Run(), kIdCancel);
}

TEST_F(LoginDialogTest, UnreadableRecordFileKeepsTheDialogOpen) {
  records_.readable = false;
  Step([&](DialogWindow& d) {
    Type(d, Record(u"u", u"p", u"server", u"80", u""));
    d.UserClick(kLoginOk);
    // SaveLogin fails since readable is false, so OK must leave the dialog open.
    EXPECT_FALSE(d.HasEnded());
  });
  EXPECT_EQ(Run(), kIdCancel);
  EXPECT_EQ(system_->Unfinished(), 1);
  EXPECT_EQ(GetCurrentLoginSettings().server, u"server");  // taken although not saved
}

TEST_F(LoginDialogTest, LanguageSwitchChangesEveryTextAndWritesTheChoiceOnce) {
  Step([&](DialogWindow& d) {
    EXPECT_TRUE(d.IsChecked(kLoginEnglish));
    EXPECT_FALSE(d.IsChecked(kLoginChinese));
    for (const ControlText& t : kLoginTexts) EXPECT_EQ(d.ItemText(t.id), t.english) << t.id;

    d.UserClick(kLoginEnglish);  // already English: nothing
    EXPECT_EQ(Setting(kLanguageValue), u"<none>");

    d.UserClick(kLoginChinese);
    EXPECT_FALSE(IsEnglish());
    EXPECT_EQ(Setting(kLanguageValue), u"1");
    for (const ControlText& t : kLoginTexts) EXPECT_EQ(d.ItemText(t.id), t.chinese) << t.id;
    // After switching, the label holds two ASCII spaces, whereas the template has an ideographic
    // space, as the Chinese start test shows.
    EXPECT_EQ(d.ItemText(kLoginPasswordLabel), u"密  码:");

    // Overwriting the value with "x" makes any second write by the repeated click visible.
    GetSettingsStore().WriteString(kLoginSettingsKey, kLanguageValue, u"x");
    d.UserClick(kLoginChinese);  // already Chinese: writes nothing
    EXPECT_EQ(Setting(kLanguageValue), u"x");

    d.UserClick(kLoginEnglish);
    EXPECT_TRUE(IsEnglish());
    EXPECT_EQ(Setting(kLanguageValue), u"2");
    EXPECT_EQ(d.ItemText(kLoginAutoConnect), u"Auto Connect");
    d.SendCommand(kIdCancel);
  });
  EXPECT_EQ(Run(), kIdCancel);
}

TEST_F(LoginDialogTest, ChineseStartKeepsTheTemplateTexts) {
  // Set before opening, so OnInitDialog skips SetTexts and the template's Chinese texts stay.
  SetChineseTexts();
  Step([&](DialogWindow& d) {
    EXPECT_TRUE(d.IsChecked(kLoginChinese));
    EXPECT_EQ(d.ItemText(kLoginPasswordLabel), u"密\u3000码:");
    EXPECT_EQ(d.ItemText(kLoginOk), u"确定");
    d.SendCommand(kIdCancel);
  });
  EXPECT_EQ(Run(), kIdCancel);
}

TEST_F(LoginDialogTest, AutoConnectBoxWritesRootPlayAndShowsItsValue) {
  Step([&](DialogWindow& d) {
    d.UserClick(kLoginAutoConnect);
    EXPECT_EQ(Setting(kRootPlayValue), u"1");
    d.UserClick(kLoginAutoConnect);
    EXPECT_EQ(Setting(kRootPlayValue), u"2");
    // The third click leaves the box checked, so "1" is stored and the next opening shows it
    // checked.
    d.UserClick(kLoginAutoConnect);
    d.SendCommand(kIdCancel);
  });
  Run();
  EXPECT_TRUE(IsAutoConnectOn());
  Step([&](DialogWindow& d) {
    EXPECT_TRUE(d.IsChecked(kLoginAutoConnect));
    d.SendCommand(kIdCancel);
  });
  Run();

  struct Case {
    const char16_t* value;
    bool on;
  };
  // Each value is read through LeadingNumber, so only a leading 1 counts.
  for (const Case& c :
       {Case{u"1", true}, Case{u"2", false}, Case{u"0", false}, Case{u"", false}, Case{u" 1", true},
        Case{u"1x", true}, Case{u"01", true}, Case{u"11", false}, Case{u"-1", false}}) {
    GetSettingsStore().WriteString(kLoginSettingsKey, kRootPlayValue, c.value);
    EXPECT_EQ(IsAutoConnectOn(), c.on);
  }
}

TEST_F(LoginDialogTest, FullScreenFailureClosesWithCancel) {
  // With full screen failing, the dialog ends before showing, even with a current login to fill.
  system_->SetFullScreenWorks(false);
  SetCurrentLoginSettings(Record(u"u", u"p", u"server", u"80", u"n"));
  DialogWindow* seen = nullptr;
  Step([&](DialogWindow& d) { seen = &d; });
  LoginDialog dialog(resources_, nullptr, records_);
  EXPECT_EQ(dialog.DoModal(), kIdCancel);
  EXPECT_EQ(seen, nullptr);  // it had ended before any step ran
  // The step that never ran is removed from the queue.
  system_->ClearSteps();
}

class HistoryDialogTest : public LoginDialogTest {
 protected:
  void SetUp() override {
    LoginDialogTest::SetUp();
    // Three records, the second with an ampersand in its note and the third with none; the first
    // is current.
    records_.records = {Record(u"ua", u"pa", u"alpha.example", u"80", u"first"),
                        Record(u"ub", u"pb", u"beta.example", u"81", u"second & more"),
                        Record(u"uc", u"pc", u"gamma.example", u"82", u"")};
    SetCurrentLoginSettings(records_.records[0]);
  }
};

TEST_F(HistoryDialogTest, ListsTheRecordsWithColumnsAndSelectsTheFirstRow) {
  // Steps are used in order across nested dialogs. The first clicks History, the second runs in
  // the history dialog, and the third back in the login dialog.
  Step([&](DialogWindow& d) { d.UserClick(kLoginHistory); });
  Step([&](DialogWindow& d) {
    EXPECT_EQ(d.Template().number, kHistoryDialogTemplate);
    EXPECT_TRUE(d.IsFullScreen());
    EXPECT_EQ(d.ItemRect(kHistoryList), (Rect{0, 0, 240, 185}));
    ASSERT_EQ(d.ListColumnCount(kHistoryList), 3);
    EXPECT_EQ(d.ListColumnText(kHistoryList, 0), u"Server");
    EXPECT_EQ(d.ListColumnText(kHistoryList, 1), u"Port");
    EXPECT_EQ(d.ListColumnText(kHistoryList, 2), u"Note");
    // Widths 100 + 55 + 83 = 238 fit the list's 240 pixels.
    EXPECT_EQ(d.ListColumnWidth(kHistoryList, 0), 100);
    EXPECT_EQ(d.ListColumnWidth(kHistoryList, 1), 55);
    EXPECT_EQ(d.ListColumnWidth(kHistoryList, 2), 83);
    EXPECT_EQ(d.ItemText(kHistoryDelete), u"Delete");
    EXPECT_EQ(d.ItemText(kHistoryCancel), u"Cancel");
    EXPECT_FALSE(d.IsItemVisible(kHistoryServerLabel));
    ASSERT_EQ(d.ListRowCount(kHistoryList), 3);
    EXPECT_EQ(d.ListCell(kHistoryList, 1, 0), u"beta.example");
    EXPECT_EQ(d.ListCell(kHistoryList, 1, 1), u"81");
    EXPECT_EQ(d.ListCell(kHistoryList, 1, 2), u"second & more");
    EXPECT_EQ(d.ListSelection(kHistoryList), 0);
    d.UserClick(kHistoryCancel);
  });
  Step([&](DialogWindow& d) {
    EXPECT_EQ(d.Template().number, kLoginDialogTemplate);
    d.SendCommand(kIdCancel);
  });
  EXPECT_EQ(Run(), kIdCancel);
  EXPECT_EQ(system_->Opened(), (std::vector<int>{kLoginDialogTemplate, kHistoryDialogTemplate}));
  // Cancel in the history dialog selects nothing.
  EXPECT_TRUE(records_.selected.empty());
}

TEST_F(HistoryDialogTest, ChineseColumnsAndTemplateButtons) {
  SetChineseTexts();
  Step([&](DialogWindow& d) { d.UserClick(kLoginHistory); });
  Step([&](DialogWindow& d) {
    EXPECT_EQ(d.ListColumnText(kHistoryList, 0), u"服务器");
    EXPECT_EQ(d.ListColumnText(kHistoryList, 2), u"备注");
    EXPECT_EQ(d.ItemText(kHistoryDelete), u"删除");
    d.UserClick(kHistoryCancel);
  });
  Step([&](DialogWindow& d) { d.SendCommand(kIdCancel); });
  Run();
}

TEST_F(HistoryDialogTest, TakingARecordOverFillsAllFiveFieldsAndStaysAfterCancel) {
  Step([&](DialogWindow& d) { d.UserClick(kLoginHistory); });
  Step([&](DialogWindow& d) {
    EXPECT_TRUE(d.UserSelectRow(kHistoryList, 1));
    d.UserClick(kHistoryOk);
  });
  Step([&](DialogWindow& d) {
    EXPECT_EQ(d.ItemText(kLoginUser), u"ub");
    EXPECT_EQ(d.ItemText(kLoginPassword), u"pb");
    EXPECT_EQ(d.ItemText(kLoginServer), u"beta.example");
    EXPECT_EQ(d.ItemText(kLoginPort), u"81");
    EXPECT_EQ(d.ItemText(kLoginNote), u"second & more");
    d.SendCommand(kIdCancel);
  });
  EXPECT_EQ(Run(), kIdCancel);
  // OK in the history dialog takes the row through SelectRecord, then FillLoginFields copies it
  // into the five fields.
  EXPECT_EQ(records_.selected, (std::vector<int>{1}));
  EXPECT_EQ(GetCurrentLoginSettings(), records_.records[1]);  // cancelling does not undo it
  // Taking a record saves nothing.
  EXPECT_TRUE(records_.saved.empty());
}

TEST_F(HistoryDialogTest, OkWithAnUnreadableFileKeepsTheHistoryOpen) {
  records_.readable = false;
  Step([&](DialogWindow& d) { d.UserClick(kLoginHistory); });
  Step([&](DialogWindow& d) {
    d.UserClick(kHistoryOk);
    EXPECT_FALSE(d.HasEnded());
    d.UserClick(kHistoryCancel);
  });
  Step([&](DialogWindow& d) { d.SendCommand(kIdCancel); });
  Run();
  // OK selects the row that was selected on opening, row 0, and fails since readable is false.
  EXPECT_EQ(records_.selected, (std::vector<int>{0}));
}

TEST_F(HistoryDialogTest, DeleteDropsTheRowOnlyWhenTheRecordWasRemoved) {
  Step([&](DialogWindow& d) { d.UserClick(kLoginHistory); });
  Step([&](DialogWindow& d) {
    d.UserSelectRow(kHistoryList, 2);
    // The first delete is refused, the second removes row 2 and clears the selection, and the
    // third has no selection and is logged as -1.
    records_.consent = false;
    d.UserClick(kHistoryDelete);
    EXPECT_EQ(d.ListRowCount(kHistoryList), 3);
    records_.consent = true;
    d.UserClick(kHistoryDelete);
    EXPECT_EQ(d.ListRowCount(kHistoryList), 2);
    EXPECT_EQ(d.ListSelection(kHistoryList), -1);
    d.UserClick(kHistoryDelete);  // nothing selected
    EXPECT_EQ(d.ListRowCount(kHistoryList), 2);
    EXPECT_EQ(d.ListCell(kHistoryList, 1, 0), u"beta.example");
    d.UserClick(kHistoryCancel);
  });
  Step([&](DialogWindow& d) { d.SendCommand(kIdCancel); });
  Run();
  EXPECT_EQ(records_.deleted, (std::vector<int>{2, 2, -1}));
}

TEST(DialogUnitsTest, MapLikeTheHandheldsNinePointFont) {
  // The expected pixels are 1.5 times the units with halves rounded up. Left and width are
  // converted apart, so the right edge is 71 + 134 = 205, not 136 x 1.5 = 204.
  EXPECT_EQ(DialogUnitsToPixels({47, 8, 89, 35}), (Rect{71, 12, 71 + 134, 12 + 53}));
  EXPECT_EQ(DialogUnitsToPixels({6, 9, 40, 8}), (Rect{9, 14, 69, 26}));
  EXPECT_EQ(DialogXToPixels(143), 215);
  EXPECT_EQ(DialogYToPixels(180), 270);
}

}  // namespace
}  // namespace tolvik

namespace tolvik {
namespace {

// Each kind keeps the fields it needs and opens again with its kind chosen.
TEST_F(LoginDialogTest, EachKindSavesItsFieldsAndOpensAgainWithThem) {
  struct Case {
    int kind;
    std::u16string server, port;
    bool udp;
    ServerRecord saved;
  };
  // Builds the expected record with the shared user, password and note plus the given kind,
  // address and transport.
  auto record = [](std::u16string server, std::u16string port, std::u16string kind,
                   std::u16string address, std::u16string transport) {
    ServerRecord r = Record(u"admin", u"pw", std::move(server), std::move(port), u"gate");
    r.kind = std::move(kind);
    r.address = std::move(address);
    r.transport = std::move(transport);
    return r;
  };
  // RTSP rows type a port that is ignored: "99" becomes 8554 from the address and "" the default
  // 554. The ONVIF row expects the host trimmed of scheme, slash and blanks.
  const Case cases[] = {
      {kLoginAsDevice, u"cam.example", u"8000", false,
       record(u"cam.example", u"8000", u"", u"", u"")},
      // The port field is hidden for RTSP: the port comes from the address.
      {kLoginAsRtsp, u"rtsp://cam:8554/ch1", u"99", true,
       record(u"rtsp://cam:8554/ch1", u"8554", kLoginKindRtsp, u"rtsp://cam:8554/ch1",
              kLoginTransportUdp)},
      {kLoginAsRtsp, u"rtsp://cam/live", u"", false,
       record(u"rtsp://cam/live", u"554", kLoginKindRtsp, u"rtsp://cam/live", u"")},
      {kLoginAsOnvif, u" onvif://10.0.0.7/ ", u"8080", false,
       record(u"10.0.0.7", u"8080", kLoginKindOnvif, u"", u"")},
  };
  for (const Case& c : cases) {
    records_.saved.clear();
    SetCurrentLoginSettings({});
    Step([&](DialogWindow& d) {
      // Each opening starts at the device kind because the current settings were cleared.
      EXPECT_TRUE(d.IsChecked(kLoginAsDevice));
      d.UserClick(c.kind);
      EXPECT_EQ(d.IsItemVisible(kLoginPort), c.kind != kLoginAsRtsp);
      EXPECT_EQ(d.IsItemVisible(kLoginUdp), c.kind == kLoginAsRtsp);
      EXPECT_EQ(d.IsItemVisible(kLoginFindCameras), c.kind == kLoginAsOnvif);
      Type(d, Record(u"admin", u"pw", c.server, c.port, u"gate"));
      if (c.udp) d.UserClick(kLoginUdp);
      d.UserClick(kLoginOk);
    });
    ASSERT_EQ(Run(), kIdOk) << c.kind;
    ASSERT_EQ(records_.saved.size(), 1u);
    EXPECT_EQ(records_.saved[0], c.saved) << c.kind;

    Step([&](DialogWindow& d) {
      EXPECT_TRUE(d.IsChecked(c.kind));
      EXPECT_EQ(CheckedKind(d), c.kind);
      // Reopening shows an RTSP login's address in the server field and the server for the other
      // kinds.
      EXPECT_EQ(d.ItemText(kLoginServer), c.saved.kind == kLoginKindRtsp ? c.saved.address
                                                                          : c.saved.server);
      EXPECT_EQ(d.IsChecked(kLoginUdp), c.udp);
      EXPECT_EQ(d.IsItemVisible(kLoginPort), c.kind != kLoginAsRtsp);
      d.SendCommand(kIdCancel);
    });
    EXPECT_EQ(Run(), kIdCancel);
  }
}

TEST_F(LoginDialogTest, ServerLabelFollowsTheKindInBothLanguages) {
  Step([&](DialogWindow& d) {
    for (const ControlText& label : kLoginServerLabels) {
      d.UserClick(label.id);
      EXPECT_EQ(d.ItemText(kLoginServerLabel), label.english);
    }
    d.UserClick(kLoginChinese);  // the ONVIF camera stays chosen
    // The label is rewritten in the new language without clicking a kind.
    EXPECT_EQ(d.ItemText(kLoginServerLabel), u"主  机:");
    d.UserClick(kLoginAsRtsp);
    EXPECT_EQ(d.ItemText(kLoginServerLabel), u"地  址:");
    d.SendCommand(kIdCancel);
  });
  EXPECT_EQ(Run(), kIdCancel);
}

TEST_F(LoginDialogTest, BadAddressHostOrPortOfTheNewKindsIsRefused) {
  struct Case {
    int kind;
    std::u16string server, port;
    const char16_t* notice;
    int focus;
  };
  const Case cases[] = {
      {kLoginAsRtsp, u"cam:554/ch1", u"", kInvalidServerText, kLoginServer},
      {kLoginAsRtsp, u"rtsp:///ch1", u"", kInvalidServerText, kLoginServer},
      {kLoginAsOnvif, u"", u"80", kInvalidServerText, kLoginServer},
      {kLoginAsOnvif, u"two words", u"80", kInvalidServerText, kLoginServer},
      {kLoginAsOnvif, u"cam", u"", kInvalidPortText, kLoginPort},
      {kLoginAsOnvif, u"cam", u"70000", kInvalidPortText, kLoginPort},
  };
  for (const Case& c : cases) {
    const size_t before = boxes_.shown().size();
    Step([&](DialogWindow& d) {
      d.UserClick(c.kind);
      Type(d, Record(u"u", u"p", c.server, c.port, u""));
      d.UserClick(kLoginOk);
      EXPECT_FALSE(d.HasEnded()) << WideToUtf8(c.server);
      EXPECT_EQ(d.Focus(), c.focus) << WideToUtf8(c.server);
      d.SendCommand(kIdCancel);
    });
    EXPECT_EQ(Run(), kIdCancel);
    ASSERT_EQ(boxes_.shown().size(), before + 1) << WideToUtf8(c.server);
    EXPECT_EQ(boxes_.shown()[before].text, c.notice);
  }
  // No refused OK reaches SaveLogin.
  EXPECT_TRUE(records_.saved.empty());
}

// "Find cameras" searches off the window thread; the dialog lists what the
// search answered and the pick fills host and port.
class FindCamerasTest : public LoginDialogTest {
 protected:
  // The given search replaces the local network one for the Find cameras dialog.
  int RunWith(CameraSearch search) {
    LoginDialog dialog(resources_, nullptr, records_, std::move(search));
    return dialog.DoModal();
  }
  // Sends timer ticks until the dialog has taken the search's answer.
  static void WaitForAnswer(DialogWindow& d) {
    auto& memory = dynamic_cast<MemoryDialogWindow&>(d);
    // The loop stops once kFindTimerId is gone, or after 500 tries with 10 ms sleeps, about five
    // seconds.
    for (int i = 0; i < 500 && memory.HasTimer(kFindTimerId); ++i) {
      memory.Deliver(kWmTimer, kFindTimerId, 0);
      if (memory.HasTimer(kFindTimerId)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

TEST_F(FindCamerasTest, ListsEachCameraOnceAndThePickFillsHostAndPort) {
  std::thread::id searchedOn;
  const std::thread::id windowThread = std::this_thread::get_id();
  // The search notes its thread so the test can check it was not the window thread.
  auto search = [&searchedOn] {
    searchedOn = std::this_thread::get_id();
    return std::vector<std::string>{"http://10.0.0.7/onvif/device_service",
                                    "http://10.0.0.8:8080/onvif/device_service",
                                    "http://10.0.0.7/onvif/device_service",  // answered twice
                                    "urn:uuid:not-an-address",
                                    "https://[fe80::2]/onvif/device_service"};
  };
  Step([&](DialogWindow& d) {
    d.UserClick(kLoginAsOnvif);
    // A port typed before the search is replaced by the pick.
    d.UserType(kLoginPort, u"1");
    d.UserClick(kLoginFindCameras);  // runs the nested dialog with the next step
    EXPECT_EQ(d.ItemText(kLoginServer), u"10.0.0.8");
    EXPECT_EQ(d.ItemText(kLoginPort), u"8080");
    d.SendCommand(kIdCancel);
  });
  Step([&](DialogWindow& d) {
    ASSERT_EQ(d.Template().number, kFindCamerasDialogTemplate);
    EXPECT_EQ(d.ItemText(kFindStatus), u"Searching...");
    WaitForAnswer(d);
    ASSERT_EQ(d.ListRowCount(kFindList), 3);
    EXPECT_EQ(d.ListCell(kFindList, 0, 0), u"10.0.0.7");
    EXPECT_EQ(d.ListCell(kFindList, 0, 1), u"80");
    EXPECT_EQ(d.ListCell(kFindList, 2, 0), u"[fe80::2]");
    EXPECT_EQ(d.ListCell(kFindList, 2, 1), u"443");
    EXPECT_EQ(d.ItemText(kFindStatus), u"Cameras found: 3");
    d.UserSelectRow(kFindList, 1);
    d.UserClick(kFindOk);
  });
  // The outer step ends with Cancel, so the login dialog returns kIdCancel after the pick.
  EXPECT_EQ(RunWith(search), kIdCancel);
  EXPECT_NE(searchedOn, windowThread);
}

TEST_F(FindCamerasTest, NoAnswerSaysSoAndLeavesTheFieldsAsTheyWere) {
  Step([&](DialogWindow& d) {
    // Switching to Chinese first makes the find dialog's status texts Chinese.
    d.UserClick(kLoginChinese);
    d.UserClick(kLoginAsOnvif);
    d.UserType(kLoginServer, u"cam");
    d.UserClick(kLoginFindCameras);
    EXPECT_EQ(d.ItemText(kLoginServer), u"cam");
    d.SendCommand(kIdCancel);
  });
  Step([&](DialogWindow& d) {
    EXPECT_EQ(d.ItemText(kFindStatus), u"正在搜索...");
    WaitForAnswer(d);
    EXPECT_EQ(d.ListRowCount(kFindList), 0);
    EXPECT_EQ(d.ItemText(kFindStatus), u"没有摄像机应答");
    d.UserClick(kFindOk);  // nothing to pick: like Cancel
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_EQ(RunWith([] { return std::vector<std::string>{}; }), kIdCancel);
}

}  // namespace
}  // namespace tolvik
