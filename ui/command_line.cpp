// Reading the client's command line. See command_line.h.
#include "ui/command_line.h"

#include <cstdio>
#include <cstdlib>

#include "ui/layout_choice.h"
#include "ui/script.h"

namespace tolvik {

// Help text printed for --help. It describes script actions and layouts that are carried out
// elsewhere; this parser checks only the option syntax, not the script's actions.
const char kCommandLineUsage[] =
    "Usage: tolvik [OPTIONS] [ARGUMENTS...]\n"
    "Live view of video-surveillance devices.\n"
    "\n"
    "Options:\n"
    "  --home DIR           application folder (settings, records, skin, photos, log)\n"
    "  --headless           run without a display (Qt offscreen platform)\n"
    "  --script FILE        timed actions, one a line: SECONDS ACTION ARGS...\n"
    "                       actions: channel N, connect, tap X Y [HOLD_MS], answer yes|no,\n"
    "                       screenshot FILE.png, quit, login USER PASSWORD SERVER PORT [NOTE...],\n"
    "                       language en|zh, autoconnect on|off, history-select ROW,\n"
    "                       history-delete ROW (its question takes the next answer),\n"
    "                       key NAME [HOLD_MS] (left right up down plus minus f f11 s w r\n"
    "                       space 0-9 backspace enter; r replays the last 30 s of the camera\n"
    "                       shown and again returns to live, space plays or pauses it),\n"
    "                       pen-up, key-up (end a held tap or key early),\n"
    "                       login rtsp URL [USER PASSWORD] [NOTE...],\n"
    "                       login onvif HOST PORT USER PASSWORD [NOTE...],\n"
    "                       wall 1|4|9|16 [PAGE], wall saved [PAGE] (a camera wall),\n"
    "                       tile K (open the wall's tile K alone), back (to the wall),\n"
    "                       fullscreen on|off, resize WIDTH HEIGHT (the classic window);\n"
    "                       in the desktop application: layout 1|4|9|16|1+5|1+7|1+12,\n"
    "                       layout save NAME, layout open NAME, assign K ROW [CAMERA]\n"
    "                       (tile K plays camera CAMERA of the ROW-th saved login),\n"
    "                       enlarge K (and again to return), stream K main|sub|auto,\n"
    "                       zoom K FACTOR (1-8, the tile's digital zoom), pan K DX DY,\n"
    "                       age K (tile K's overlay of the picture's age and rates, on or\n"
    "                       off), window new, dialog camera|\n"
    "                       preferences|about, dialog cancel, fullscreen, resize, language,\n"
    "                       screenshot, quit, where (a widgets event: where the windows,\n"
    "                       tiles, camera list rows, the dialog's fields and the menu's\n"
    "                       entries are on the screen), replay SECONDS (the enlarged tile,\n"
    "                       else the whole layout, SECONDS back), play, pause, step 1|-1,\n"
    "                       speed X (1/4 to 8), live, export SECONDS FILE (the last SECONDS\n"
    "                       of the enlarged or selected tile's camera to an MP4 file),\n"
    "                       record on|off, open FILE (an MP4 played in the shown tile);\n"
    "                       replay SECONDS, play, pause and live also act on the skinned\n"
    "                       window's camera\n"
    "  --events FILE|-      write events as JSON Lines (status, frame, mark, ptz, snapshot,\n"
    "                       messagebox, action, slow-handler, paint, widgets, replay, export,\n"
    "                       record, open, exit; frame events of replayed pictures carry\n"
    "                       \"replay\":true and the picture's wall-clock time \"wall\" in ms\n"
    "                       since 1970)\n"
    "  --dump-frames FILE   append every picture drawn in the window as raw 240x192 RGB565\n"
    "  --run-for SECONDS    run the exit sequence after that time\n"
    "  --zoom N             show the 240x320 window N times larger\n"
    "  --layout skin|desktop|classic\n"
    "                       the handheld's skinned window, the desktop application (windows\n"
    "                       with layouts of cameras and the camera list), or the skinned\n"
    "                       window's controls in a resizable window with tool and status bars\n"
    "                       (default: the setting \"layout\", else desktop on X11 or Wayland\n"
    "                       with a screen of at least 1024x600)\n"
    "  --screen WxH         the screen size the full-screen rules see\n"
    "  --save-login SERVER PORT USER PASSWORD [SUB]\n"
    "                       save a login as the newest record, then exit (SERVER may be\n"
    "                       rtsp://... or onvif://HOST; SUB, an RTSP camera's sub-stream\n"
    "                       address, rtsp://...)\n"
    "  --auto-connect on|off\n"
    "                       connect with the newest record right after start, then exit\n"
    "  --help               show this help\n"
    "  --version            show the version\n"
    "\n"
    "Arguments after the options form the command line handed to a running client.\n";

namespace {

// Sets the outcome to kError and carries the message. The options stay at their defaults, so
// callers must check the outcome before reading them.
ParsedCommandLine Failed(std::string error) {
  ParsedCommandLine parsed;
  parsed.outcome = CommandLineOutcome::kError;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

// Scans argv from index 1, left to right. The first error, --help or --version returns at once, so
// any later arguments are never examined. A value option given twice keeps its last value, while
// positional arguments accumulate in order.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  ParsedCommandLine parsed;
  CommandLineOptions& options = parsed.options;
  // The option's value, or null when the command line ends before it.
  auto next = [&](int& i) -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
  // Used when a value option is the last argument. For example, "tolvik --home" ends with the
  // error "--home needs a value".
  auto missing = [](const std::string& name) { return Failed(name + " needs a value"); };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = nullptr;
    // -h is the only short form recognised here. Any other single-dash argument falls through to
    // the Qt branch below.
    if (arg == "--help" || arg == "-h") {
      parsed.outcome = CommandLineOutcome::kHelp;
      return parsed;
    } else if (arg == "--version") {
      parsed.outcome = CommandLineOutcome::kVersion;
      return parsed;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--home") {
      // next moves i onto the value, so the loop's increment then skips past it. Any following
      // text is taken as the value, even one that starts with "--": "--home --headless" sets home
      // to "--headless".
      if (!(value = next(i))) return missing(arg);
      options.home = value;
    } else if (arg == "--script") {
      if (!(value = next(i))) return missing(arg);
      options.script = value;
    } else if (arg == "--events") {
      if (!(value = next(i))) return missing(arg);
      options.events = value;
    } else if (arg == "--dump-frames") {
      if (!(value = next(i))) return missing(arg);
      options.dumpFrames = value;
    } else if (arg == "--run-for") {
      if (!(value = next(i))) return missing(arg);
      char* end = nullptr;
      // end must reach the terminator, so the whole text has to be a number: "5s" stops at 's' and
      // fails. Written as !(runFor >= 0), the test also rejects NaN, which compares false with
      // everything. Values above 1e7 seconds are refused as well.
      options.runFor = strtod(value, &end);
      if (*end != '\0' || !(options.runFor >= 0) || options.runFor > 1e7) {
        return Failed(std::string("--run-for needs a number of seconds, not '") + value + "'");
      }
    } else if (arg == "--zoom") {
      if (!(value = next(i))) return missing(arg);
      long zoom = 0;
      // Only whole numbers from 1 to 8 pass. For example, "0", "9" or "2.5" end parsing with an
      // error.
      if (!ParseInt(value, zoom) || zoom < 1 || zoom > 8) {
        return Failed(std::string("--zoom needs a whole number from 1 to 8, not '") + value + "'");
      }
      options.zoom = static_cast<int>(zoom);
    } else if (arg == "--layout") {
      if (!(value = next(i))) return missing(arg);
      // ParseWindowLayout is used here only to validate the name. The text as given is what gets
      // stored in options.layout.
      if (!ParseWindowLayout(value)) {
        return Failed(std::string("--layout needs skin, desktop or classic, not '") + value + "'");
      }
      options.layout = value;
    } else if (arg == "--screen") {
      if (!(value = next(i))) return missing(arg);
      int w = 0, h = 0;
      char extra = 0;
      // The %c conversion catches trailing characters. "800x600" converts two items and passes,
      // while "800x600px" converts three and fails. Each side must also lie between 16 and 8192.
      if (sscanf(value, "%dx%d%c", &w, &h, &extra) != 2 || w < 16 || h < 16 || w > 8192 ||
          h > 8192) {
        return Failed(std::string("--screen needs WIDTHxHEIGHT, not '") + value + "'");
      }
      options.screenWidth = w;
      options.screenHeight = h;
    } else if (arg == "--save-login") {
      // Four more arguments must follow: argv[i + 4] has to exist, otherwise the option fails.
      // Server, port, user and password are copied as given.
      if (i + 4 >= argc) return Failed("--save-login needs SERVER PORT USER PASSWORD");
      // Copies argv[i+1] through argv[i+4], then moves i to the last of them so the loop continues
      // after the password.
      options.saveLogin.assign(argv + i + 1, argv + i + 5);
      i += 4;
      // An RTSP camera's sub-stream address may follow.
      const std::string server = options.saveLogin[0];
      const auto isRtsp = [](const std::string& text) {
        return text.rfind("rtsp://", 0) == 0 || text.rfind("rtsps://", 0) == 0;
      };
      if (isRtsp(server) && i + 1 < argc && isRtsp(argv[i + 1])) options.saveLogin.push_back(argv[++i]);
    } else if (arg == "--auto-connect") {
      if (!(value = next(i))) return missing(arg);
      options.autoConnect = value;
      // The value is stored before it is checked, but a failure turns the whole result into an
      // error anyway.
      if (options.autoConnect != "on" && options.autoConnect != "off") {
        return Failed("--auto-connect needs on or off");
      }
    } else if (arg == "--") {
      // Everything after "--" becomes positional, including text that looks like an option.
      for (++i; i < argc; ++i) options.positional.push_back(argv[i]);
    } else if (arg.rfind("--", 0) == 0) {
      // Any other argument starting with "--" is unknown and ends parsing with an error. A
      // single-dash option, by contrast, is passed over for Qt, together with the next argument
      // when that one does not start with '-'.
      return Failed("unknown option " + arg + " (see --help)");
    } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
      // A Qt option (-platform, -style...): Qt takes it and its value.
      if (i + 1 < argc && argv[i + 1][0] != '-') ++i;
    } else {
      // Bare arguments, including a lone "-", become positional in the order they appear.
      options.positional.push_back(arg);
    }
  }
  // Reaching here means no error, help or version was found, so outcome keeps the default set by
  // ParsedCommandLine.
  return parsed;
}

}  // namespace tolvik
