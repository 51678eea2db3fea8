// The file-output port of the printer family: a finished job is offered to the resident
// messenger for saving (the viewer shows it and a Save As dialog names it), through the
// messenger's named objects and message file, with a record of type 2; without a messenger it
// becomes a print-data file named after its document.
#include "save_offer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "hosthelpers/hostenv.h"
#include "hosthelpers/messenger.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace kq::fport {
namespace {

namespace fs = std::filesystem;
namespace messenger = hosthelpers::messenger;

// The four texts of the offer, by the messenger's need: the viewer cannot be loaded, the copy
// to the chosen name failed, the temporary print file could not be deleted, the Save As dialog
// failed. In the languages of the driver's messages; English for any other.
struct OfferTexts {
  LANGID language;
  const char* texts[4];  // UTF-8
};
constexpr OfferTexts kTexts[] = {
    {1033,
     {"The print-data viewer cannot be started. The print file can still be saved.",
      "The print file could not be saved under that name. Please choose another name or folder.",
      "The temporary print file could not be deleted.",
      "The Save As dialog could not be shown. The print file was not saved."}},
    {1031,
     {"Der Druckdaten-Viewer kann nicht gestartet werden. Die Druckdatei kann trotzdem gespeichert werden.",
      "Die Druckdatei konnte unter diesem Namen nicht gespeichert werden. Bitte w\xC3\xA4hlen Sie einen anderen "
      "Namen oder Ordner.",
      "Die tempor\xC3\xA4re Druckdatei konnte nicht gel\xC3\xB6scht werden.",
      "Der Dialog \xE2\x80\x9ESpeichern unter\xE2\x80\x9C konnte nicht angezeigt werden. Die Druckdatei wurde nicht "
      "gespeichert."}},
    {1036,
     {"Le visualiseur de donn\xC3\xA9"
      "es d'impression ne peut pas \xC3\xAAtre lanc\xC3\xA9. Le fichier d'impression "
      "peut tout de m\xC3\xAAme \xC3\xAAtre enregistr\xC3\xA9.",
      "Le fichier d'impression n'a pas pu \xC3\xAAtre enregistr\xC3\xA9 sous ce nom. Veuillez choisir un autre nom ou "
      "un autre dossier.",
      "Le fichier d'impression temporaire n'a pas pu \xC3\xAAtre supprim\xC3\xA9.",
      "La bo\xC3\xAEte de dialogue \xC2\xAB Enregistrer sous \xC2\xBB n'a pas pu s'afficher. Le fichier d'impression "
      "n'a pas \xC3\xA9t\xC3\xA9 enregistr\xC3\xA9."}},
    {1040,
     {"Il visualizzatore dei dati di stampa non pu\xC3\xB2 essere avviato. Il file di stampa pu\xC3\xB2 comunque "
      "essere salvato.",
      "Non \xC3\xA8 stato possibile salvare il file di stampa con questo nome. Scegliere un altro nome o un'altra "
      "cartella.",
      "Non \xC3\xA8 stato possibile eliminare il file di stampa temporaneo.",
      "Non \xC3\xA8 stato possibile aprire la finestra di dialogo Salva con nome. Il file di stampa non \xC3\xA8 stato "
      "salvato."}},
    {3082,
     {"No se puede iniciar el visor de datos de impresi\xC3\xB3n. El archivo de impresi\xC3\xB3n se puede guardar de "
      "todos modos.",
      "No se ha podido guardar el archivo de impresi\xC3\xB3n con ese nombre. Elija otro nombre u otra carpeta.",
      "No se ha podido eliminar el archivo de impresi\xC3\xB3n temporal.",
      "No se ha podido mostrar el cuadro de di\xC3\xA1logo Guardar como. El archivo de impresi\xC3\xB3n no se ha "
      "guardado."}},
};

// UTF-8 or UTF-16 text in the machine's ANSI code page, as the messenger reads its record.
std::string Ansi(std::u16string_view text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The record: type 2, then the six strings each with its terminator, zero bytes after them.
// A document name too long for the record is cut so that all six fit.
std::string Record(const std::string& printFile, const std::string& document, const OfferTexts& texts) {
  std::string strings[6] = {printFile, document};
  for (int i = 0; i < 4; ++i) strings[2 + i] = Ansi(kq::host::Utf8ToWide(texts.texts[i]));
  std::size_t total = 0;
  for (const std::string& s : strings) total += s.size() + 1;
  if (total > messenger::kTextBytes)
    strings[1].resize(strings[1].size() - std::min(strings[1].size(), total - messenger::kTextBytes));
  std::string record(messenger::kRecordBytes, '\0');
  const auto type = static_cast<std::uint32_t>(messenger::kTypeSavePrintFile);
  for (int i = 0; i < 4; ++i) record[static_cast<std::size_t>(i)] = static_cast<char>((type >> (8 * i)) & 0xFF);
  std::size_t at = 4;
  for (const std::string& s : strings) {
    std::memcpy(record.data() + at, s.data(), std::min(s.size(), messenger::kRecordBytes - at));
    at += s.size() + 1;
    if (at >= messenger::kRecordBytes) break;
  }
  return record;
}

// The n-th name tried for `wanted` (1: `wanted` itself; 2: "photo (2).qdv6e").
fs::path NthName(const fs::path& wanted, unsigned n) {
  if (n <= 1) return wanted;
  return wanted.parent_path() / (wanted.stem().string() + " (" + std::to_string(n) + ")" + wanted.extension().string());
}

}  // namespace

bool TransFileHead(const std::string& head) {
  return head.size() >= 4 && std::any_of(head.begin(), head.begin() + 4, [](char c) { return c != 0; });
}

std::string PrintFileName(const std::string& document, bool transFile) {
  // The file-name part of the document without its extension, as the messenger proposes it.
  std::string name = document;
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.size() >= 2 && name[1] == ':') name = name.substr(2);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c)) c = '_';
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (name.size() > 200) name.resize(200);
  if (name.empty()) name = "Document";
  return name + (transFile ? ".qdtr" : ".qdv6e");
}

namespace {

// A second name of the print file for the messenger, which deletes what it is offered whether it
// saved it or not: the print file itself stays for a job that nobody saved. A link where the
// folder allows one (it shares the print file's hold, so no sweep of the folder takes it), else a
// copy. Empty when neither can be made.
std::u16string SecondName(const std::u16string& printFile) {
  std::u16string offered = printFile;
  constexpr std::u16string_view kTmp = u".TMP";
  if (offered.size() > kTmp.size() && std::u16string_view(offered).substr(offered.size() - kTmp.size()) == kTmp)
    offered.resize(offered.size() - kTmp.size());
  offered += u"-offered.TMP";
  std::error_code ec;
  fs::create_hard_link(kq::host::MapPath(printFile), kq::host::MapPath(offered), ec);
  if (!ec || CopyFileW(printFile.c_str(), offered.c_str(), TRUE)) return offered;
  return {};
}

}  // namespace

std::optional<Outcome> OfferToMessenger(const std::u16string& printFile, const std::string& document) {
  const std::u16string offered = SecondName(printFile);
  if (offered.empty()) return std::nullopt;
  HANDLE saved = nullptr;
  const auto result = messenger::HandOver([&](messenger::Record& out) {
    // The messenger's word that it saved the file, fresh for this message (the turn is held).
    saved = CreateEventW(nullptr, TRUE, FALSE, messenger::kSavedEvent);
    if (saved) ResetEvent(saved);
    const LANGID language = hosthelpers::ReadDriverLanguage();
    const OfferTexts* texts = &kTexts[0];
    for (const OfferTexts& t : kTexts)
      if (t.language == language) texts = &t;
    const std::string record = Record(Ansi(offered), Ansi(kq::host::Utf8ToWide(document)), *texts);
    std::copy(record.begin(), record.end(), out.begin());
    return true;
  });
  const bool kept = saved && WaitForSingleObject(saved, 0) == WAIT_OBJECT_0;
  if (saved) CloseHandle(saved);
  DeleteFileW(offered.c_str());  // left by a messenger that did not take it, or never offered
  if (result != messenger::HandOverResult::kAnswered) return std::nullopt;
  // Where it was saved is the messenger's user's to know; that it was is the job's outcome.
  return Outcome{"messenger", "", kept ? DWORD{0} : DWORD{ERROR_CANCELLED}};
}

Outcome KeepAsPrintFile(const std::u16string& printFile, const std::string& document, bool transFile) {
  const fs::path from = kq::host::MapPath(printFile);
  const fs::path wanted = kq::host::MapPath(u"C:\\spooler\\output") / PrintFileName(document, transFile);
  std::error_code ec;
  fs::create_directories(wanted.parent_path(), ec);
  // A second link to the print file under the first free name, made in one step whatever its
  // size and never over an existing file; where that cannot be, a copy that fails on a taken name.
  for (unsigned n = 1; n < 10000; ++n) {
    const fs::path target = NthName(wanted, n);
    fs::create_hard_link(from, target, ec);
    if (!ec) {
      DeleteFileW(printFile.c_str());
      return {"file", target.string(), 0};
    }
    if (ec == std::errc::file_exists) continue;
    if (fs::copy_file(from, target, fs::copy_options::none, ec)) {
      DeleteFileW(printFile.c_str());
      return {"file", target.string(), 0};
    }
    if (ec == std::errc::file_exists) continue;
    break;
  }
  DeleteFileW(printFile.c_str());
  return {"file", wanted.string(), ERROR_WRITE_FAULT};
}

}  // namespace kq::fport
