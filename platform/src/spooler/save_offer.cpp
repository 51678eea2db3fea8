// The file-output port monitor of the printer family's port: a finished job is offered to the
// resident messenger for saving (the viewer shows it and a Save As dialog names it), through the
// messenger's named objects and message file, with a record of type 2.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "save_offer.h"

namespace kq::spooler::detail {
namespace {

// The messenger's objects, as the sender and the receiver name them.
constexpr char16_t kResidencyMutex[] = u"Global\\KQV-6PT_ZyoTyu_Mutex";
constexpr char16_t kCommunicationMutex[] = u"Global\\KQV-6PT_Communication_Mutex";
constexpr char16_t kMessageEvent[] = u"Global\\KQV-6PT_MessageEvent";
constexpr char16_t kReturnEvent[] = u"Global\\KQV-6PT_RetMessageEvent";
// Held by whichever sender hands a message over (the driver's too), so that two senders do not
// reset each other's events or write over each other's message file.
constexpr char16_t kSenderMutex[] = u"Global\\KQV-6PT_Sender_Mutex";
constexpr DWORD kSenderWaitMs = 60000;

constexpr std::size_t kRecordBytes = 2024;
constexpr std::size_t kTextBytes = 2020;
constexpr std::int32_t kTypeSavePrintFile = 2;

// The family's file-output ports (and port monitors): this model's and the older one's.
constexpr const char* kFamilyPorts[] = {"KQV6PLVMFPort", "KQV6PTFPort"};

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

// The machine's UI language as the package's setup leaves it: SetupLangID under the model's
// tools key (the 32-bit view), through the package's language map.
LANGID MachineLanguage() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS)
    return 1033;
  DWORD type = 0, value = 0, size = sizeof value;
  const LSTATUS rc = RegQueryValueExW(key, u"SetupLangID", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return 1033;
  switch (value) {
    case 7:
    case 1031: return 1031;
    case 10:
    case 1034:
    case 3082: return 3082;
    case 12:
    case 1036: return 1036;
    case 16:
    case 1040: return 1040;
    default: return 1033;
  }
}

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
  if (total > kTextBytes) strings[1].resize(strings[1].size() - std::min(strings[1].size(), total - kTextBytes));
  std::string record(kRecordBytes, '\0');
  const auto type = static_cast<std::uint32_t>(kTypeSavePrintFile);
  for (int i = 0; i < 4; ++i) record[static_cast<std::size_t>(i)] = static_cast<char>((type >> (8 * i)) & 0xFF);
  std::size_t at = 4;
  for (const std::string& s : strings) {
    std::memcpy(record.data() + at, s.data(), std::min(s.size(), kRecordBytes - at));
    at += s.size() + 1;
    if (at >= kRecordBytes) break;
  }
  return record;
}

bool WholeFile(const std::u16string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!file || file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

std::u16string WindowsDirectory() {
  WCHAR dir[MAX_PATH] = {};
  GetWindowsDirectoryW(dir, MAX_PATH);
  return dir;
}

// Hands the print file over, with the sender's objects held; the messenger is resident.
Delivery HandOver(DWORD jobId, const std::string& document, HANDLE communication, HANDLE messageEvent,
                  HANDLE returnEvent) {
  Delivery d{"messenger", "", 0};
  // The temporary print file, where the messenger on the user's desktop can read it.
  WCHAR folder[MAX_PATH] = {}, temporary[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, u"KQP", 0, temporary)) {
    d.error = ERROR_WRITE_FAULT;
    return d;
  }
  const std::u16string printFile = temporary;
  {
    std::ifstream in(JobFile(jobId), std::ios::binary);
    std::ofstream out(kq::host::MapPath(printFile), std::ios::binary | std::ios::trunc);
    std::error_code ec;
    if (in && std::filesystem::file_size(JobFile(jobId), ec) > 0 && !ec) out << in.rdbuf();
    out.close();
    if (!in || !out) {
      DeleteFileW(printFile.c_str());
      d.error = ERROR_WRITE_FAULT;
      return d;
    }
  }
  const LANGID language = MachineLanguage();
  const OfferTexts* texts = &kTexts[0];
  for (const OfferTexts& t : kTexts)
    if (t.language == language) texts = &t;
  const std::string record = Record(Ansi(printFile), Ansi(kq::host::Utf8ToWide(document)), *texts);

  const DWORD w = WaitForSingleObject(communication, INFINITE);
  if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED) {
    WholeFile(WindowsDirectory() + u"\\kqdata.kqd", record);
    ReleaseMutex(communication);
  }
  SetEvent(messageEvent);
  WaitForSingleObject(returnEvent, INFINITE);
  ResetEvent(returnEvent);

  // The messenger's note beside the print file names what the user saved it as (empty: not
  // saved); a messenger that leaves none saved nothing this port knows of.
  const std::u16string notePath = printFile + u".saved";
  std::ifstream note(kq::host::MapPath(notePath), std::ios::binary);
  std::string saved;
  if (note) std::getline(note, saved);
  note.close();
  DeleteFileW(notePath.c_str());
  if (!saved.empty()) {
    const int n = MultiByteToWideChar(CP_ACP, 0, saved.c_str(), static_cast<int>(saved.size()), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(std::max(n, 0)), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, saved.c_str(), static_cast<int>(saved.size()), wide.data(), n);
    d.target = kq::host::MapPath(wide).string();
  }
  DeleteFileW(printFile.c_str());  // left by a messenger that did not take it
  return d;
}

}  // namespace

bool TransFileJob(DWORD jobId) {
  // The viewer's rule: four bytes that are not all zero begin a trans file; a print stream
  // begins with its zero lead-in.
  std::ifstream in(JobFile(jobId), std::ios::binary);
  char head[4] = {};
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::any_of(std::begin(head), std::end(head), [](char c) { return c != 0; });
}

bool FamilyPort(const json& port) {
  const std::string name = port.value("name", std::string()), monitor = MonitorOf(port);
  return std::any_of(std::begin(kFamilyPorts), std::end(kFamilyPorts),
                     [&](const char* p) { return SameName(name, p) || SameName(monitor, p); });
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

std::optional<Delivery> OfferToMessenger(DWORD jobId, const std::string& document) {
  HANDLE communication = CreateMutexW(nullptr, FALSE, kCommunicationMutex);
  HANDLE sender = CreateMutexW(nullptr, FALSE, kSenderMutex);
  bool handingOver = false;
  if (sender) {
    const DWORD w = WaitForSingleObject(sender, kSenderWaitMs);
    handingOver = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
  }
  HANDLE messageEvent = nullptr, returnEvent = nullptr, residency = nullptr;
  std::optional<Delivery> delivery;
  if (handingOver) {
    messageEvent = CreateEventW(nullptr, TRUE, FALSE, kMessageEvent);
    if (messageEvent) ResetEvent(messageEvent);
    returnEvent = CreateEventW(nullptr, TRUE, FALSE, kReturnEvent);
    if (returnEvent) ResetEvent(returnEvent);
    residency = CreateMutexW(nullptr, FALSE, kResidencyMutex);
    const bool resident = residency && GetLastError() == ERROR_ALREADY_EXISTS;
    if (resident && communication && messageEvent && returnEvent)
      delivery = HandOver(jobId, document, communication, messageEvent, returnEvent);
    ReleaseMutex(sender);
  }
  for (HANDLE h : {communication, messageEvent, returnEvent, residency, sender})
    if (h) CloseHandle(h);
  return delivery;
}

}  // namespace kq::spooler::detail
