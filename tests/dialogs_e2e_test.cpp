// A new user's way through the settings, history, language, auto-connect,
// help, About and quit, driven by script actions through the main window's
// own handlers, over the in-memory window and dialog systems and the real
// record file in a temporary application folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/app_folder.h"
#include "platform/dialog.h"
#include "platform/dialog_memory.h"
#include "platform/kernel.h"
#include "platform/screen_metrics.h"
#include "platform/settings_store.h"
#include "platform/text_converter.h"
#include "platform/window_memory.h"
#include "records/record_store.h"
#include "shell/diagnostic_log.h"
#include "shell/session_settings.h"
#include "shell/settings.h"
#include "shell/status_texts.h"
#include "ui/about_dialog.h"
#include "ui/dialog_actions.h"
#include "ui/dialog_hooks.h"
#include "ui/help.h"
#include "ui/login_dialog.h"
#include "ui/login_dialog_texts.h"
#include "ui/main_window.h"
#include "ui/player_view.h"
#include "ui/script.h"

namespace tolvik {
namespace {

// A source that only remembers what it was opened with.
class RecordingSource : public StreamSource {
 public:
  // Stands in for the real source: each open records the login current at that moment and reports
  // connecting, so the tests can check what would have been connected without any network.
  explicit RecordingSource(std::vector<ServerRecord>* opened) : opened_(opened) {}
  int OpenUrl(const std::u16string&) override {
    opened_->push_back(GetCurrentLoginSettings());
    state = kStateConnecting;
    return 1;
  }
  void Stop() override { state = kStateStopped; }

 private:
  std::vector<ServerRecord>* opened_;
};

// Reads the whole file as bytes, so line ends and layout are compared exactly; a missing file
// gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// One run of the client: main window, player view, dialogs, script.
class Client {
 public:
  // Both action sets report script errors into errors instead of failing, so each test decides
  // which errors it expects.
  explicit Client(const std::string& script = {})
      : metrics_(240, 320),
        actions_([this] { return static_cast<Window*>(window_.get()); },
                 [this](const std::string& message) { errors.push_back(message); }) {
    AddWindowActions(
        table_, [this] { return static_cast<Window*>(window_.get()); },
        [this](const std::string& message) { errors.push_back(message); });
    actions_.AddActions(table_);
    // A script that does not parse fails the test but still builds a runner from whatever actions
    // were parsed.
    ScriptParseResult parsed = ParseScript(script, table_);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    runner_ = std::make_unique<ScriptRunner>(std::move(parsed.actions), table_);

    view_ = std::make_unique<PlayerView>(metrics_);
    // Every stream the view opens is a RecordingSource writing into opened.
    view_->SetSourceFactory([this] { return std::make_unique<RecordingSource>(&opened); });
    MainWindow::Hooks hooks;
    InstallDialogHooks(hooks);
    // The settings dialog goes through the script's actions, so script steps can answer it.
    hooks.settingsDialog = [this](Window& owner) { return actions_.RunSettings(&owner); };
    main_ = std::make_unique<MainWindow>(*view_, hooks);
    window_.reset(static_cast<MemoryWindow*>(
        windows_.CreateMainWindow(u"Ulra", Rect{0, 0, 240, 320}, main_.get()).release()));
    boxes_ = std::make_unique<WindowMessageBoxService>(*window_);
    // The previous message box service is kept and put back in the destructor, because the service
    // is global and would otherwise point at this destroyed window.
    previousBoxes_ = SetMessageBoxService(boxes_.get());
  }
  // Streams are stopped and the box service restored before the window and view are destroyed, so
  // nothing still running reaches a freed object.
  ~Client() {
    view_->StopStream();
    view_->CloseStream();
    SetMessageBoxService(previousBoxes_);
    window_->Destroy();
    view_.reset();
    main_.reset();
    window_.reset();
  }

  // Runs the whole script, then delivers messages until nothing is left.
  void RunScript() {
    // A time far beyond any step time in the scripts, so every action runs in one call, in script
    // order.
    runner_->RunDue(1LL << 40);
    Settle();
  }
  // (The window keeps a paint pending all the time, so one message a round
  // counts as idle.)
  void Settle() {
    // Stops after three idle rounds in a row, or after 500 rounds in any case, so a view that
    // keeps running cannot hang the test.
    for (int idle = 0, rounds = 0; idle < 3 && rounds < 500; ++rounds) {
      int delivered = window_->Pump();
      // A round counts as idle only if at most one message came and the view is not running; any
      // busier round resets the count to 0.
      idle = delivered <= 1 && !view_->IsRunning() ? idle + 1 : 0;
      if (delivered <= 1) SleepMs(2);
    }
  }
  // The once-a-second refresh.
  void Refresh() {
    // Timer 1 is the refresh tick; the first tick of a run is when auto-connect happens, which is
    // why a client opens nothing before it.
    window_->FireTimer(1);
    Settle();
  }

  MemoryWindow& Win() { return *window_; }
  PlayerView& View() { return *view_; }
  std::vector<ServerRecord> opened;
  std::vector<std::string> errors;

 private:
  FixedScreenMetrics metrics_;
  ScriptCommandTable table_;
  DialogActions actions_;
  std::unique_ptr<ScriptRunner> runner_;
  std::unique_ptr<PlayerView> view_;
  std::unique_ptr<MainWindow> main_;
  MemoryWindowSystem windows_;
  std::unique_ptr<MemoryWindow> window_;
  std::unique_ptr<WindowMessageBoxService> boxes_;
  MessageBoxService* previousBoxes_ = nullptr;
};

class DialogsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and different tests apart, each with its own
    // folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("tolvik-dialogs-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes any leftover from an earlier run, so every test starts from the seeded files alone.
    std::filesystem::remove_all(folder_);
    ASSERT_TRUE(SeedAppFolder(folder_.string(), TOLVIK_SOURCE_DIR));
    SetAppFolder(folder_.string());
    SetSettingsStore(std::make_unique<IniSettingsStore>((folder_ / "settings.ini").string()));
    auto system = std::make_unique<MemoryDialogSystem>();
    dialogs_ = system.get();
    SetDialogSystem(std::move(system));
    // The log is created anew in the test folder; HelpAboutAndQuit reads it back.
    GetLog().Open(LogCreation::kCreateAlways, folder_.string());
    NewStart();
  }
  void TearDown() override {
    GetLog().Close();
    SetDialogSystem(nullptr);
    SetSettingsStore(nullptr);
    SetCurrentLoginSettings({});
    ResetStatusTextsForStartUp();
    std::filesystem::remove_all(folder_);
  }
  // What a process start resets.
  void NewStart() {
    // Clears the process-wide state a real start would begin without, so a second Client in the
    // same test behaves like a new start that sees only what was saved to files and settings.
    SetCurrentLoginSettings({});
    ResetStatusTextsForStartUp();
    SetFirstRefreshPending(true);
    SetSelectedChannel(0);
  }
  std::string RecordFile() { return ReadAll((folder_ / "record.dll").string()); }
  std::u16string LoginSetting(const char16_t* name) {
    std::u16string value = u"<none>";
    GetSettingsStore().ReadString(kLoginSettingsKey, name, value);
    return value;
  }
  std::vector<std::u16string> BoxTexts(MemoryWindow& window) {
    std::vector<std::u16string> texts;
    // Caption and text joined by "|" so one string comparison checks both.
    for (const auto& box : window.Boxes()) texts.push_back(box.caption + u"|" + box.text);
    return texts;
  }

  std::filesystem::path folder_;
  MemoryDialogSystem* dialogs_ = nullptr;
};

TEST_F(DialogsE2eTest, NewUserSavesLoginsPicksAndDeletesThemInTheHistory) {
  {
    Client client(
        "0 login admin s3cret cam.example 8000 front door\n"
        "0 login bob pw other.example 9000\n");
    EXPECT_TRUE(client.opened.empty());  // the first refresh has not come yet
    client.RunScript();
    // The streamed message is only built when the expectation fails, so front() is reached only
    // when there is at least one error.
    EXPECT_TRUE(client.errors.empty()) << client.errors.front();
    // The login typed last comes first in the file.
    EXPECT_EQ(RecordFile(),
              "<root>"
              "<Item user=\"bob\" psw=\"pw\" server=\"other.example\" port=\"9000\" note=\"\"/>\n"
              "<Item user=\"admin\" psw=\"s3cret\" server=\"cam.example\" port=\"8000\" "
              "note=\"front door\"/>\n"
              "</root>");
    ServerRecord current = GetCurrentLoginSettings();
    EXPECT_EQ(current.server, u"other.example");
    // Each OK connected with the login just typed.
    ASSERT_FALSE(client.opened.empty());
    EXPECT_EQ(client.opened.back().server, u"other.example");
    EXPECT_EQ(client.opened.back().user, u"bob");
  }
  {
    // Pick the older one; cancelling the login dialog afterwards keeps it.
    Client client(
        "0 history-select 1\n"
        "0 history-delete 0\n"
        "0 answer no\n");
    client.RunScript();
    EXPECT_TRUE(client.errors.empty()) << client.errors.front();
    ServerRecord current = GetCurrentLoginSettings();
    EXPECT_EQ(current.user, u"admin");
    EXPECT_EQ(current.password, u"s3cret");
    EXPECT_EQ(current.server, u"cam.example");
    EXPECT_EQ(BoxTexts(client.Win()),
              (std::vector<std::u16string>{u"Tip|Are you sure delete other.example"}));
    // "No" still rewrites the file, in one line.
    EXPECT_EQ(RecordFile().find('\n'), std::string::npos);
    EXPECT_NE(RecordFile().find("other.example"), std::string::npos);
  }
  {
    // Both deletes hit row 0: the first removes bob's record, the second the one that was row 1.
    Client client(
        "0 history-delete 0\n"
        "0 answer yes\n"
        "1 history-delete 0\n"
        "1 answer yes\n");
    client.RunScript();
    EXPECT_TRUE(client.errors.empty()) << client.errors.front();
    EXPECT_EQ(RecordFile(), "<root></root>");
    ServerRecord current = GetCurrentLoginSettings();
    // Deleting the records also empties the current login.
    EXPECT_EQ(current.server, u"");
    EXPECT_EQ(current.user, u"");
    EXPECT_EQ(BoxTexts(client.Win()).size(), 2u);
  }
  {
    // With an empty history, selecting row 0 is reported as a script error naming the row count.
    Client client("0 history-select 0\n");
    client.RunScript();
    ASSERT_EQ(client.errors.size(), 1u);
    EXPECT_EQ(client.errors[0], "history-select: no row 0 (0 rows)");
  }
}

TEST_F(DialogsE2eTest, RefusedLoginReportsWithoutThePasswordAndSavesNothing) {
  // Each login is refused with a notice box, and nothing reaches the file or the view.
  Client client("0 login eve hunter2 abcd 80\n0 login eve hunter2 abcde 8\n");
  client.RunScript();
  ASSERT_EQ(client.errors.size(), 2u);
  EXPECT_EQ(client.errors[0], "login refused for server abcd port 80");
  EXPECT_EQ(client.errors[1], "login refused for server abcde port 8");
  EXPECT_EQ(BoxTexts(client.Win()),
            (std::vector<std::u16string>{u"Notice|invalid Server!", u"Notice|invalid Port!"}));
  EXPECT_EQ(RecordFile(), "<root></root>");
  // The refused values still become the current login.
  EXPECT_EQ(GetCurrentLoginSettings().user, u"eve");
  EXPECT_TRUE(client.opened.empty());
  // The password appears in neither error line.
  for (const std::string& error : client.errors)
    EXPECT_EQ(error.find("hunter2"), std::string::npos);
}

TEST_F(DialogsE2eTest, LanguageSwitchChangesTheTextsAndIsKeptForTheNextStart) {
  {
    Client client("0 language zh\n");
    // Before the script runs, the refresh shows the English texts.
    client.Refresh();
    EXPECT_EQ(client.Win().ControlText(kIdChannelLabel), u"Items:");
    client.RunScript();
    EXPECT_FALSE(IsEnglish());
    EXPECT_EQ(LoginSetting(kLanguageValue), u"1");
    EXPECT_EQ(GetStatusText(StatusText::kPlaying), "\xd5\xfd\xd4\xda\xb2\xa5\xb7\xc5");  // 正在播放
    client.Refresh();
    EXPECT_EQ(client.Win().ControlText(kIdChannelLabel), u"通道:");
    EXPECT_EQ(client.Win().ControlText(kIdConnectButton), u"连接");
  }
  // A new start: the language is now taken from the stored value.
  NewStart();
  {
    Client client("0 language en\n");
    // The language comes from the stored setting, not from the script, which has not run yet.
    EXPECT_FALSE(IsEnglish());  // chosen at start from "_language"
    EXPECT_EQ(client.Win().ControlText(kIdSettingButton), u"设置");
    client.RunScript();
    EXPECT_TRUE(IsEnglish());
    // Switching back stores "2" in place of "1".
    EXPECT_EQ(LoginSetting(kLanguageValue), u"2");
    client.Refresh();
    EXPECT_EQ(client.Win().ControlText(kIdChannelLabel), u"Items:");
  }
}

TEST_F(DialogsE2eTest, AutoConnectOnConnectsTheNextStartWithTheFirstRecord) {
  {
    Client client("0 login admin pw cam.example 8000\n0 autoconnect on\n");
    client.RunScript();
    // Auto-connect on is stored as "1", off as "2".
    EXPECT_EQ(LoginSetting(kRootPlayValue), u"1");
  }
  NewStart();
  {
    Client client;
    // At start the current login is already the first record, before any refresh.
    EXPECT_EQ(GetCurrentLoginSettings().server, u"cam.example");
    client.Refresh();
    ASSERT_EQ(client.opened.size(), 1u);
    EXPECT_EQ(client.opened[0].server, u"cam.example");
    // A second refresh does not open it again.
    client.Refresh();  // at most once per run
    EXPECT_EQ(client.opened.size(), 1u);
  }
  {
    Client client("0 autoconnect off\n");
    client.RunScript();
    EXPECT_EQ(LoginSetting(kRootPlayValue), u"2");
  }
  NewStart();
  {
    Client client;
    client.Refresh();
    // With auto-connect off, the first refresh opens nothing.
    EXPECT_TRUE(client.opened.empty());
  }
}

TEST_F(DialogsE2eTest, HelpAboutAndQuit) {
  Client client;
  // Help opens the seeded help page from the application folder through the dialog system, which
  // only records it.
  client.Win().SendMessage(kWmHelp, 0, 0);
  ASSERT_EQ(dialogs_->OpenedDocuments().size(), 1u);
  EXPECT_EQ(dialogs_->OpenedDocuments()[0], (folder_ / "tolvikcnhelp.htm").string());
  EXPECT_TRUE(std::filesystem::exists(folder_ / "tolvikcnhelp.htm"));  // seeded

  DialogWindow* about = nullptr;
  std::u16string caption, version;
  // A queued step runs on the next dialog shown; it reads the About texts and closes the dialog
  // with OK.
  dialogs_->QueueStep([&](DialogWindow& d) {
    about = &d;
    caption = d.Caption();
    version = d.ItemText(kAboutVersion);
    EXPECT_TRUE(d.IsFullScreen());
    d.SendCommand(kIdOk);  // the Done button
  });
  client.Win().SendMessage(kWmCommand, MakeWParam(40003, 0), 0);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(caption, u"About");
  EXPECT_EQ(version, u"Version: " + Utf8ToWide(TOLVIK_VERSION));

  // Cancelling the settings dialog changes nothing and connects nothing.
  dialogs_->QueueStep([](DialogWindow& d) {
    // The typed server must not survive the cancel.
    d.UserType(kLoginServer, u"changed.example");
    d.SendCommand(kIdCancel);
  });
  client.Win().SendMessage(kWmCommand, MakeWParam(40052, 0), 0);
  client.Settle();
  EXPECT_EQ(GetCurrentLoginSettings().server, u"");
  EXPECT_EQ(RecordFile(), "<root></root>");
  EXPECT_TRUE(client.opened.empty());

  // Exit, then the window's destruction once the message loop has ended, as
  // at start-up's end: one exit line.
  client.Win().SendMessage(kWmCommand, MakeWParam(40050, 0), 0);
  // Exit posts a quit with code 0; the test destroys the window itself, as happens once the
  // message loop has ended.
  EXPECT_TRUE(client.Win().QuitPosted());
  EXPECT_EQ(client.Win().ExitCode(), 0);
  client.Win().Destroy();
  const std::string log = ReadAll((folder_ / kLogFileName).string());
  const std::string exitLine = "]program exit\r\n";
  // The exit line must appear once, not a second time from the window's destruction.
  const size_t first = log.find(exitLine);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(exitLine, first + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace tolvik
