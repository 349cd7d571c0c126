// The help page "tolvikcnhelp.htm" in the program directory, opened with the
// desktop's handler for web pages.
#pragma once

#include <string>

namespace tolvik {

inline constexpr char kHelpPageName[] = "tolvikcnhelp.htm";

// The program directory, "/", then the page's name; an installation's own copy
// when the program directory has none.
std::string HelpPagePath();

// Opens the help page without waiting; nothing is done with the outcome (a
// missing page shows whatever the browser shows).
void OpenHelp();

}  // namespace tolvik
