#include "ui/command_line.h"

#include <gtest/gtest.h>

#include <regex>

#include <string>
#include <vector>

#include "ui/dialog_actions.h"
#include "ui/script.h"
#include "ui/wall_actions.h"

namespace tolvik {
namespace {

ParsedCommandLine Parse(std::vector<const char*> args) {
  // ParseCommandLine reads argv[0] as the program's name, so the test arguments start at index 1,
  // as they would in a real argv.
  args.insert(args.begin(), "tolvik");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, ReadsEveryOptionAndPassesQtOptionsOver) {
  ParsedCommandLine parsed =
      Parse({"--home", "/h", "--headless", "--script", "s.txt", "--events", "-", "--dump-frames",
             "f.raw", "--run-for", "2.5", "--zoom", "3", "--layout", "desktop", "--screen",
             "800x480", "-platform", "offscreen", "cmd", "--", "--not-an-option"});
  // The error text is printed on failure, so a wrong outcome shows what the parser rejected.
  ASSERT_EQ(parsed.outcome, CommandLineOutcome::kRun) << parsed.error;
  const CommandLineOptions& o = parsed.options;
  EXPECT_EQ(o.home, "/h");
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.events, "-");
  EXPECT_EQ(o.dumpFrames, "f.raw");
  EXPECT_DOUBLE_EQ(o.runFor, 2.5);
  EXPECT_EQ(o.zoom, 3);
  EXPECT_EQ(o.layout, "desktop");
  EXPECT_EQ(o.screenWidth, 800);
  EXPECT_EQ(o.screenHeight, 480);
  // "--" ends option reading: the "--" itself is dropped, and "--not-an-option" after it is kept
  // as a positional argument.
  EXPECT_EQ(o.positional, (std::vector<std::string>{"cmd", "--not-an-option"}));

  // --save-login takes its values in order. "--auto-connect" after the four values is read as a
  // new option, not as a fifth value.
  parsed = Parse({"--save-login", "rtsp://cam/1", "554", "admin", "pw", "--auto-connect", "on"});
  ASSERT_EQ(parsed.outcome, CommandLineOutcome::kRun) << parsed.error;
  EXPECT_EQ(parsed.options.saveLogin,
            (std::vector<std::string>{"rtsp://cam/1", "554", "admin", "pw"}));
  EXPECT_EQ(parsed.options.autoConnect, "on");
  // An RTSP camera's sub-stream address may follow; nothing else does.
  parsed = Parse({"--save-login", "rtsp://cam/ch1", "554", "admin", "pw", "rtsp://cam/ch1/sub"});
  EXPECT_EQ(parsed.options.saveLogin,
            (std::vector<std::string>{"rtsp://cam/ch1", "554", "admin", "pw", "rtsp://cam/ch1/sub"}));
  parsed = Parse({"--save-login", "host", "5000", "admin", "pw", "rtsp://cam/ch1/sub"});
  EXPECT_EQ(parsed.options.saveLogin.size(), 4u);
  EXPECT_EQ(parsed.options.positional, (std::vector<std::string>{"rtsp://cam/ch1/sub"}));
}

TEST(CommandLine, HelpAndVersionStopReadingErrorsSayWhat) {
  struct Case {
    std::vector<const char*> args;
    CommandLineOutcome outcome;
    std::string error;
  };
  // Reading stops at the first --help, --version or error. So "--help --bogus" is help, but
  // "--bogus --help" is an error about --bogus. A missing value, a negative or suffixed --run-for,
  // a zoom outside 1 to 8 and a malformed --screen each give their own message.
  const Case cases[] = {
      {{"--help", "--bogus"}, CommandLineOutcome::kHelp, ""},
      {{"-h"}, CommandLineOutcome::kHelp, ""},
      {{"--version"}, CommandLineOutcome::kVersion, ""},
      {{"--bogus", "--help"}, CommandLineOutcome::kError, "unknown option --bogus (see --help)"},
      {{"--home"}, CommandLineOutcome::kError, "--home needs a value"},
      {{"--run-for", "-1"}, CommandLineOutcome::kError,
       "--run-for needs a number of seconds, not '-1'"},
      {{"--run-for", "5s"}, CommandLineOutcome::kError,
       "--run-for needs a number of seconds, not '5s'"},
      {{"--zoom", "9"}, CommandLineOutcome::kError,
       "--zoom needs a whole number from 1 to 8, not '9'"},
      {{"--layout", "tiles"}, CommandLineOutcome::kError,
       "--layout needs skin, desktop or classic, not 'tiles'"},
      {{"--screen", "800x480x2"}, CommandLineOutcome::kError,
       "--screen needs WIDTHxHEIGHT, not '800x480x2'"},
      {{"--screen", "8x480"}, CommandLineOutcome::kError, "--screen needs WIDTHxHEIGHT, not '8x480'"},
      {{"--save-login", "host", "5000", "admin"}, CommandLineOutcome::kError,
       "--save-login needs SERVER PORT USER PASSWORD"},
      {{"--auto-connect", "yes"}, CommandLineOutcome::kError, "--auto-connect needs on or off"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = Parse(c.args);
    // args[0] labels each failing case, since the Case array has no names.
    EXPECT_EQ(parsed.outcome, c.outcome) << c.args[0];
    EXPECT_EQ(parsed.error, c.error) << c.args[0];
  }
}

// Every action a script can use is named in --help (and so in the manual page,
// which is made from it), as a word of its own.
TEST(CommandLine, HelpNamesEveryScriptAction) {
  ScriptCommandTable table;
  // A window provider that always returns null, with do-nothing reporters, is enough here: only
  // the registration of the actions runs, never the actions themselves.
  auto noWindow = [] { return static_cast<Window*>(nullptr); };
  AddWindowActions(table, noWindow, [](const std::string&) {});
  DialogActions dialogs(noWindow, [](const std::string&) {});
  dialogs.AddActions(table);
  AddWallActions(table, noWindow);
  const std::string help = kCommandLineUsage;
  ASSERT_FALSE(table.Names().empty());
  for (const std::string& name : table.Names()) {
    // The name must stand as a word of its own. Before it comes the start of the text, a space, a
    // comma or "(". After it comes a space, a comma, ")" or a newline. So "history" found only
    // inside "history-select" would not count, since "-" may not follow it.
    const std::regex word("(^|[ ,(])" + name + "[ ,)\\n]");
    EXPECT_TRUE(std::regex_search(help, word)) << "--help does not name the action " << name;
  }
  // The desktop application's actions (desktop/desktop_script.h), which the
  // executable adds to the same table.
  for (const char* kind : {"login rtsp", "login onvif", "layout 1|4|9|16|1+5|1+7|1+12",
                           "layout save NAME", "layout open NAME", "assign K ROW [CAMERA]",
                           "enlarge K", "age K", "window new", "where", "replay SECONDS", "play",
                           "pause", "step 1|-1", "speed X", "live", "export SECONDS FILE",
                           "record on|off", "open FILE"}) {
    // The desktop actions are not in the table built above, so a plain substring search on their
    // usage forms is used instead.
    EXPECT_NE(help.find(kind), std::string::npos) << kind;
  }
}

}  // namespace
}  // namespace tolvik
