// The driver's settings on the command line: every setting of the Main Setting page and of the
// advanced-settings dialog that the driver's private DEVMODE part holds, as a named option
// whose values are the page's own choices, checked the way the page and the dialog offer them
// and stored the way they store them; the job's copies, platen and trans file beside them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "color_list.h"
#include "driver/devmode.h"
#include "driver/platen_table.h"
#include "platform/unidrv.h"

namespace kqprint {

// The driver's tables as installed in the driver folder.
struct DriverTables {
  kq::driver::PlatenTable platens;                    // empty when the table cannot be read
  std::vector<kq::optpanel::ColorListEntry> colours;  // the transparent-colour list
  std::vector<std::string> colourNames;               // each entry's name (its text without the numbers)
  std::uint32_t setupMode = 0;                        // the model's SetupMode value
};
DriverTables ReadDriverTables();

// One driver option of the command line, as --help lists it.
struct SettingOption {
  std::string_view name;    // without the leading "--"
  std::string_view values;  // what it takes (empty for a flag)
  std::string_view help;    // what it sets, named as the page or the dialog names it
};
const std::vector<SettingOption>& SettingOptions();
const SettingOption* FindSettingOption(std::string_view name);

// The values a command line gave, in its order (a later one of the same name wins).
using SettingChoices = std::vector<std::pair<std::string, std::string>>;

// What a job takes besides its private part.
struct JobSettings {
  int copies = 1;
  kq::driver::PlatenEntry platen;  // its id is the platen command the printer description sends
  std::string transFile;           // the trans file of output mode 2, as given
  // The universal driver's own settings (media type, print quality) as its page left them;
  // empty: the printer description's defaults.
  std::vector<kq::unidrv::SheetItem> driverItems;
};

// Stores the choices into a part that holds the driver's defaults, as the page and the dialog
// store what the user chose (the pass count and whiteness computed as the page computes them),
// and fills the job's settings. A choice is refused when its value is not one the control
// offers, or when the page or dialog does not offer the setting with the other choices (a
// hidden or disabled control); settings left at their defaults follow the page's rules
// instead (a highlight above the resolution's limit comes down to it). False with a message
// naming the option.
bool ApplySettings(const SettingChoices& choices, const DriverTables& tables, kq::driver::OemPrivateDevmode& part,
                   JobSettings& job, std::string& error);

// The settings a job prints with, one "--name value" line each as the command line writes
// them (the values the driver uses after its rules; "not used" where the chosen ink or
// resolution leaves a setting out), the universal driver's media type and print quality, then
// the page's read-outs.
std::string DescribeSettings(const kq::driver::OemPrivateDevmode& part, const JobSettings& job,
                             const DriverTables& tables);

// The values of the options whose choices come from the installed tables (platens, transparent
// colours), as --help lists them.
std::string PlatenValues(const DriverTables& tables);
std::string ColourValues(const DriverTables& tables);

}  // namespace kqprint
