/*
 * Loads the UI plug-in of the queue's driver, opens the queue and sends the plug-in DevMode
 * requests to fill a private part. Both public functions pass a lambda to WithUiPlugin, which owns
 * the module, the interface and the printer handle for the length of that call, and the lambda
 * runs Request. Failures to reach the plug-in or queue are reported by WithUiPlugin, a refused
 * request by the caller.
 */
#include "driver_ui.h"

#include <cstring>
#include <functional>
#include <vector>

#include "driver_files.h"
#include "platform/host.h"
#include "platform/loader.h"
#include "platform/spooler.h"
#include "platform/unidrv.h"

namespace kqprint {
namespace {

// One DevMode request of the UI plug-in loaded from the driver folder, on a queue handle.
bool WithUiPlugin(const std::u16string& queue, std::string& error,
                  const std::function<void(IPrintOemUI&, HANDLE printer)>& use) {
  DriverFiles files;
  if (!FilesOfQueueDriver(queue, files)) {
    error = "the queue has no installed driver";
    return false;
  }
  HMODULE module = LoadLibraryW(files.uiPlugin.c_str());
  if (!module) {
    error = "the driver's UI plug-in cannot be loaded";
    return false;
  }
  auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IClassFactory* factory = nullptr;
  IUnknown* unknown = nullptr;
  IPrintOemUI* ui = nullptr;
  if (getClassObject &&
      SUCCEEDED(getClassObject(kUiPluginClass, IID_IClassFactory, reinterpret_cast<void**>(&factory))) && factory) {
    factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    factory->Release();
  }
  if (unknown) {
    unknown->QueryInterface(IID_IPrintOemUI, reinterpret_cast<void**>(&ui));
    unknown->Release();
  }
  // True means only that the callback ran; whether its request succeeded is kept by the caller in
  // its own flag.
  bool ok = false;
  if (!ui) {
    error = "the driver's UI plug-in does not answer";
  } else {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(queue.c_str(), &printer, nullptr)) {
      error = "the queue " + kq::host::WideToUtf8(queue) + " cannot be opened";
    } else {
      use(*ui, printer);
      ClosePrinter(printer);
      ok = true;
    }
    ui->Release();
  }
  // Comes after the last Release, because the interface's code lives in the module.
  FreeLibrary(module);
  return ok;
}

// Asks for the size, then the defaults, then the merge if one is wanted, all through the same
// parameter block.
bool Request(IPrintOemUI& ui, HANDLE printer, DWORD request, const kq::driver::OemPrivateDevmode* in,
             kq::driver::OemPrivateDevmode& out) {
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.hPrinter = printer;
  ui.DevMode(OEMDM_SIZE, &p);
  // A size query that fails without setting cbBufSize leaves it at 0, so it ends here too, with
  // out untouched.
  if (p.cbBufSize != sizeof out) return false;
  // Copied before out is cleared, so in and out may be the same part.
  std::vector<std::uint8_t> input;
  if (in)
    input.assign(reinterpret_cast<const std::uint8_t*>(in), reinterpret_cast<const std::uint8_t*>(in) + sizeof *in);
  std::memset(&out, 0, sizeof out);
  p.pOEMDMOut = &out;
  // A merge also starts from the defaults, written into out first.
  if (FAILED(ui.DevMode(OEMDM_DEFAULT, &p))) return false;
  if (request == OEMDM_DEFAULT) return true;
  p.pOEMDMIn = input.data();
  return SUCCEEDED(ui.DevMode(request, &p));
}

}  // namespace

bool DefaultPart(const std::u16string& queue, kq::driver::OemPrivateDevmode& part, std::string& error) {
  bool made = false;
  if (!WithUiPlugin(queue, error, [&](IPrintOemUI& ui, HANDLE printer) {
        made = Request(ui, printer, OEMDM_DEFAULT, nullptr, part);
      }))
    return false;
  if (!made) error = "the driver's UI plug-in gave no settings";
  return made;
}

bool MergedPart(const std::u16string& queue, const kq::driver::OemPrivateDevmode& edited,
                kq::driver::OemPrivateDevmode& part, std::string& error) {
  bool made = false;
  if (!WithUiPlugin(queue, error,
                    [&](IPrintOemUI& ui, HANDLE printer) { made = Request(ui, printer, OEMDM_MERGE, &edited, part); }))
    return false;
  if (!made) error = "the driver's UI plug-in did not take the settings";
  return made;
}

}  // namespace kqprint
