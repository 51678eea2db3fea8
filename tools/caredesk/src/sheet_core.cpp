/*
 * Exchanges settings, adjustments and the log with the printer and keeps the sheet's copies of
 * some of them. A printer operation passes a small lambda to Transaction, which opens the printer,
 * makes the call, closes it and returns a code, 0 for success; on the UI thread this happens on a
 * worker while the windows go on painting. Replies are unpacked into members or the caller's
 * variables, and schedules and addresses are packed into the protocol's records. In demo mode the
 * operations return 0 without reaching the printer. Check patterns take another way, as job
 * resources sent to the printer by name.
 */
#include "sheet_core.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "hosthelpers/jobfile.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/loader.h"
#include "platform/uigdi.h"
#include "platform/uiwindow.h"
#include "schedule_text.h"

namespace caredesk {
namespace {

// Text from the device protocol (plain text or JSON strings) read in the ANSI code page, as the
// tool has always read it; empty for null.
std::u16string AnsiToWide(const char* text) {
  if (!text || !*text) return {};
  // With length -1 the count includes the terminating null, so 1 means no text at all. The string
  // is made that long for the second call to write into, then cut by one to drop the null.
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return {};
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

// Reads a big-endian word, the first octet of an address ending up in the top byte. MakeIpv4Record
// splits its words the same way round.
std::uint32_t ReadBE32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
// Big-endian and signed: the bytes 0xFF 0xFE give -2. Without the cast to 16 bits they would give
// 65534.
std::int32_t ReadBE16Signed(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] << 8 | p[1]));
}

// Keeps the low eight bits, so a negative value travels as its two's complement: -3 becomes 253.
std::uint8_t Byte(std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Thread entry. The work is a pointer to the std::function in RunWhilePainting's own frame, which
// stays valid because that function waits for the thread before it returns.
DWORD WINAPI RunExchange(LPVOID work) {
  (*static_cast<std::function<void()>*>(work))();
  return 0;
}

// Runs an exchange with the printer for the UI thread, which waits for it as before (nothing
// else of the tool runs meanwhile) but goes on painting its windows, so that the window does not
// freeze however long the printer takes; after half a second the pointer shows the wait cursor
// until the exchange is over. Without a thread for it, the exchange runs on the caller's.
void RunWhilePainting(std::function<void()> exchange) {
  constexpr DWORD kWaitCursorAfterMs = 500, kPaintEveryMs = 30;
  HANDLE worker = ::CreateThread(nullptr, 0, &RunExchange, &exchange, 0, nullptr);
  if (!worker) {
    exchange();
    return;
  }
  const DWORD start = ::GetTickCount();
  bool waiting = false;
  HCURSOR before = nullptr;
  // Each 30 ms timeout means the exchange is still running and gives the windows a turn to paint.
  // The filter lets paint messages through while mouse and keyboard input stays queued, so a click
  // cannot start a second exchange in the middle of this one.
  while (::WaitForSingleObject(worker, kPaintEveryMs) == WAIT_TIMEOUT) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessageW(&message);
    // The unsigned difference stays right when the tick count wraps round to 0.
    if (!waiting && ::GetTickCount() - start >= kWaitCursorAfterMs) {
      before = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
      waiting = true;
    }
  }
  ::CloseHandle(worker);
  if (waiting) ::SetCursor(before);
}

// A text result of the device protocol, released once.
struct OwnedText {
  // Declared before the Transaction that fills it, so the text is released on every return path,
  // also when the call failed. Whatever is needed from it must be copied out before the scope
  // ends.
  const char* text = nullptr;
  ~OwnedText() { kqbidi_free_string(text); }
};

// A loaded block, released once.
struct OwnedBlock {
  // Works like OwnedText: the bytes behind data are read only while this object lives.
  kqbidi_eeprom_block_data* block = nullptr;
  ~OwnedBlock() { kqbidi_free_eeprom_block_data(block); }
};

}  // namespace

// Splits each word from the top byte down: 0xC0A8000A becomes 192, 168, 0, 10.
kqbidi_ipv4_address MakeIpv4Record(std::uint32_t address, std::uint32_t mask, std::uint32_t gateway) {
  kqbidi_ipv4_address record{};
  auto put = [](std::uint8_t out[4], std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
  };
  put(record.ip_address, address);
  put(record.subnet_mask, mask);
  put(record.default_gateway, gateway);
  return record;
}

kqbidi_circulation_schedule MakeCirculationRecord(std::uint32_t count, const std::uint32_t times[],
                                                  const std::uint32_t longFlags[]) {
  kqbidi_circulation_schedule record;
  // Clears the whole record, so that entries past count go to the printer as zeros and not as
  // stack contents.
  std::memset(&record, 0, sizeof(record));
  // A larger count is cut to the record's slots, which keeps the loop inside entries. The caller's
  // arrays must hold at least the count that remains.
  count = std::min<std::uint32_t>(count, kCirculationSlots);
  record.count = static_cast<std::uint8_t>(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The casts split the time word: 0x113B gives hour 17 and minute 59. Mode is 2 for a long
    // circulation and 1 for a normal one.
    record.entries[i].hour = static_cast<std::uint8_t>(times[i] >> 8);
    record.entries[i].minute = static_cast<std::uint8_t>(times[i]);
    record.entries[i].mode = longFlags[i] != 0 ? 2 : 1;
  }
  return record;
}

// The index in the arrays is the day, so days without a time must keep their place. A not-set
// word, 0xFFFFFFFF, is split like any other and goes out as hour 255 and minute 255.
kqbidi_humidify_schedule MakeHumidifyRecord(std::uint32_t count, const std::uint32_t starts[],
                                            const std::uint32_t ends[]) {
  kqbidi_humidify_schedule record;
  std::memset(&record, 0, sizeof(record));
  count = std::min<std::uint32_t>(count, kHumidifyDays);
  record.count = static_cast<std::uint8_t>(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    record.entries[i].day = static_cast<std::int32_t>(i);
    record.entries[i].start_hour = static_cast<std::uint8_t>(starts[i] >> 8);
    record.entries[i].start_minute = static_cast<std::uint8_t>(starts[i]);
    record.entries[i].end_hour = static_cast<std::uint8_t>(ends[i] >> 8);
    record.entries[i].end_minute = static_cast<std::uint8_t>(ends[i]);
  }
  return record;
}

// Keeps a reference to the caller's demo switch, which must outlive this object; a later change of
// it takes effect at the next operation. The constructing thread is remembered as the UI thread,
// so the object has to be created there for Transaction to choose the right way to wait.
SheetCore::SheetCore(int& demoMode) : demoMode_(demoMode), uiThread_(::GetCurrentThreadId()) {}

// Makes every adjustment count as not done, for all heads and pairs.
void SheetCore::ClearDoneFlags() {
  vRatingDone_.fill(0);
  colorDone_.fill(0);
  firingDone_.fill(0);
  alignDone_.fill(0);
  sameDone_.fill(0);
}

// A pair has one flag, kept at an even slot: 0, and 4 for the special heads, which count only when
// the printer has them. Slot 2 is not asked for here.
bool SheetCore::AllColorDone() const { return colorDone_[0] && (!HasSpecialHeads() || colorDone_[4]); }

// Firing is adjusted head by head, so each head has its own flag: four in any case, and slots 4
// and 5 with special heads.
bool SheetCore::AllFiringDone() const {
  bool done = firingDone_[0] && firingDone_[1] && firingDone_[2] && firingDone_[3];
  return done && (!HasSpecialHeads() || (firingDone_[4] && firingDone_[5]));
}

// Two alignments at most: white with colour in slot 0 and, with special heads, white with special
// in slot 4.
bool SheetCore::AllAlignDone() const { return alignDone_[0] && (!HasSpecialHeads() || alignDone_[4]); }

// Unlike the colour adjustment, slot 2 is needed as well, since the white heads have an alignment
// of their own here.
bool SheetCore::AllSameDone() const { return sameDone_[0] && sameDone_[2] && (!HasSpecialHeads() || sameDone_[4]); }

void SheetCore::GetIpv4Address(std::uint32_t& address, std::uint32_t& mask, std::uint32_t& gateway) const {
  address = ipv4Address_;
  mask = subnetMask_;
  gateway = defaultGateway_;
}

// The caller's arrays must have room for all stored entries, up to eight after a fetch. Elements
// past count are left as they were.
void SheetCore::GetCirculationSchedule(std::uint32_t& count, std::uint32_t times[], std::uint32_t longFlags[]) const {
  count = circulationCount_;
  for (std::uint32_t i = 0; i < circulationCount_; ++i) {
    times[i] = circulationTimes_[i];
    longFlags[i] = circulationLong_[i];
  }
}

// After a fetch count is the full number of days, whether set or not, so the caller's arrays need
// room for kHumidifyDays entries.
void SheetCore::GetHumidifySchedule(std::uint32_t& count, std::uint32_t starts[], std::uint32_t ends[]) const {
  count = humidifyCount_;
  for (std::uint32_t i = 0; i < humidifyCount_; ++i) {
    starts[i] = humidifyStart_[i];
    ends[i] = humidifyEnd_[i];
  }
}

// Open, one call, close; the call's code. A failed open ends it with the open's code.
template <class Call>
int SheetCore::Transaction(Call&& call) const {
  // Converted before the exchange starts, so the worker has its own UTF-8 name to use and does not
  // read the member.
  std::string name = kq::host::WideToUtf8(printerName_);
  int code = 0;
  // Captures by reference, which holds because both ways of running it below finish before this
  // function returns. The caller's lambda may therefore write to its locals from the worker, and
  // the caller reads them afterwards.
  std::function<void()> exchange = [&] {
    kqbidi_error_tag error{};
    kqbidi_printer_tag* printer = kqbidi_open_printer(name.c_str(), &error);
    if (!printer) {
      // An open that fails without a code is reported as an invalid printer, so that a failure
      // cannot come back as 0.
      code = error.code != 0 ? error.code : kqbidi_error_invalid_printer;
      return;
    }
    // A printer that opened but came with an error code gets no call, yet it is still closed. The
    // close does not take the error record, so the code returned is that of the open or the call.
    if (error.code == 0) call(printer, &error);
    kqbidi_close_printer(printer);
    code = error.code;
  };
  // Other threads run the exchange directly: painting and the wait cursor belong to the UI thread.
  if (::GetCurrentThreadId() == uiThread_)
    RunWhilePainting(std::move(exchange));
  else
    exchange();
  return code;
}

int SheetCore::FetchIdentifiers(std::u16string& digits18Code, std::u16string& serialNumber,
                                std::u16string& macAddress) {
  // Demo mode fills in placeholder identifiers, so the caller has texts to show.
  if (DemoMode()) {
    digits18Code = u"VKQV424H0000000";
    serialNumber = u"A0000000";
    macAddress = u"00-00-00-00-00-00";
    return 0;
  }
  OwnedText result;
  int code =
      Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { result.text = kqbidi_fetch_identifiers(p, e); });
  if (code != 0) return code;
  IdentifierTexts ids;
  // A reply that lacks one of the three texts counts as a bad reply, and the caller's strings keep
  // their former contents.
  if (!ParseIdentifiersDocument(result.text, ids)) return kqbidi_error_bad_reply;
  digits18Code = AnsiToWide(ids.digits18Code.c_str());
  serialNumber = AnsiToWide(ids.serialNumber.c_str());
  macAddress = AnsiToWide(ids.macAddress.c_str());
  return 0;
}

int SheetCore::FetchIpAddressConfiguration() {
  if (DemoMode()) return 0;
  std::int32_t value = 0;
  int code = Transaction(
      [&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { value = kqbidi_fetch_ip_address_configuration(p, e); });
  // The member changes only on success; after a failure it still holds the last known method.
  if (code == 0) ipMethod_ = Byte(value);
  return code;
}

int SheetCore::UpdateIpAddressConfiguration(std::int32_t method) {
  // Stored before the exchange, so the new method stays in the member even when sending fails, and
  // demo mode shows what was chosen.
  ipMethod_ = Byte(method);
  if (DemoMode()) return 0;
  return Transaction(
      [&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { kqbidi_update_ip_address_configuration(p, ipMethod_, e); });
}

int SheetCore::LoadNetworkBlock() {
  if (DemoMode()) return 0;
  OwnedBlock loaded;
  int code = Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    loaded.block = kqbidi_load_eeprom_block_data(p, kNetworkBlock, e);
  });
  if (code != 0) return code;
  // 72 bytes are the least that hold all three words: the last starts at 68 and takes four. A
  // shorter block is refused before any member changes.
  if (!loaded.block || !loaded.block->data || loaded.block->size < 72) return kqbidi_error_bad_reply;
  const std::uint8_t* d = loaded.block->data;
  ipv4Address_ = ReadBE32(d + 60);
  subnetMask_ = ReadBE32(d + 64);
  defaultGateway_ = ReadBE32(d + 68);
  return 0;
}

int SheetCore::UpdateIpv4Address(std::uint32_t address, std::uint32_t mask, std::uint32_t gateway) {
  // As with the method, the members take the new values first and keep them whatever the exchange
  // returns.
  ipv4Address_ = address;
  subnetMask_ = mask;
  defaultGateway_ = gateway;
  if (DemoMode()) return 0;
  kqbidi_ipv4_address record = MakeIpv4Record(address, mask, gateway);
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { kqbidi_update_ipv4_address(p, &record, e); });
}

int SheetCore::FetchHostname() {
  if (DemoMode()) return 0;
  OwnedText result;
  int code =
      Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { result.text = kqbidi_fetch_hostname(p, e); });
  // Converted here, while the reply's text is still owned; a null text gives an empty name.
  if (code == 0) hostName_ = AnsiToWide(result.text);
  return code;
}

int SheetCore::UpdateHostname(const std::u16string& name) {
  // The member keeps the wide text, and the printer gets it as UTF-8. FetchHostname reads the
  // reply in the ANSI code page instead.
  hostName_ = name;
  if (DemoMode()) return 0;
  std::string utf8 = kq::host::WideToUtf8(name);
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { kqbidi_update_hostname(p, utf8.c_str(), e); });
}

int SheetCore::FetchCirculationSchedule() {
  if (DemoMode()) return 0;
  OwnedText result;
  int code = Transaction(
      [&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { result.text = kqbidi_fetch_circulation_schedule(p, e); });
  if (code != 0) return code;
  CirculationValues values;
  // The parse goes into a local value, so a bad reply leaves the count, times and flags of the
  // last good fetch together.
  if (!ParseCirculationDocument(result.text, values)) return kqbidi_error_bad_reply;
  circulationCount_ = values.count;
  circulationTimes_ = values.times;
  circulationLong_ = values.longFlags;
  return 0;
}

int SheetCore::UpdateCirculationSchedule(std::uint32_t count, const std::uint32_t times[],
                                         const std::uint32_t longFlags[]) {
  // Nothing is stored here: GetCirculationSchedule goes on giving the last fetched schedule until
  // the next fetch.
  if (DemoMode()) return 0;
  kqbidi_circulation_schedule record = MakeCirculationRecord(count, times, longFlags);
  return Transaction(
      [&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { kqbidi_update_circulation_schedule(p, &record, e); });
}

int SheetCore::FetchHumidifySchedule() {
  // Every day is reset before the exchange, so a failed fetch leaves a full week of days not set
  // and not the former schedule.
  humidifyCount_ = kHumidifyDays;
  humidifyStart_.fill(kTimeNotSet);
  humidifyEnd_.fill(kTimeNotSet);
  if (DemoMode()) {
    // The demo week has days 1 and 3 set from 9:00 to 17:59 (0x113B is 17 * 256 + 59).
    humidifyStart_[1] = humidifyStart_[3] = 0x0900;
    humidifyEnd_[1] = humidifyEnd_[3] = 0x113B;
    return 0;
  }
  OwnedText result;
  int code = Transaction(
      [&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { result.text = kqbidi_fetch_humidify_schedule(p, e); });
  if (code != 0) return code;
  HumidifyValues values;
  if (!ParseHumidifyDocument(result.text, values)) return kqbidi_error_bad_reply;
  humidifyStart_ = values.starts;
  humidifyEnd_ = values.ends;
  return 0;
}

// Like the circulation update, this sends the caller's arrays and leaves the stored week as it is.
int SheetCore::UpdateHumidifySchedule(std::uint32_t count, const std::uint32_t starts[], const std::uint32_t ends[]) {
  if (DemoMode()) return 0;
  kqbidi_humidify_schedule record = MakeHumidifyRecord(count, starts, ends);
  return Transaction(
      [&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { kqbidi_update_humidify_schedule(p, &record, e); });
}

int SheetCore::FetchHumidifyExtension() {
  if (DemoMode()) {
    humidifyExtension_ = 2;
    return 0;
  }
  std::int32_t value = 0;
  int code =
      Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { value = kqbidi_fetch_humidify_extension(p, e); });
  if (code == 0) humidifyExtension_ = Byte(value);
  return code;
}

int SheetCore::UpdateHumidifyExtension(std::int32_t value) {
  // The member keeps the low byte, as after a fetch, while the printer is given the value uncut.
  humidifyExtension_ = Byte(value);
  if (DemoMode()) return 0;
  return Transaction(
      [&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { kqbidi_update_humidify_extension(p, value, e); });
}

int SheetCore::UpdateLocalTime(std::uint32_t secondsSince1970) {
  if (DemoMode()) return 0;
  // The seconds are unsigned, so widening them to 64 bits keeps times after January 2038 positive.
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    kqbidi_update_local_time(p, static_cast<std::int64_t>(secondsSince1970), e);
  });
}

// When the UI thread asks, the fetch runs on the worker, so the callback must not count on being
// called on the UI thread. The context has to stay valid until this returns.
int SheetCore::DownloadLog(kqbidi_log_callback callback, void* context) const {
  if (DemoMode()) return 0;
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { kqbidi_fetch_log(p, callback, context, e); });
}

int SheetCore::LoadVRatingBlock(std::int32_t out[kHeadSlots]) {
  if (DemoMode()) return 0;
  OwnedBlock loaded;
  int code = Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    loaded.block = kqbidi_load_eeprom_block_data(p, kVRatingBlock, e);
  });
  if (code != 0) return code;
  // The six head bytes lie at 432 to 437, hence at least 438 bytes. In demo mode and on failure
  // the caller's array is left untouched, so it should hold usable values beforehand.
  if (!loaded.block || !loaded.block->data || loaded.block->size < 438) return kqbidi_error_bad_reply;
  for (int i = 0; i < kHeadSlots; ++i) out[i] = loaded.block->data[432 + i];
  return 0;
}

int SheetCore::LoadAlignmentBlock(std::int32_t& first, std::int32_t& second) {
  if (DemoMode()) return 0;
  OwnedBlock loaded;
  int code = Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    loaded.block = kqbidi_load_eeprom_block_data(p, kAlignmentBlock, e);
  });
  if (code != 0) return code;
  // The last value read starts at 58 and takes two bytes, hence 60. As above, the outputs change
  // only when a block of sufficient size arrived.
  if (!loaded.block || !loaded.block->data || loaded.block->size < 60) return kqbidi_error_bad_reply;
  const std::uint8_t* d = loaded.block->data;
  bool colour = AlignPairIsColor();
  // Each pair has its own two places in the block: 6 and 54 for white with colour, 10 and 58 for
  // white with special.
  first = ReadBE16Signed(d + (colour ? 6 : 10));
  second = ReadBE16Signed(d + (colour ? 54 : 58));
  return 0;
}

int SheetCore::ResetVRatingAdjustment() {
  // The flag falls before the exchange and in demo mode too, so the pair counts as not done even
  // when the reset fails.
  colorDone_[Slot(colorPair_)] = 0;
  if (DemoMode()) return 0;
  // The protocol's pair number is 0 for colour and 2 for special here.
  std::int32_t pair = ColorPairIsColor() ? 0 : 2;
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) { kqbidi_reset_v_rating_adjustment(p, pair, e); });
}

int SheetCore::UpdateVRatingAdjustment(std::int32_t a, std::int32_t b) {
  if (DemoMode()) return 0;
  std::int32_t pair = ColorPairIsColor() ? 0 : 2;
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    kqbidi_update_v_rating_adjustment(p, pair, Byte(a), Byte(b), e);
  });
}

int SheetCore::ResetFiringAdjustment() {
  firingDone_[Slot(firingHead_)] = 0;
  if (DemoMode()) return 0;
  // The head's place within its pair: head 4 gives 0, head 5 gives 1. Which pair is meant shows in
  // the choice of call below.
  std::int32_t index = firingHead_ % 2;
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    if (FiringHeadIsColor())
      kqbidi_reset_color_firing_adjustment_with_index(p, index, 1, e);
    else if (FiringHeadIsWhite())
      kqbidi_reset_white_firing_adjustment_with_index(p, index, 1, e);
    else
      kqbidi_reset_special_firing_adjustment_with_index(p, index, 1, e);
  });
}

int SheetCore::UpdateFiringAdjustment(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  if (DemoMode()) return 0;
  std::int32_t index = firingHead_ % 2;
  // Values go out doubled and cut to a byte, so -3 becomes -6 and is sent as 250. Doubled values
  // fit a signed byte from -64 to 63. With a to d as 1, 2, 3, 4 the colour heads get 2, 4, 6, 8
  // and the others 8, 6, 2, 4.
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    // The colour heads take the values in the operator's order; the white and special heads
    // take the last two first.
    if (FiringHeadIsColor())
      kqbidi_update_color_firing_adjustment_with_index(p, index, 1, Byte(2 * a), Byte(2 * b), Byte(2 * c), Byte(2 * d),
                                                       e);
    else if (FiringHeadIsWhite())
      kqbidi_update_white_firing_adjustment_with_index(p, index, 1, Byte(2 * d), Byte(2 * c), Byte(2 * a), Byte(2 * b),
                                                       e);
    else
      kqbidi_update_special_firing_adjustment_with_index(p, index, 1, Byte(2 * d), Byte(2 * c), Byte(2 * a),
                                                         Byte(2 * b), e);
  });
}

int SheetCore::ResetWhiteAlignment() {
  // Cleared first, as in the other resets, whatever becomes of the exchange.
  alignDone_[Slot(alignPair_)] = 0;
  if (DemoMode()) return 0;
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    if (AlignPairIsColor())
      kqbidi_reset_white_color_alignment(p, 1, e);
    else
      kqbidi_reset_white_special_alignment(p, 1, e);
  });
}

int SheetCore::UpdateWhiteAlignment(std::int32_t y, std::int32_t x) {
  if (DemoMode()) return 0;
  // The parameters come as y, x but the calls take x first. With y = 1 and x = -2 the bytes sent
  // are 252 and 2, both doubled.
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    if (AlignPairIsColor())
      kqbidi_update_white_color_alignment(p, 1, Byte(2 * x), Byte(2 * y), e);
    else
      kqbidi_update_white_special_alignment(p, 1, Byte(2 * x), Byte(2 * y), e);
  });
}

int SheetCore::ResetHeadsAlignment() {
  sameDone_[Slot(samePair_)] = 0;
  if (DemoMode()) return 0;
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    if (SamePairIsColor())
      kqbidi_reset_color_heads_alignment(p, 1, e);
    else if (SamePairIsWhite())
      kqbidi_reset_white_heads_alignment(p, 1, e);
    else
      kqbidi_reset_special_heads_alignment(p, 1, e);
  });
}

int SheetCore::UpdateHeadsAlignment(std::int32_t value) {
  if (DemoMode()) return 0;
  // Here the value is sent as it is, not doubled as for the firing and white alignment
  // adjustments.
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    if (SamePairIsColor())
      kqbidi_update_color_heads_alignment(p, 1, Byte(value), e);
    else if (SamePairIsWhite())
      kqbidi_update_white_heads_alignment(p, 1, Byte(value), e);
    else
      kqbidi_update_special_heads_alignment(p, 1, Byte(value), e);
  });
}

int SheetCore::ResetCarriageCorrection() {
  if (DemoMode()) return 0;
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    kqbidi_reset_carriage_round_trip_misalignment_correction(p, e);
  });
}

int SheetCore::UpdateCarriageCorrection(std::int32_t forward, std::int32_t reverse) {
  if (DemoMode()) return 0;
  // The call takes the reverse value before the forward one: forward 3 and reverse -1 go out as
  // 255 and 3. Changing the order would swap the two directions.
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    kqbidi_update_carriage_round_trip_misalignment_correction(p, Byte(reverse), Byte(forward), e);
  });
}

int SheetCore::UpdateBeltPitchCorrection(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  if (DemoMode()) return 0;
  // The four values keep their order, and each is cut to its low byte without doubling.
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    kqbidi_update_belt_pitch_print_head_length_correction(p, Byte(a), Byte(b), Byte(c), Byte(d), e);
  });
}

int SheetCore::UpdatePrintHeadSerialNumber(const std::u16string& serial) {
  if (DemoMode()) return 0;
  std::string utf8 = kq::host::WideToUtf8(serial);
  // The replaced head is addressed by pair and by place in the pair: head 3 is pair 1, place 1.
  // The member must therefore name the right head before this call.
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    kqbidi_update_print_head_serial_number_with_index(p, replacedHead_ / 2, replacedHead_ % 2, utf8.c_str(), e);
  });
}

int SheetCore::UpdateVRatingWithIndex(std::int32_t rating) {
  if (DemoMode()) return 0;
  // Uses the same head addressing as the serial number; the rating is passed on without being cut
  // to a byte.
  return Transaction([&](kqbidi_printer_tag* p, kqbidi_error_tag* e) {
    kqbidi_update_v_rating_with_index(p, replacedHead_ / 2, replacedHead_ % 2, rating, e);
  });
}

// Sends the job stored under this resource number and returns the helper's result. It does not go
// through Transaction, so the call runs on the caller's thread without the painting loop.
int SheetCore::PrintCheckPattern(std::uint32_t resourceId) const {
  if (DemoMode()) return 0;
  return hosthelpers::SendJobResource(printerName_.c_str(), MAKEINTRESOURCEW(resourceId));
}

}  // namespace caredesk
