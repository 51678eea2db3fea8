#include "options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kqprint {
namespace {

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

bool Number(const std::string& text, double& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, ec] = std::from_chars(first, last, out);
  return !text.empty() && ec == std::errc() && end == last && std::isfinite(out);
}

std::string Line(const std::string& option, std::string_view help) {
  char text[1024];
  std::snprintf(text, sizeof text, "  %-40s %.*s\n", option.c_str(), static_cast<int>(help.size()), help.data());
  return text;
}

}  // namespace

bool ParseLength(const std::string& text, double& millimetres) {
  static const struct {
    const char* unit;
    double mm;
  } units[] = {{"mm", 1.0}, {"cm", 10.0}, {"in", 25.4}};
  for (const auto& u : units) {
    const std::size_t n = std::char_traits<char>::length(u.unit);
    if (text.size() <= n || text.compare(text.size() - n, n, u.unit) != 0) continue;
    double v = 0;
    if (!Number(text.substr(0, text.size() - n), v) || v < 0 || v > 10000) return false;
    millimetres = v * u.mm;
    return true;
  }
  return false;
}

bool ParseCommandLine(const std::vector<std::string>& arguments, Request& out, std::string& error) {
  out = Request{};
  bool optionsEnd = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      out.images.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg == "-h") {
      out.help = true;
      continue;
    }
    if (arg.size() < 3 || arg[1] != '-') {
      error = arg + " is not an option (see --help)";
      return false;
    }
    std::string name = arg.substr(2), value;
    bool hasValue = false;
    if (const std::size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    // Whether the option takes a value, and that value.
    auto takeValue = [&](bool needs) {
      if (!needs) {
        if (hasValue) error = "--" + name + " takes no value";
        return !hasValue;
      }
      if (!hasValue) {
        if (i + 1 >= arguments.size()) {
          error = "--" + name + " needs a value (see --help)";
          return false;
        }
        value = arguments[++i];
      }
      return true;
    };
    auto length = [&](double& mm) {
      if (ParseLength(value, mm) && mm > 0) return true;
      error = "--" + name;
      error += " " + value + ": takes a length with its unit, such as 250mm, 25cm or 10in";
      return false;
    };

    if (name == "help") {
      if (!takeValue(false)) return false;
      out.help = true;
    } else if (name == "width" || name == "height") {
      double mm = 0;
      if (!takeValue(true) || !length(mm)) return false;
      (name == "width" ? out.placement.widthMm : out.placement.heightMm) = mm;
    } else if (name == "ppi") {
      double ppi = 0;
      if (!takeValue(true)) return false;
      if (!Number(value, ppi) || ppi < 1 || ppi > 100000) {
        error = "--ppi " + value + ": takes the pixels per inch, a number from 1 to 100000";
        return false;
      }
      out.placement.ppi = ppi;
    } else if (name == "fit") {
      if (!takeValue(false)) return false;
      out.placement.fit = true;
    } else if (name == "position") {
      if (!takeValue(true)) return false;
      if (value == "centre" || value == "center") {
        out.placement.position = Position::Centre;
      } else if (value == "top-left") {
        out.placement.position = Position::TopLeft;
      } else {
        const std::size_t comma = value.find(',');
        double x = 0, y = 0;
        if (comma == std::string::npos || !ParseLength(value.substr(0, comma), x) ||
            !ParseLength(value.substr(comma + 1), y)) {
          error = "--position " + value +
                  ": takes centre, top-left or X,Y from the platen's top left corner, such as 20mm,35mm";
          return false;
        }
        out.placement.position = Position::Offset;
        out.placement.offsetXmm = x;
        out.placement.offsetYmm = y;
      }
    } else if (name == "printer" || name == "queue" || name == "add-printer") {
      if (!takeValue(true)) return false;
      if (out.destination.kind != Destination::Kind::FileQueue) {
        error = "--printer, --queue and --add-printer name one printer: give one of them once";
        return false;
      }
      out.destination.kind = name == "queue" ? Destination::Kind::Queue : Destination::Kind::Printer;
      out.addPrinter = name == "add-printer";
      out.destination.target = value;
    } else if (name == "show-settings") {
      if (!takeValue(false)) return false;
      out.showSettings = true;
    } else if (name == "dialog") {
      if (!takeValue(false)) return false;
      out.dialog = true;
    } else if (const SettingOption* setting = FindSettingOption(name)) {
      if (!takeValue(!setting->values.empty())) return false;
      out.settings.emplace_back(name, value);
    } else {
      error = "--" + name + " is not an option (see --help)";
      return false;
    }
  }

  const PlacementRequest& p = out.placement;
  if (p.widthMm && p.heightMm) {
    error = "--width and --height cannot be used together: the other follows from the image";
    return false;
  }
  if (p.fit && (p.widthMm || p.heightMm)) {
    error = "--fit cannot be used with --width or --height";
    return false;
  }
  if (p.ppi && (p.widthMm || p.heightMm || p.fit)) {
    error = "--ppi cannot be used with --width, --height or --fit, which size the image themselves";
    return false;
  }
  return true;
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
