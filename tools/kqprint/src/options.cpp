/*
 * Turns the argument list into a Request and builds the text for --help. ParseCommandLine walks
 * the arguments and makes an OptionReader for each long option; the reader shares the loop's
 * index, so a value taken from the next argument moves the loop past it. An option is tried first
 * as one of size and place, then as one of the job, and last as a driver setting found by
 * FindSettingOption, whose value is kept as plain text. Reading stops at the first error, and
 * contradictions between placement options are looked for once all arguments are read.
 */
#include "options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

namespace kqprint {
namespace {

// Holds only what --help prints. The options are recognised by the name comparisons in
// ReadPlacementOption and ReadJobOption, so a new one needs an entry here and a branch there. An
// empty values string marks a switch, and HelpText then puts nothing after the name.
struct Plain {
  const char* name;
  const char* values;
  const char* help;
};

// The options that are not driver settings, as --help lists them.
constexpr Plain kPlacementOptions[] = {
    {"width", "LENGTH", "print the image this wide (its height follows)"},
    {"height", "LENGTH", "print the image this long (its width follows)"},
    {"ppi", "N", "the image's resolution in pixels per inch, in place of its file's (else 300)"},
    {"fit", "", "print the image as large as the platen takes (from the offset, with --position X,Y)"},
    {"position", "centre|top-left|X,Y", "where on the platen: centred, at its top left corner, or X and Y from it"},
};
constexpr Plain kJobOptions[] = {
    {"printer", "ADDRESS[:PORT]|usb",
     "send the jobs to the printer at this address (its RAW port, 9100 unless given), or on the USB cable "
     "(usb, or its port USB001...)"},
    {"queue", "NAME", "print on this spooler queue of the printer's model"},
    {"add-printer", "ADDRESS[:PORT]|usb",
     "keep a queue for the printer at this address or on the USB cable in the machine, for every program, and print "
     "nothing"},
    {"show-settings", "", "show the settings and each image's size and place, and print nothing"},
    {"dialog", "", "show the driver's Main Setting page first and print with what is chosen there"},
    {"help", "", "show this text"},
};

// Succeeds only when from_chars uses up the whole text, so "12abc" and " 12" fail, and the decimal
// sign is a point in every locale. from_chars also reads "inf" and "nan", which isfinite turns
// away. out may have been written even when the result is false.
bool Number(const std::string& text, double& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, ec] = std::from_chars(first, last, out);
  return !text.empty() && ec == std::errc() && end == last && std::isfinite(out);
}

// The option is padded to 40 columns so that the help texts line up. The help text is passed with
// its length because a string_view need not end in a null.
std::string Line(const std::string& option, std::string_view help) {
  char text[1024];
  std::snprintf(text, sizeof text, "  %-40s %.*s\n", option.c_str(), static_cast<int>(help.size()), help.data());
  return text;
}

}  // namespace

// The unit is required, in lower case and at the very end: "10in" gives 10 * 25.4 = 254 mm, while
// "10" and "10IN" fail. millimetres is written only on success. Zero passes here because an offset
// may be zero; OptionReader::Length refuses it for a size.
bool ParseLength(const std::string& text, double& millimetres) {
  static const struct {
    const char* unit;
    double mm;
  } units[] = {{"mm", 1.0}, {"cm", 10.0}, {"in", 25.4}};
  for (const auto& u : units) {
    const std::size_t n = std::char_traits<char>::length(u.unit);
    if (text.size() <= n || text.compare(text.size() - n, n, u.unit) != 0) continue;
    double v = 0;
    // The limit of 10000 applies to the number as typed, before the unit is applied. A space
    // before the unit stays in the number's text and makes it fail.
    if (!Number(text.substr(0, text.size() - n), v) || v < 0 || v > 10000) return false;
    millimetres = v * u.mm;
    return true;
  }
  return false;
}

namespace {

// One option of the command line as it is read: its name, its value (after "=" or the next
// argument) and the message when it is wrong.
class OptionReader {
 public:
  // The argument must start with "--" and have at least one more character, which ParseCommandLine
  // checks first. Both at and error belong to the caller and are changed through these references.
  OptionReader(const std::vector<std::string>& arguments, std::size_t& at, std::string& error)
      : arguments_(arguments), at_(at), error_(error) {
    name_ = arguments[at].substr(2);
    // Only the first "=" splits, so "--queue=a=b" gives the name queue and the value "a=b".
    // "--queue=" gives an empty value that still counts as given.
    if (const std::size_t eq = name_.find('='); eq != std::string::npos) {
      value_ = name_.substr(eq + 1);
      name_.resize(eq);
      hasValue_ = true;
    }
  }
  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }

  // Whether the option takes a value (the next argument unless given after "="), and that it has
  // one exactly when it takes one.
  bool TakeValue(bool needs) {
    if (!needs) {
      if (hasValue_) error_ = "--" + name_ + " takes no value";
      return !hasValue_;
    }
    if (!hasValue_) {
      if (at_ + 1 >= arguments_.size()) {
        error_ = "--" + name_ + " needs a value (see --help)";
        return false;
      }
      // Moving at_ keeps ParseCommandLine from reading the value again as an image or an option.
      // The next argument is taken whatever it looks like, which lets "--cyan -5" work.
      value_ = arguments_[++at_];
    }
    return true;
  }
  // A switch: no value.
  bool Flag(bool& flag) {
    if (!TakeValue(false)) return false;
    flag = true;
    return true;
  }
  // A length above zero with its unit.
  bool Length(std::optional<double>& length) {
    if (!TakeValue(true)) return false;
    double mm = 0;
    if (ParseLength(value_, mm) && mm > 0) {
      length = mm;
      return true;
    }
    error_ = "--" + name_ + " " + value_ + ": takes a length with its unit, such as 250mm, 25cm or 10in";
    return false;
  }
  // Returns false in every case, so that a caller can set the message and leave in one statement.
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t& at_;
  std::string& error_;
  std::string name_, value_;
  bool hasValue_ = false;
};

bool ReadPosition(OptionReader& option, PlacementRequest& placement) {
  if (!option.TakeValue(true)) return false;
  const std::string& value = option.value();
  if (value == "centre" || value == "center") {
    placement.position = Position::Centre;
    return true;
  }
  if (value == "top-left") {
    placement.position = Position::TopLeft;
    return true;
  }
  const std::size_t comma = value.find(',');
  double x = 0, y = 0;
  // x and y are local, so the placement changes only when both parts are good. The split is at the
  // first comma; a second one stays in the text for Y and fails there.
  if (comma == std::string::npos || !ParseLength(value.substr(0, comma), x) || !ParseLength(value.substr(comma + 1), y))
    return option.Fail("--position " + value +
                       ": takes centre, top-left or X,Y from the platen's top left corner, such as 20mm,35mm");
  placement.position = Position::Offset;
  placement.offsetXmm = x;
  placement.offsetYmm = y;
  return true;
}

// The options of size and place; `known` false for another option.
bool ReadPlacementOption(OptionReader& option, PlacementRequest& placement, bool& known) {
  // Two results are reported: false means an error whose message is already set, while true with
  // known cleared tells ParseCommandLine to try ReadJobOption next.
  known = true;
  const std::string& name = option.name();
  if (name == "width") return option.Length(placement.widthMm);
  if (name == "height") return option.Length(placement.heightMm);
  if (name == "fit") return option.Flag(placement.fit);
  if (name == "position") return ReadPosition(option, placement);
  if (name == "ppi") {
    double ppi = 0;
    if (!option.TakeValue(true)) return false;
    if (!Number(option.value(), ppi) || ppi < 1 || ppi > 100000)
      return option.Fail("--ppi " + option.value() + ": takes the pixels per inch, a number from 1 to 100000");
    placement.ppi = ppi;
    return true;
  }
  known = false;
  return true;
}

// The options of where the jobs go and what kqprint shows, and the driver's settings.
bool ReadJobOption(OptionReader& option, Request& out) {
  const std::string& name = option.name();
  if (name == "help") return option.Flag(out.help);
  if (name == "show-settings") return option.Flag(out.showSettings);
  if (name == "dialog") return option.Flag(out.dialog);
  if (name == "printer" || name == "queue" || name == "add-printer") {
    if (!option.TakeValue(true)) return false;
    // Both kinds assigned below differ from FileQueue, so any other kind here means that one of
    // the three options was already read. The same option given twice is refused too.
    if (out.destination.kind != Destination::Kind::FileQueue)
      return option.Fail("--printer, --queue and --add-printer name one printer: give one of them once");
    out.destination.kind = name == "queue" ? Destination::Kind::Queue : Destination::Kind::Printer;
    // --printer and --add-printer store the same kind and target; only this flag tells them apart.
    out.addPrinter = name == "add-printer";
    out.destination.target = option.value();
    return true;
  }
  if (const SettingOption* setting = FindSettingOption(name)) {
    // A setting with an empty values text is a switch, such as --make-trans-file. Whether the
    // value itself is acceptable is decided later, by ApplySettings.
    if (!option.TakeValue(!setting->values.empty())) return false;
    out.settings.emplace_back(name, option.value());
    return true;
  }
  return option.Fail("--" + name + " is not an option (see --help)");
}

// Options of size and place that contradict each other.
bool PlacementConsistent(const PlacementRequest& p, std::string& error) {
  if (p.widthMm && p.heightMm)
    error = "--width and --height cannot be used together: the other follows from the image";
  else if (p.fit && (p.widthMm || p.heightMm))
    error = "--fit cannot be used with --width or --height";
  else if (p.ppi && (p.widthMm || p.heightMm || p.fit))
    error = "--ppi cannot be used with --width, --height or --fit, which size the image themselves";
  else
    return true;
  return false;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& arguments, Request& out, std::string& error) {
  // Nothing of an earlier call survives in out. After a false return it may hold what was read
  // before the error.
  out = Request{};
  bool optionsEnd = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // A lone "-" and an empty argument count as image names, as does everything after "--".
    if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      out.images.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "-h") {
      // -h is the one option with a single dash; "-w" or "-width" falls to the refusal below.
      out.help = true;
    } else if (arg.size() < 3 || arg[1] != '-') {
      error = arg + " is not an option (see --help)";
      return false;
    } else {
      OptionReader option(arguments, i, error);
      bool known = false;
      if (!ReadPlacementOption(option, out.placement, known)) return false;
      if (!known && !ReadJobOption(option, out)) return false;
    }
  }
  return PlacementConsistent(out.placement, error);
}

std::string HelpText(const DriverTables& tables) {
  std::string out =
      "usage: kqprint [OPTION]... [IMAGE]...\n"
      "Prints each image (PNG, JPEG, TIFF, BMP or GIF) as one job through the KQV-6 Polytint PLVM's driver; without\n"
      "an image, the test chart. By default an image prints at its file's resolution (else 300 ppi), centred on the\n"
      "platen, to the file-output queue. LENGTH is a number with mm, cm or in (250mm, 10in).\n"
      "\nSize and place:\n";
  for (const Plain& o : kPlacementOptions)
    out += Line(std::string("--") + o.name + (*o.values ? std::string(" ") + o.values : ""), o.help);
  out += "\nThe driver's settings (Main Setting page and its Advanced dialog; defaults as the driver's):\n";
  // These lines come from the rule table of the settings, so a new setting appears here by itself.
  // The names for platen and transparent-color depend on the installed tables and are added to the
  // help text.
  for (const SettingOption& o : SettingOptions()) {
    std::string values(o.values);
    std::string help(o.help);
    if (o.name == "platen") help += ": " + PlatenValues(tables);
    if (o.name == "transparent-color") help += ": " + ColourValues(tables);
    out += Line("--" + std::string(o.name) + (values.empty() ? "" : " " + values), help);
  }
  out += "\nWhere the jobs go, and what kqprint shows:\n";
  for (const Plain& o : kJobOptions)
    out += Line(std::string("--") + o.name + (*o.values ? std::string(" ") + o.values : ""), o.help);
  out +=
      "\nA setting that the page or the dialog does not offer with the other settings is refused, as is an image\n"
      "larger than the platen (unless --fit asks for it to be made smaller). Exit status: 0 printed, 1 a job\n"
      "failed, 2 a wrong command line or an image that cannot be printed.\n";
  return out;
}

}  // namespace kqprint
