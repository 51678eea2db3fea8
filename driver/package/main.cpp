// kqpackage <module folder> <package folder>: makes the driver package, the folder a person
// copies to a machine and installs from with pkgsetup:
//   KQV-6PT.inf          the driver's INF (its first line names it, as the installer tests it)
//   rendershim.so        the rendering plug-in (the driver file)
//   uishim.so            the UI plug-in (the configuration file)
//   optpanel.so          the advanced-settings dialog
//   KQV6PT.* ...         the table files the driver reads, made by the driver's table generator
//   FPort/KQV6PTFportmon.dll, FPort/KQV6PTFportui.dll   the file-output port's monitor and its UI
// The folder is made whole beside the old one and then put in its place. The INF's second line
// carries a digest of every file, so that an installation can tell a changed package from the
// one it holds. Exit status 0, or 1 with the reason on standard error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "drivertables/color_list.h"
#include "drivertables/colourtables.h"
#include "drivertables/platen_table.h"
#include "drivertables/qdbh.h"
#include "drivertables/tables.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kModules[] = {"rendershim.so", "uishim.so", "optpanel.so"};

// FNV-1a, 64 bits, over every file's name and bytes in name order: enough to tell two packages
// apart, not a signature.
std::uint64_t Digest(const fs::path& folder, const std::vector<std::string>& names) {
  std::uint64_t h = 14695981039346656037ull;
  auto add = [&](const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
  };
  for (const std::string& name : names) {
    add(name.c_str(), name.size() + 1);
    std::ifstream in(folder / name, std::ios::binary);
    std::vector<char> block(1 << 16);
    while (in) {
      in.read(block.data(), static_cast<std::streamsize>(block.size()));
      add(block.data(), static_cast<std::size_t>(in.gcount()));
    }
  }
  return h;
}

std::string Inf(const std::vector<std::string>& files, std::uint64_t digest) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%016llx", static_cast<unsigned long long>(digest));
  std::string inf = "; KQV-6PT.inf\r\n";
  inf += "; package " + std::string(stamp) + "\r\n";
  inf +=
      "; The printer driver of the Veltrin KQV-6 Polytint PLVM: the rendering and UI plug-ins, the\r\n"
      "; advanced-settings dialog and the driver's table files.\r\n"
      "\r\n"
      "[Version]\r\n"
      "Signature=\"$Windows NT$\"\r\n"
      "Class=Printer\r\n"
      "Provider=%Maker%\r\n"
      "\r\n"
      "[Manufacturer]\r\n"
      "%Maker%=Veltrin,NTamd64\r\n"
      "\r\n"
      "[Veltrin.NTamd64]\r\n"
      "\"Veltrin KQV-6 Polytint PLVM\" = KQV6PT_INSTALL\r\n"
      "\r\n"
      "[KQV6PT_INSTALL]\r\n"
      "CopyFiles=KQV6PT_FILES\r\n"
      "DriverFile=rendershim.so\r\n"
      "ConfigFile=uishim.so\r\n"
      "DataFile=KQV6PT.qdpi\r\n"
      "\r\n"
      "[KQV6PT_FILES]\r\n";
  for (const std::string& f : files) inf += f + "\r\n";
  inf +=
      "\r\n"
      "[Strings]\r\n"
      "Maker=\"Veltrin\"\r\n";
  return inf;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "kqpackage: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: kqpackage <module folder> <package folder>");
  const fs::path modules = argv[1], package = argv[2];
  const fs::path staged = package.string() + ".new", old = package.string() + ".old";
  std::error_code ec;
  fs::remove_all(staged, ec);
  fs::create_directories(staged / "FPort", ec);
  if (ec) return Fail("cannot make " + staged.string() + ": " + ec.message());
  try {
    kq::drivertables::WriteColorList(staged);
    kq::drivertables::WriteColourTables(staged);
    kq::drivertables::WriteAutoSettingFiles(staged);
    kq::drivertables::WriteQdbhFiles(staged);
    kq::drivertables::WritePlatenTable(staged);
  } catch (const std::exception& e) {
    return Fail(std::string("cannot write the table files: ") + e.what());
  }
  for (const char* module : kModules) {
    fs::copy_file(modules / module, staged / module, ec);
    if (ec) return Fail("cannot copy " + (modules / module).string() + ": " + ec.message());
  }
  for (const char* library : {"KQV6PTFportmon", "KQV6PTFportui"}) {
    fs::copy_file(modules / (std::string(library) + ".so"), staged / "FPort" / (std::string(library) + ".dll"), ec);
    if (ec) return Fail(std::string("cannot copy ") + library + ": " + ec.message());
  }
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(staged))
    if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> all = files;
  all.push_back("FPort/KQV6PTFportmon.dll");
  all.push_back("FPort/KQV6PTFportui.dll");
  {
    std::ofstream out(staged / "KQV-6PT.inf", std::ios::binary);
    out << Inf(files, Digest(staged, all));
    if (!out) return Fail("cannot write the INF");
  }
  fs::remove_all(old, ec);
  if (fs::exists(package)) fs::rename(package, old, ec);
  fs::rename(staged, package, ec);
  if (ec) return Fail("cannot put the package in place at " + package.string() + ": " + ec.message());
  fs::remove_all(old, ec);
  return 0;
}
