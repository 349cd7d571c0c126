// The client's command line: its options, how they are read, and the help
// text. Reading prints nothing: the outcome says what to show.
#pragma once

#include <string>
#include <vector>

namespace tolvik {

struct CommandLineOptions {
  std::string home;
  bool headless = false;
  std::string script;
  std::string events;
  std::string dumpFrames;
  double runFor = -1;
  int zoom = 0;
  int screenWidth = 0;
  int screenHeight = 0;
  std::string layout;  // --layout, empty when not given
  std::vector<std::string> positional;
  // Set-up modes: they change the application folder and exit.
  std::vector<std::string> saveLogin;  // server, port, user, password [, sub-stream address]
  std::string autoConnect;             // "on" or "off"
};

enum class CommandLineOutcome {
  kRun,      // run the client with the options
  kHelp,     // show the help text, exit 0
  kVersion,  // show the version, exit 0
  kError,    // show the error, exit 2
};

struct ParsedCommandLine {
  CommandLineOutcome outcome = CommandLineOutcome::kRun;
  CommandLineOptions options;
  std::string error;  // kError: what is wrong, without the program's name
};

// Reads the options up to the first --help or --version, or the first error.
// Qt's own options (-platform, -style...) are passed over with their value.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

// The text --help shows.
extern const char kCommandLineUsage[];

}  // namespace tolvik
