/*
 * Copies the job's private part into a sheet script, runs the UI plug-in's property sheet on it
 * and copies the result back. The part, the job's driver items and its platen are written only
 * after the sheet ends with OK and its part has the right size, so each earlier return leaves them
 * unchanged.
 */
#include "dialog.h"

#include <cstring>

#include "driver_files.h"
#include "platform/uidisplay.h"
#include "platform/unidrv.h"

namespace kqprint {

DialogEnd ChooseInDialog(const std::u16string& queue, const DriverTables& tables, kq::driver::OemPrivateDevmode& part,
                         JobSettings& job, std::string& message) {
  std::string reason;
  if (!kq::ui::DisplayReady(&reason)) {
    message = "--dialog needs a display to show the driver's settings on: " + reason;
    return DialogEnd::NoDisplay;
  }
  kq::unidrv::SheetScript script;
  script.queue = queue;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&part);
  script.privatePart.assign(bytes, bytes + sizeof part);
  // The page takes its platen from the driver's form item.
  script.driverItems = job.driverItems.empty() ? kq::unidrv::StandardSheetItems() : job.driverItems;
  for (kq::unidrv::SheetItem& item : script.driverItems)
    if (item.dmPub == DMPUB_FORMNAME) item.sel = part.platen;

  kq::unidrv::PropertySheetSession session;
  DriverFiles files;
  if (!FilesOfQueueDriver(queue, files) || FAILED(session.Open({files.uiPlugin.c_str(), kUiPluginClass}, script))) {
    message = "the driver's settings cannot be shown";
    return DialogEnd::Failed;
  }
  const INT_PTR end = session.Run(nullptr);
  // Below zero the sheet failed, zero is a cancel, and anything above goes on as OK.
  if (end < 0) {
    message = "the driver's settings cannot be shown";
    return DialogEnd::Failed;
  }
  if (end == 0) {
    message = "nothing was printed: the settings were cancelled";
    return DialogEnd::Cancel;
  }
  const std::vector<std::uint8_t>& chosen = session.PrivatePart();
  // Checked before the copy, which reads exactly sizeof part bytes.
  if (chosen.size() != sizeof part) {
    message = "the driver's settings came back damaged";
    return DialogEnd::Failed;
  }
  std::memcpy(&part, chosen.data(), sizeof part);
  job.driverItems = session.ChosenItems();
  // Table ids lie 200 above the part's platen: platen 3 takes the entry with id 203. Without a
  // match the job keeps its platen.
  for (const auto& e : tables.platens.entries)
    if (e.id == part.platen + 200) job.platen = e;
  return DialogEnd::Ok;
}

}  // namespace kqprint
