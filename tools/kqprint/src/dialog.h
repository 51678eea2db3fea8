// The driver's own printing properties before a job, as an application's print dialog shows
// them: the UI plug-in's document sheet with its "Main Setting" page (and through it the
// advanced dialog), opened on the job's settings, modal on the calling thread.
#pragma once

#include <string>

#include "driver/devmode.h"
#include "settings.h"

namespace kqprint {

enum class DialogEnd { Ok, Cancel, NoDisplay, Failed };

// Shows the sheet for the queue on the part (its platen as the driver's form item). After OK
// the part holds what the user chose and the job's platen follows it; otherwise both stay.
// NoDisplay, Cancel and Failed come with a message.
DialogEnd ChooseInDialog(const std::u16string& queue, const DriverTables& tables, kq::driver::OemPrivateDevmode& part,
                         JobSettings& job, std::string& message);

}  // namespace kqprint
