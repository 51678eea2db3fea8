// kqprint's command line: the images, how each is sized and placed, the driver's settings,
// where the jobs go, and what kqprint shows.
#pragma once

#include <string>
#include <vector>

#include "destination.h"
#include "placement.h"
#include "settings.h"

namespace kqprint {

struct Request {
  std::vector<std::string> images;  // none: the test chart
  PlacementRequest placement;
  SettingChoices settings;
  Destination destination;
  bool showSettings = false;  // show the settings and placements, print nothing
  bool dialog = false;        // the driver's Main Setting page before printing
  bool help = false;
  bool addPrinter = false;  // --add-printer: keep the printer's queue in the machine, print nothing
};

// Reads the arguments (without the program's name). Options take their value as the next
// argument or after "="; "--" ends the options. False with a message for an unknown option, a
// missing or malformed value, or options that contradict each other.
bool ParseCommandLine(const std::vector<std::string>& arguments, Request& out, std::string& error);

// A length of the command line: a number and its unit, mm, cm or in ("250mm", "10.5in").
bool ParseLength(const std::string& text, double& millimetres);

// --help: every option with its values; the platens and colours of the installed tables.
std::string HelpText(const DriverTables& tables);

}  // namespace kqprint
