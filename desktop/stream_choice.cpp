/*
 * Converts a tile's stream choice to and from its attribute name. Names other than the three give
 * nullopt, and an enum value outside the switch is named "auto".
 */
#include "desktop/stream_choice.h"

namespace tolvik {

const char* StreamChoiceName(StreamChoice choice) {
  switch (choice) {
    case StreamChoice::kMain:
      return "main";
    case StreamChoice::kSub:
      return "sub";
    case StreamChoice::kAuto:
      break;
  }
  return "auto";
}

std::optional<StreamChoice> ParseStreamChoice(std::string_view name) {
  if (name == "auto") return StreamChoice::kAuto;
  if (name == "main") return StreamChoice::kMain;
  if (name == "sub") return StreamChoice::kSub;
  return std::nullopt;
}

}  // namespace tolvik
