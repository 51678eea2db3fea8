// The maintenance tool's shared state and its printer operations: everything the wizard sheet
// keeps across pages and procedures (the chosen printer, the heads and pairs being adjusted, the
// per-head done flags, the network and schedule values read from the printer) and the one method
// per printer action.
//
// Every printer method is one complete transaction: the queue name in UTF-8, kqbidi_open_printer,
// one call of the device protocol, kqbidi_close_printer, and the call's error code (0 success;
// the C interface's codes 1000-1011 and -1; the printer's own non-zero result). No method shows
// a message: the pages show a code with ShowKqBidiError. In demo mode no method touches the
// printer: each returns 0 after its demo effect.
//
// Threads: the UI thread owns the object; DownloadLog alone runs on the log worker and touches
// no member but the printer name, which does not change during the transfer. An exchange of the
// UI thread runs on a thread of its own while the UI thread waits for it, painting its windows
// meanwhile; from half a second on the pointer shows the wait cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "devlink/devlink.h"
#include "platform/win.h"

namespace caredesk {

// HeadIndex: the six print heads. A head pair is named by the index of its A head (0, 2, 4).
enum HeadIndex : std::int32_t {
  kColorHeadA = 0,
  kColorHeadB = 1,
  kWhiteHeadA = 2,
  kWhiteHeadB = 3,
  kSpecialHeadA = 4,
  kSpecialHeadB = 5,
};
constexpr int kHeadSlots = 6;

// Classification bits (model and port kind) of printers.
constexpr std::uint32_t kModelBitPlvm = 0x010;
constexpr std::uint32_t kPortLocal = 0x40000000u;
constexpr std::uint32_t kPortNetwork = 0x20000000u;
constexpr std::uint32_t kDiscoveryMask = 0x60000010u;

// A schedule time word: hour << 8 | minute; this value for a time not set.
constexpr std::uint32_t kTimeNotSet = 0xFFFFFFFFu;
constexpr int kCirculationSlots = 8;
constexpr int kHumidifyDays = 7;

// EEPROM blocks the sheet reads.
constexpr std::int32_t kNetworkBlock = 0x8011;
constexpr std::int32_t kAlignmentBlock = 0x8013;
constexpr std::int32_t kVRatingBlock = 0x8016;

// Network values as the IP-address control holds them: the first octet in the high byte.
constexpr std::uint32_t Ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d;
}
// The device protocol's address record from the three words (first octet first).
kqbidi_ipv4_address MakeIpv4Record(std::uint32_t address, std::uint32_t mask, std::uint32_t gateway);
// The circulation record: count entries (at most 8) of hour/minute from the time words, mode 2
// for a non-zero long flag, else 1; the rest zero.
kqbidi_circulation_schedule MakeCirculationRecord(std::uint32_t count, const std::uint32_t times[],
                                                  const std::uint32_t longFlags[]);
// The humidify record: count entries (at most 7), day i, start and end hour/minute from the
// words (a word 0xFFFFFFFF gives 255, 255); the rest zero.
kqbidi_humidify_schedule MakeHumidifyRecord(std::uint32_t count, const std::uint32_t starts[],
                                            const std::uint32_t ends[]);

class SheetCore {
 public:
  // demoMode: the application's DemoMode flag (1 = demo), read on every operation; the main
  // page may switch it on through SetDemoMode.
  explicit SheetCore(int& demoMode);

  bool DemoMode() const { return demoMode_ != 0; }
  void SetDemoMode() { demoMode_ = 1; }

  // ---- Page flow and the chosen printer ----
  void SetReturnMarker(std::int32_t id) { returnMarker_ = id; }
  std::int32_t GetReturnMarker() const { return returnMarker_; }
  void SetPrinterName(const std::u16string& name) { printerName_ = name; }
  std::u16string GetPrinterName() const { return printerName_; }
  void SetPrinterClass(std::uint32_t bits) { printerClass_ = bits; }
  std::uint32_t GetPrinterClass() const { return printerClass_; }
  bool HasSpecialHeads() const { return (printerClass_ & kModelBitPlvm) != 0; }
  int HeadCount() const { return HasSpecialHeads() ? 6 : 4; }
  // Zeroes the 30 done flags of the five adjustments and nothing else.
  void ClearDoneFlags();

  // ---- Head replacement ----
  void SetReplacedHead(std::int32_t i) { replacedHead_ = i; }
  std::int32_t GetReplacedHead() const { return replacedHead_; }
  std::int32_t GetReplacedHeadVRating() const { return headVRatings_[Slot(replacedHead_)]; }
  // The head-replacement page keeps the six values it read here.
  void SetHeadVRatings(const std::array<std::int32_t, kHeadSlots>& values) { headVRatings_ = values; }
  const std::array<std::int32_t, kHeadSlots>& GetHeadVRatings() const { return headVRatings_; }
  void MarkVRatingDone() { vRatingDone_[Slot(replacedHead_)] = 1; }
  bool IsVRatingDone(std::int32_t head) const { return vRatingDone_[Slot(head)] != 0; }
  bool ReplacedHeadIsColor() const { return static_cast<std::uint32_t>(replacedHead_) < 2; }
  bool ReplacedHeadIsWhite() const { return replacedHead_ == 2 || replacedHead_ == 3; }

  // ---- Colour adjustment ----
  void SetColorPair(std::int32_t i) { colorPair_ = i; }
  std::int32_t GetColorPair() const { return colorPair_; }
  void MarkColorDone() { colorDone_[Slot(colorPair_)] = 1; }
  bool IsColorDone(std::int32_t head) const { return colorDone_[Slot(head)] != 0; }
  bool ColorPairIsColor() const { return static_cast<std::uint32_t>(colorPair_) < 2; }
  bool AllColorDone() const;

  // ---- Firing timing ----
  void SetFiringHead(std::int32_t i) { firingHead_ = i; }
  std::int32_t GetFiringHead() const { return firingHead_; }
  void MarkFiringDone() { firingDone_[Slot(firingHead_)] = 1; }
  bool IsFiringDone(std::int32_t head) const { return firingDone_[Slot(head)] != 0; }
  bool FiringHeadIsA() const { return firingHead_ == 0 || firingHead_ == 2 || firingHead_ == 4; }
  bool FiringHeadIsColor() const { return static_cast<std::uint32_t>(firingHead_) < 2; }
  bool FiringHeadIsWhite() const { return firingHead_ == 2 || firingHead_ == 3; }
  bool AllFiringDone() const;

  // ---- White and colour alignment ----
  void SetAlignBackground(std::int32_t v) { alignBackground_ = v; }
  std::int32_t GetAlignBackground() const { return alignBackground_; }
  void SetAlignPair(std::int32_t i) { alignPair_ = i; }
  std::int32_t GetAlignPair() const { return alignPair_; }
  void MarkAlignDone() { alignDone_[Slot(alignPair_)] = 1; }
  bool IsAlignDone(std::int32_t head) const { return alignDone_[Slot(head)] != 0; }
  bool AlignPairIsColor() const { return static_cast<std::uint32_t>(alignPair_) < 2; }
  bool AllAlignDone() const;

  // ---- Same-colour heads ----
  void SetSamePair(std::int32_t i) { samePair_ = i; }
  std::int32_t GetSamePair() const { return samePair_; }
  void MarkSameDone() { sameDone_[Slot(samePair_)] = 1; }
  bool IsSameDone(std::int32_t head) const { return sameDone_[Slot(head)] != 0; }
  bool SamePairIsColor() const { return static_cast<std::uint32_t>(samePair_) < 2; }
  bool SamePairIsWhite() const { return samePair_ == 2 || samePair_ == 3; }
  bool AllSameDone() const;

  // ---- Log ----
  void SetLogFilePath(const std::u16string& path) { logFilePath_ = path; }
  std::u16string GetLogFilePath() const { return logFilePath_; }
  void SetLogFolder(const std::u16string& folder) { logFolder_ = folder; }
  std::u16string GetLogFolder() const { return logFolder_; }

  // ---- Values read from the printer ----
  void GetHostname(std::u16string& text) const { text = hostName_; }
  void GetIpAddressConfiguration(std::int32_t& value) const { value = ipMethod_; }
  void GetIpv4Address(std::uint32_t& address, std::uint32_t& mask, std::uint32_t& gateway) const;
  // Copies count entries; the arrays hold at least 8.
  void GetCirculationSchedule(std::uint32_t& count, std::uint32_t times[], std::uint32_t longFlags[]) const;
  // Copies count entries; the arrays hold at least 7.
  void GetHumidifySchedule(std::uint32_t& count, std::uint32_t starts[], std::uint32_t ends[]) const;
  void GetHumidifyExtension(std::int32_t& value) const { value = humidifyExtension_; }

  // ---- Printer operations: each returns the transaction's error code (0 in demo mode) ----
  int FetchIdentifiers(std::u16string& digits18Code, std::u16string& serialNumber, std::u16string& macAddress);
  int FetchIpAddressConfiguration();
  int UpdateIpAddressConfiguration(std::int32_t method);
  int LoadNetworkBlock();
  int UpdateIpv4Address(std::uint32_t address, std::uint32_t mask, std::uint32_t gateway);
  int FetchHostname();
  int UpdateHostname(const std::u16string& name);
  int FetchCirculationSchedule();
  int UpdateCirculationSchedule(std::uint32_t count, const std::uint32_t times[], const std::uint32_t longFlags[]);
  int FetchHumidifySchedule();
  int UpdateHumidifySchedule(std::uint32_t count, const std::uint32_t starts[], const std::uint32_t ends[]);
  int FetchHumidifyExtension();
  int UpdateHumidifyExtension(std::int32_t value);
  int UpdateLocalTime(std::uint32_t secondsSince1970);
  // On the log worker thread: the log's pieces go to callback(context, ...) as they arrive.
  int DownloadLog(kqbidi_log_callback callback, void* context) const;
  int LoadVRatingBlock(std::int32_t out[kHeadSlots]);
  int LoadAlignmentBlock(std::int32_t& first, std::int32_t& second);
  int ResetVRatingAdjustment();
  int UpdateVRatingAdjustment(std::int32_t a, std::int32_t b);
  int ResetFiringAdjustment();
  int UpdateFiringAdjustment(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
  int ResetWhiteAlignment();
  int UpdateWhiteAlignment(std::int32_t y, std::int32_t x);
  int ResetHeadsAlignment();
  int UpdateHeadsAlignment(std::int32_t value);
  int ResetCarriageCorrection();
  int UpdateCarriageCorrection(std::int32_t forward, std::int32_t reverse);
  int UpdateBeltPitchCorrection(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
  int UpdatePrintHeadSerialNumber(const std::u16string& serial);
  int UpdateVRatingWithIndex(std::int32_t rating);
  // Sends the embedded job of type "QDP" with this id to the printer unchanged (no open or
  // close of the device protocol): 0 sent, -1 missing, -2 not loadable, -3 empty, or the
  // transport's negative code.
  int PrintCheckPattern(std::uint32_t resourceId) const;

 private:
  // Index into a six-entry array; out-of-range heads use slot 0 rather than read outside.
  static std::size_t Slot(std::int32_t head) {
    return head >= 0 && head < kHeadSlots ? static_cast<std::size_t>(head) : 0;
  }
  template <class Call>
  int Transaction(Call&& call) const;

  int& demoMode_;
  std::int32_t returnMarker_ = -1;
  std::u16string printerName_;
  std::uint32_t printerClass_ = 0x40000010u;
  std::int32_t replacedHead_ = 0;
  std::array<std::int32_t, kHeadSlots> headVRatings_ = {2, 2, 2, 2, 2, 2};
  std::array<std::int32_t, kHeadSlots> vRatingDone_ = {};
  std::int32_t colorPair_ = 0;
  std::array<std::int32_t, kHeadSlots> colorDone_ = {};
  std::int32_t firingHead_ = 0;
  std::array<std::int32_t, kHeadSlots> firingDone_ = {};
  std::int32_t alignBackground_ = 0;
  std::int32_t alignPair_ = 0;
  std::array<std::int32_t, kHeadSlots> alignDone_ = {};
  std::int32_t samePair_ = 0;
  std::array<std::int32_t, kHeadSlots> sameDone_ = {};
  std::u16string logFilePath_;
  std::u16string logFolder_;
  std::uint8_t ipMethod_ = 0;
  std::u16string hostName_ = u"KQV-6";
  std::uint32_t ipv4Address_ = Ipv4(192, 168, 0, 0);
  std::uint32_t subnetMask_ = Ipv4(255, 255, 255, 0);
  std::uint32_t defaultGateway_ = Ipv4(192, 168, 0, 254);
  std::uint32_t circulationCount_ = 0;
  std::array<std::uint32_t, kCirculationSlots> circulationTimes_ = {};
  std::array<std::uint32_t, kCirculationSlots> circulationLong_ = {};
  std::uint32_t humidifyCount_ = 0;
  std::array<std::uint32_t, kHumidifyDays> humidifyStart_ = {};
  std::array<std::uint32_t, kHumidifyDays> humidifyEnd_ = {};
  std::uint8_t humidifyExtension_ = 1;
  // The thread that made the sheet (the UI thread): its exchanges show the wait cursor.
  DWORD uiThread_ = 0;
};

}  // namespace caredesk
