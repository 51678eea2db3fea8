/*
 * Reads a print-data file into job settings and layer planes, and renders one layer to a bitmap. A
 * walk takes the commands in stream order: the start command fixes the channels, later ones change
 * settings or go to the planes, and the end command stops it. The planes are then composed, and
 * the file stays open with a replay point for each layer. Rendering asks for a decoded layer, and
 * one that is no longer resident is rebuilt by a second walk from its replay point. Both kinds of
 * walk run under one process-wide lock.
 */
#include "qdpfile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "blockreader.h"
#include "platform/host.h"
#include "qdpcodes.h"

namespace kq::viewer {

namespace {

// Numbers in the stream are read high byte first; the job time of command 0x2D is the exception.
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
  // Each byte is widened before its shift, since a value of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Loads are taken one at a time in the process, as the viewer has always done them.
std::mutex& LoadLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// tm counts years from 1900 and months from 0, where SYSTEMTIME wants the full year and 1-12:
// tm_year 124 and tm_mon 0 become 2024 and 1. Weekdays start at Sunday as 0 in both.
SYSTEMTIME JobSettings::JobLocalTime() const {
  std::time_t t = static_cast<std::time_t>(jobTime);
  std::tm tm{};
  localtime_r(&t, &tm);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  return st;
}

// The stream walk of one load, or of one layer's decoding again: the top-level bytes, the job
// commands and every sharp command. The first walk notes where each layer begins.
class CQdpFile::Walk {
 public:
  // A null points marks a replay, in which no layer starts are noted. The referenced objects must
  // outlive the walk.
  Walk(JobState& job, RasterPlanes& planes, BlockReader& reader, std::string& detail, std::vector<ReplayPoint>* points)
      : f_(job), planes_(planes), in_(reader), detail_(detail), points_(points) {}

  // Returns 0 at the end command or once the planes report the replay done, otherwise the first
  // error. A file with no bytes is blank; one holding only zero bytes has been read, so it ends as
  // a missing end command.
  int Run() {
    std::uint8_t b;
    bool any = false;
    for (;;) {
      // Taken before the first byte is read, so a replay that seeks here meets the command's
      // leading '#' again.
      commandStart_ = in_.Consumed();
      if (!in_.Get(b)) break;
      any = true;
      int code = 0;
      if (b == 0x00) continue;
      if (b == 0x1B) {
        code = Escape();
      } else if (b == '#') {
        // The channel count and flags come from the start command. A replay passes this check
        // because its job copy was taken after that command.
        if (!f_.startSeen) return Fail(kErrSharpWithoutStart, "sharp command without start command");
        code = Sharp();
      } else {
        char text[32];
        std::snprintf(text, sizeof text, "illegal command %02X", b);
        return Fail(kErrIllegalCommand, text);
      }
      if (code != 0) return code;
      if (f_.endSeen || planes_.ReplayDone()) return 0;  // the rest of the file is not read
    }
    if (!any) return kErrBlank;
    return Fail(kErrNoEnd, "nothing job end command");
  }

 private:
  // Stores the detail text and hands the code back, so that a caller can fail in one return
  // statement.
  int Fail(int code, const char* text) {
    detail_ = text;
    return code;
  }

  // Run has already consumed the ESC, so four bytes remain to tell a start (40) from an end (24).
  int Escape() {
    std::uint8_t b[4];
    if (in_.Read(b, 4) < 4) return Fail(kErrEscapeIncomplete, "incomplete escape command");
    if (b[0] != 0x7C || b[1] != 0x31 || b[2] != 0x30) return Fail(kErrEscapeIllegal, "illegal escape command");
    if (b[3] == 0x40) return Start();
    if (b[3] == 0x24) return End();
    return Fail(kErrJobCommandIllegal, "illegal job command");
  }

  int Start() {
    // cmd[0..4] were ESC 7C 31 30 40; cmd[5..15] are read here, the last 16 bytes ignored.
    std::uint8_t cmd[16] = {};
    // Reading to cmd + 5 keeps each index equal to the byte's position in the command, counted
    // from the ESC.
    if (in_.Read(cmd + 5, 11) < 11) return Fail(kErrStartIncomplete, "incomplete start command");
    if (cmd[5] != 0x0C) return Fail(kErrStartIllegal, "illegal start command");
    if (cmd[6] != 'P') return Fail(kErrStartUndefined, "undefine start command");
    if (f_.startSeen) return Fail(kErrStartDouble, "double start command");
    // A file that ends within these bytes is not reported here; the next read in Run finds nothing
    // and gives the missing end command error.
    in_.Skip(16);
    f_.startSeen = true;
    f_.flags = cmd[12];
    // The low four flag bits select white kind 2 and bits 5 and 6 six channels: flags 0x21 give
    // kind 2 with 6 channels, 0x10 gives kind 1 with 4.
    f_.whiteKind = (f_.flags & 0x0F) != 0 ? 2 : 1;
    f_.channels = (f_.flags & 0x60) != 0 ? 6 : 4;
    if (!planes_.Reset(f_.channels, cmd[13] + 2, cmd[14] + 2)) return Fail(kErrAllocList, "alloc DIB list memory");
    return 0;
  }

  // The 11 remaining bytes must be present, but their values are not looked at.
  int End() {
    std::uint8_t rest[11];
    if (in_.Read(rest, 11) < 11) return Fail(kErrEndIncomplete, "incomplete end command");
    if (!f_.startSeen) return Fail(kErrEndWithoutStart, "end command without start command");
    f_.endSeen = true;
    return 0;
  }

  // A record of one fixed length: any other length is illegal, a short payload incomplete.
  int Fixed(std::uint32_t length, std::uint32_t want, std::uint8_t* out, int illegal, const char* illegalText,
            int incomplete, const char* incompleteText) {
    // The length is compared before anything is read, so the caller's buffer needs to hold only
    // the wanted size.
    if (length != want) return Fail(illegal, illegalText);
    if (in_.Read(out, want) < want) return Fail(incomplete, incompleteText);
    return 0;
  }

  // A text field: the first 128 bytes are kept, the rest read and dropped.
  int Text(std::uint32_t length, std::array<char, kTextField + 1>& field, int incomplete, const char* text) {
    // The field is one byte longer than the text kept, so clearing it first leaves a terminator
    // even after a full 128 bytes. A length of 200 keeps 128 and skips 72.
    field.fill(0);
    const std::size_t keep = std::min<std::uint32_t>(length, kTextField);
    if (in_.Read(reinterpret_cast<std::uint8_t*>(field.data()), keep) < keep) return Fail(incomplete, text);
    if (in_.Skip(length - keep) < length - keep) return Fail(incomplete, text);
    return 0;
  }

  int Skip(std::uint64_t length) {
    if (in_.Skip(length) < length) return Fail(kErrUndefinedIncomplete, "incomplete undefine command");
    return 0;
  }

  // Reads one command's header, then its payload by opcode. Each branch has to consume exactly the
  // payload it was given, because Run takes the next byte as the start of a new command.
  int Sharp() {
    // The second '#', the opcode and the length: 32 bits, except the block checksum's 16.
    std::uint8_t h[3];
    std::uint8_t len[4];
    if (in_.Read(h, 3) < 3) return Fail(kErrSharpIncomplete, "incomplete sharp command");
    const int opcode = Be16(h + 1);
    const std::size_t lengthBytes = opcode == 0x31 ? 2 : 4;
    if (in_.Read(len, lengthBytes) < lengthBytes) return Fail(kErrSharpIncomplete, "incomplete sharp command");
    // Checked only after the length has been read, so a file cut off inside the header reports an
    // incomplete command rather than an illegal one.
    if (h[0] != '#') return Fail(kErrSharpIllegal, "illegal sharp command");
    // Dealt with before the 32-bit length is formed, because only two bytes of len are filled for
    // this opcode.
    if (opcode == 0x31) return Skip(Be16(len));
    const std::uint32_t length = Be32(len);
    JobSettings& s = f_.settings;
    // Sized for the longest record read into it, the 136-byte dot count.
    std::uint8_t p[136];
    int code = 0;
    switch (opcode) {
      case 0x04:
        // Fixed returns 0 for a good record, so any non-zero value assigned in these conditions is
        // the error to pass on.
        if ((code = Fixed(length, 32, p, kErrPlatenIllegal, "illegal platen command", kErrPlatenIncomplete,
                          "incomplete platen command")))
          return code;
        if (p[0] != 1) return Fail(kErrPlatenUndefined, "undefine platen command");
        // The planes and the preview are made at the platen's size: a platen larger than the
        // printer takes is no job of it, and is refused before any plane is made for it.
        if (Be16(p + 2) / 600 > kLargestPlatenInches || Be16(p + 4) / 600 > kLargestPlatenInches)
          return Fail(kErrPlatenIllegal, "illegal platen command");
        s.platenSeen = true;
        // Whole inches at 600 units each, with the remainder dropped: 8400 and 8999 both give 14.
        s.platenWidth = Be16(p + 2) / 600;
        s.platenHeight = Be16(p + 4) / 600;
        // The offsets are signed, so the cast comes before the division: 0xFDA8 is -600 and gives
        // -1, where the unsigned value would give 108.
        s.platenOffsetX = static_cast<std::int16_t>(Be16(p + 6)) / 600;
        s.platenOffsetY = static_cast<std::int16_t>(Be16(p + 8)) / 600;
        return 0;
      case 0x05:
        if ((code = Fixed(length, 8, p, kErrPrintCountIllegal, "illegal print count command", kErrPrintCountIncomplete,
                          "incomplete print count command")))
          return code;
        s.printCount = Be16(p);
        return 0;
      case 0x06: return Text(length, s.jobComment, kErrCommentIncomplete, "incomplete job comment");
      case 0x08:
        if ((code = Fixed(length, 8, p, kErrHeadMoveIllegal, "illegal head move mode command", kErrHeadMoveIncomplete,
                          "incomplete head move mode command")))
          return code;
        if (p[0] > 1) return Fail(kErrHeadMoveUndefined, "undefine head move mode command");
        s.headMoveMode = p[0];
        planes_.SetHeadMoveMode(p[0]);
        return 0;
      case 0x0B:
        if ((code = Fixed(length, 8, p, kErrCompressIllegal, "illegal compress command", kErrCompressIncomplete,
                          "incomplete compress command")))
          return code;
        // Other values are refused here, before the planes see them.
        if (p[0] != 0 && p[0] != 1 && p[0] != 2 && p[0] != 16 && p[0] != 17)
          return Fail(kErrCompressUndefined, "undefined compress command");
        planes_.SetCompression(p[0]);
        return 0;
      case 0x22: return Text(length, s.jobName, kErrJobNameIncomplete, "incomplete job name");
      case 0x2B:
        if ((code = Fixed(length, 8, p, kErrWithRollIllegal, "illegal with roll command", kErrWithRollIncomplete,
                          "incomplete with roll command")))
          return code;
        // Both bytes set give 2, otherwise the first byte stands: 1,1 gives 2, 1,0 gives 1 and 0,1
        // gives 0.
        s.withRoll = (p[0] != 0 && p[1] != 0) ? 2 : p[0];
        // Kind 2 becomes 3 and stays so, even if a later command switches the roll off. Kind 1 is
        // not affected.
        if (s.withRoll != 0 && f_.whiteKind == 2) f_.whiteKind = 3;
        return 0;
      case 0x2C:
        if ((code = Fixed(length, 32, p, kErrSettingsIllegal, "illegal driver settings2 command",
                          kErrSettingsIncomplete, "incomplete driver settings2 command")))
          return code;
        // Only these bytes are taken over, each at its own index; the rest keep their earlier
        // values.
        for (int i : {6, 7, 8, 14, 15, 16, 21}) s.settings2[static_cast<std::size_t>(i)] = p[i];
        if (s.settings2[21] == 254) s.settings2[21] = 0;
        return 0;
      case 0x2D:
        if ((code = Fixed(length, 32, p, kErrSettingsIllegal, "illegal driver settings command", kErrSettingsIncomplete,
                          "incomplete driver settings command")))
          return code;
        // Low byte first, unlike Be32: 78 56 34 12 gives 0x12345678.
        s.jobTime = std::uint32_t{p[2]} | (std::uint32_t{p[3]} << 8) | (std::uint32_t{p[4]} << 16) |
                    (std::uint32_t{p[5]} << 24);
        // The bytes keep their record positions, so settings[15] is byte 15 of this command. Bytes
        // 0 and 1 are left out.
        std::copy(p + 2, p + 32, s.settings.begin() + 2);
        // Overrides the copy just made, keeping the low three bits only.
        s.settings[30] = p[30] & 0x07;
        return 0;
      case 0x33:
        // The record must have the right length and be complete, but its contents are not kept.
        return Fixed(length, 32, p, kErrOtherSettingsIllegal, "illegal driver settings command",
                     kErrOtherSettingsIncomplete, "incomplete driver settings command");
      case 0x34: return PlatenName(length);
      case 0x50:
        if ((code = Fixed(length, 16, p, kErrGraphicsStartIllegal, "illegal graphics start command",
                          kErrGraphicsStartIncomplete, "incomplete graphics start command")))
          return code;
        return GraphicsStart(p);
      case 0x51:
        if ((code = Fixed(length, 16, p, kErrGraphicsEndIllegal, "illegal graphics end command",
                          kErrGraphicsEndIncomplete, "incomplete graphics end command")))
          return code;
        // The context is built anew for each call, so the planes work with the settings read up to
        // this command.
        planes_.GraphicsEnd(f_.Context());
        return 0;
      case 0x52: return 0;  // accepted; it carries no payload that is read
      case 0x53: return DotCount(length, p);
      case 0x56:
        if ((code =
                 Fixed(length, 8, p, kErrLfIllegal, "illegal LF command", kErrLfIncomplete, "incomplete LF command")))
          return code;
        planes_.SetRow(Be16(p));
        return 0;
      case 0x90:
        if ((code = Fixed(length, 8, p, kErrFastModeIllegal, "illegal FastMode command", kErrFastModeIncomplete,
                          "incomplete FastMode command")))
          return code;
        s.fastMode = p[0];
        return 0;
      case 0xA6:
        if ((code = Fixed(length, 40, p, kErrDotCountIllegal, "illegal dot count command", kErrDotCountIncomplete,
                          "incomplete dot count command")))
          return code;
        f_.inks.secondDotCount = Be32(p + 36);
        return 0;
      case 0xB5:
        if ((code = Fixed(length, 8, p, kErrPlatenHeightIllegal, "illegal platen height command",
                          kErrPlatenHeightIncomplete, "incomplete platen height command")))
          return code;
        s.platenHeightValue = p[0];
        // Marks that the command was present, whatever its value, 0 included.
        s.platenHeightSet = true;
        return 0;
      default: break;
    }
    if ((opcode >= 0x57 && opcode <= 0x64) || (opcode >= 0xAB && opcode <= 0xAE))
      return planes_.RasterRow(opcode, length, in_, f_.Context(), detail_);
    // An opcode not handled above is passed over by its length, so it does not stop the load.
    return Skip(length);
  }

  // A graphics start; one that opens a new layer slot notes where that layer's decoding begins:
  // this command, with the job and the planes' cursor as they were before it.
  int GraphicsStart(const std::uint8_t* p) {
    // Copied first because the planes' graphics start may move the cursor, and a replay has to run
    // this same command from the earlier state.
    const PlaneCursor before = planes_.Cursor();
    const int code = planes_.GraphicsStart(p, f_.Context(), detail_);
    const int started = planes_.TakeStartedLayer();
    if (started >= 0 && points_ != nullptr) {
      // The list is indexed by layer number. Layers must open in rising order, since resizing for
      // a lower number would cut off the points after it.
      points_->resize(static_cast<std::size_t>(started) + 1);
      (*points_)[static_cast<std::size_t>(started)] = ReplayPoint{commandStart_, f_, before};
    }
    return code;
  }

  // Read byte by byte because 0xFF counts as an incomplete name at any position, also beyond the
  // 128 bytes that are kept.
  int PlatenName(std::uint32_t length) {
    std::array<char, kTextField + 1>& field = f_.settings.platenName;
    field.fill(0);
    for (std::uint32_t i = 0; i < length; ++i) {
      std::uint8_t b;
      if (!in_.Get(b) || b == 0xFF) return Fail(kErrPlatenNameIncomplete, "incomplete platen name");
      if (i < kTextField) field[i] = static_cast<char>(b);
    }
    return 0;
  }

  // Takes three record forms: 64 bytes hold eight entries with one count each, 128 bytes eight
  // entries with three counts, and 136 bytes end in two finished totals that are used as they are.
  // The shorter forms are weighted by the planes' current job values, so the command's place in
  // the stream matters.
  int DotCount(std::uint32_t length, std::uint8_t* p) {
    if (length != 64 && length != 128 && length != 136) return Fail(kErrDotCountIllegal, "illegal dot count command");
    if (in_.Read(p, length) < length) return Fail(kErrDotCountIncomplete, "incomplete dot count command");
    InkEstimates& ink = f_.inks;
    if (length == 136) {
      ink.whiteInk = Be32(p + 128);
      ink.colourInk = Be32(p + 132);
      return 0;
    }
    const LayerJobValues& v = planes_.JobValues();
    const bool r1200 = v.yResolution == 1200;
    bool bad = false;
    if (length == 64) {
      double w = 0, c = 0;
      std::int64_t we = 0, ce = 0;
      for (int i = 0; i < 8; ++i) {
        const std::uint8_t* e = p + 8 * static_cast<std::ptrdiff_t>(i);
        const std::uint32_t count = Be32(e + 4);
        if (e[0] > 7 || e[1] > 1) {
          // A bad entry only sets the flag; the failure follows after the loop, before any
          // estimate is changed.
          bad = true;
          continue;
        }
        // Entries 0-3 are white and 4-7 colour. With e[1] at 0 the number is a drop count to be
        // weighted; with 1 it is added to the amount directly.
        const bool white = e[0] < 4;
        if (e[1] == 0)
          (white ? w : c) += static_cast<float>(count);
        else
          (white ? we : ce) += count;
      }
      if (bad) return Fail(kErrDotCountMode, "undefine dot count mode command");
      const double kw = r1200 ? 2e-5 : 3.8e-5;
      const double kc = r1200 ? 1.6e-5 : 3.8e-5;
      // The fixed 200 is added only when there are drops. At 1200, 50,000,000 white drops give
      // 1000 + 200 = 1200, and with no direct amounts the estimate is (1200 + 5) / 10 = 120.
      const std::int64_t wd = w != 0 ? static_cast<std::int64_t>(std::floor(w * kw + 200)) : 0;
      // The 5 that rounds the division by 10 is already included here, also when there are no
      // drops; the white sum adds it below.
      const std::int64_t cd = c != 0 ? static_cast<std::int64_t>(std::floor(c * kc + 60)) + 5 : 5;
      ink.whiteInk = (wd + we + 5) / 10;
      ink.colourInk = (cd + ce) / 10;
      return 0;
    }
    // Eight entries of small, medium and large drop counts.
    double ws = 0, wm = 0, wl = 0, cs = 0, cm = 0, cl = 0;
    for (int i = 0; i < 8; ++i) {
      const std::uint8_t* e = p + 16 * static_cast<std::ptrdiff_t>(i);
      if (e[0] > 7) {
        bad = true;
        continue;
      }
      // The counts pass through float, so above 16,777,216 their lowest bits are rounded.
      const double s = static_cast<float>(Be32(e + 4)), m = static_cast<float>(Be32(e + 8)),
                   l = static_cast<float>(Be32(e + 12));
      if (e[0] < 4) {
        ws += s, wm += m, wl += l;
      } else {
        cs += s, cm += m, cl += l;
      }
    }
    if (bad) return Fail(kErrDotCountMode, "undefine dot count mode command");
    const JobSettings& st = f_.settings;
    double scale = 1.0;
    // Only the white counts are scaled. With a density index above 0 the white amount is taken
    // against 400, so an amount of 200 halves them.
    if (WhiteTypeScales(v.whiteType)) scale *= WhiteVolumeFactor(st.settings[15]);
    if (v.densityIndex > 0) scale = scale * st.WhiteAmount() / 400.0;
    ws *= scale, wm *= scale, wl *= scale;
    // The f weights are for white and the g weights for colour, each for small, medium and large
    // counts. The two sets differ only at 1200.
    const double fs = r1200 ? 2e-5 : 3.8e-5, fm = r1200 ? 1e-5 : 2e-5, fl = r1200 ? 4e-6 : 9.92e-6;
    const double gs = r1200 ? 1.6e-5 : 3.8e-5, gm = r1200 ? 8e-6 : 2e-5, gl = r1200 ? 3.2e-6 : 9.92e-6;
    // A plane that is not 2-bit uses the small count alone. When no count applies the value stays
    // 0, without the fixed 200 or 60.
    double white = 0, colour = 0;
    if (v.white2Bit && (ws != 0 || wm != 0 || wl != 0))
      white = std::floor(wm * fm + ws * fs + wl * fl + 200);
    else if (!v.white2Bit && ws != 0)
      white = std::floor(ws * fs + 200);
    if (v.colour2Bit && (cs != 0 || cm != 0 || cl != 0))
      colour = std::floor(cm * gm + cs * gs + cl * gl + 60);
    else if (!v.colour2Bit && cs != 0)
      colour = std::floor(cs * gs + 60);
    // Rounds to the nearest ten before dividing: 1204 gives 120, 1205 gives 121.
    ink.whiteInk = (static_cast<std::int64_t>(white) + 5) / 10;
    ink.colourInk = (static_cast<std::int64_t>(colour) + 5) / 10;
    return 0;
  }

  JobState& f_;
  RasterPlanes& planes_;
  BlockReader& in_;
  std::string& detail_;
  std::vector<ReplayPoint>* points_;
  std::uint64_t commandStart_ = 0;  // offset of the command being read
};

// A null path leaves path_ empty, which Load reports as kErrNoPath.
CQdpFile::CQdpFile(const WCHAR* path) {
  if (path != nullptr) path_ = path;
}

CQdpFile::~CQdpFile() = default;

// Clears everything tied to the previous file. The white plane index is carried over because Load
// sets it just before calling this, and settings2[6] is 1 until a 0x2C command replaces it.
void CQdpFile::ResetJob() {
  const int whitePlaneIndex = job_.whitePlaneIndex;
  job_ = JobState{};
  job_.whitePlaneIndex = whitePlaneIndex;
  job_.settings.settings2[6] = 1;
  replay_.clear();
  file_.reset();
  fileSize_ = 0;
  (void)planes_.Reset(4, 0, 0);
}

// The settings pointers lead into this job state's own arrays, so a context is valid only while
// that state exists. In a replay that is a local copy.
JobContext CQdpFile::JobState::Context() const {
  JobContext c;
  c.platenWidthInches = settings.platenWidth;
  c.platenHeightInches = settings.platenHeight;
  c.flags = flags;
  c.whiteKind = whiteKind;
  c.withRoll = settings.withRoll;
  c.whitePlaneIndex = whitePlaneIndex;
  c.settings = settings.settings.data();
  c.settings2 = settings.settings2.data();
  return c;
}

// The path is checked and the file opened before the reset, so a failure there leaves the earlier
// job and its layers in place.
int CQdpFile::Load(WCHAR message[kMessageChars], int whitePlaneIndex, std::uint32_t* backgroundColour,
                   bool useJobBackground) {
  std::lock_guard<std::mutex> lock(LoadLock());
  detail_.clear();
  // Every return below goes through this, so a given message buffer is terminated even when there
  // is no detail text. Longer text is cut to leave room for the terminator.
  auto finish = [&](int code) {
    if (message != nullptr) {
      std::u16string wide = kq::host::Utf8ToWide(detail_);
      std::size_t n = std::min(wide.size(), kMessageChars - 1);
      std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(n), message);
      message[n] = 0;
    }
    return code;
  };
  if (path_.empty()) return finish(kErrNoPath);
  job_.whitePlaneIndex = whitePlaneIndex;
  // A path that does not fit the path field is refused rather than cut to another file's name.
  if (path_.size() >= MAX_PATH) return finish(kErrOpen);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(kq::host::MapPath(std::u16string_view(path_)).c_str(), "rb"));
  if (file == nullptr) return finish(kErrOpen);
  ResetJob();
  int code;
  {
    BlockReader reader(file.get());
    Walk walk(job_, planes_, reader, detail_, &replay_);
    code = walk.Run();
  }
  if (code == 0) code = planes_.Compose(job_.Context(), detail_);
  if (code == 0) {
    // Kept open for the layers that are decoded again.
    if (std::fseek(file.get(), 0, SEEK_END) == 0) fileSize_ = static_cast<std::uint64_t>(std::ftell(file.get()));
    file_ = std::move(file);
  }
  // Written only after a successful load: white for jobs of other white kinds, the job's colour
  // when it is wanted and settings[16] is non-zero. Otherwise the caller's value stays.
  if (code == 0 && backgroundColour != nullptr) {
    if (job_.whiteKind != 2 && job_.whiteKind != 3)
      *backgroundColour = 0xFFFFFF;
    else if (useJobBackground && job_.settings.settings[16] != 0)
      *backgroundColour = job_.settings.JobColour();
  }
  return finish(code);
}

// Compares the size only. It needs an open file and leaves the position at the end, so the caller
// has to seek before reading.
bool CQdpFile::SameFileAsLoaded() const {
  if (std::fseek(file_.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file_.get());
  return size >= 0 && static_cast<std::uint64_t>(size) == fileSize_;
}

// Returns the layer if it is resident, otherwise decodes it again from its graphics start, with
// the job and cursor as they were then, so settings sent later in the stream do not affect it.
// Null means a bad index, no open file, a changed size or a failed replay.
const Layer* CQdpFile::DecodedLayer(int layer) {
  const auto& layers = planes_.Layers();
  if (layer < 0 || layer >= static_cast<int>(layers.size())) return nullptr;
  if (layers[static_cast<std::size_t>(layer)].Resident()) {
    planes_.Touch(layer);
    return &layers[static_cast<std::size_t>(layer)];
  }
  if (!file_ || layer >= static_cast<int>(replay_.size())) return nullptr;
  std::lock_guard<std::mutex> lock(LoadLock());
  if (!SameFileAsLoaded()) return nullptr;
  const ReplayPoint& at = replay_[static_cast<std::size_t>(layer)];
  if (std::fseek(file_.get(), static_cast<long>(at.offset), SEEK_SET) != 0) return nullptr;
  // The replay works on copies: the job's settings and the detail text stay as the load left them.
  JobState job = at.job;
  std::string detail;
  planes_.BeginReplay(layer, at.cursor);
  int code;
  {
    BlockReader reader(file_.get(), at.offset);
    // No points are passed: noting layer starts would resize replay_, which the reference at
    // points into.
    Walk walk(job, planes_, reader, detail, nullptr);
    code = walk.Run();
  }
  // Called after a failed walk as well, with false, so that the replay begun above is closed
  // either way.
  if (!planes_.EndReplay(code == 0)) return nullptr;
  return &layers[static_cast<std::size_t>(layer)];
}

// Three errors have a category of their own; every other negative code shares 1.
int CQdpFile::ErrorCategory(int code) {
  if (code >= 0) return 0;
  switch (code) {
    case kErrNoPath: return 2;
    case kErrOpen: return 3;
    case kErrBlank: return 5;
    default: return 1;
  }
}

std::uint16_t CQdpFile::LayerKind(int index) const {
  const auto& entries = planes_.Entries();
  if (index < 0 || index >= static_cast<int>(entries.size())) return 0;
  return entries[static_cast<std::size_t>(index)].kind;
}

// The index counts entries, and the entry names the layer to decode. Returns false for a bad
// index, a layer that cannot be had or one without colour planes.
bool CQdpFile::Render(int index, const ViewOptions& view, std::uint32_t backgroundColour, PreviewBitmap& out) {
  const auto& entries = planes_.Entries();
  if (index < 0 || index >= static_cast<int>(entries.size())) return false;
  const LayerEntry& entry = entries[static_cast<std::size_t>(index)];
  const Layer* decoded = DecodedLayer(entry.layer);
  if (decoded == nullptr || !decoded->colour) return false;
  const Layer& layer = *decoded;

  RenderSource src;
  src.width = layer.width;
  src.height = layer.height;
  src.stride = layer.stride;
  src.channels = layer.channels;
  src.colour = layer.colour.get();
  // Bits 4 to 11 of the kind: 0x0031 gives set 3.
  src.specialSet = (entry.kind >> 4) & 0xFF;
  const bool high = layer.resolutionMode != 0;
  // Red sits in the lowest byte, as in a COLORREF, so 0x0000FF is pure red.
  Rgb background{static_cast<std::uint8_t>(backgroundColour & 0xFF),
                 static_cast<std::uint8_t>((backgroundColour >> 8) & 0xFF),
                 static_cast<std::uint8_t>((backgroundColour >> 16) & 0xFF)};
  // Without white kind 2 or 3 the background passed in is ignored and plain white used.
  if (job_.whiteKind != 2 && job_.whiteKind != 3) {
    background = Rgb{255, 255, 255};
    src.kernel = high ? Kernel::NoWhiteHigh : Kernel::NoWhiteStandard;
  } else {
    const Layer* composite = planes_.Composite();
    // The layer's own white plane comes first, then the composite's. Null is allowed and leads to
    // a NoWhite kernel below.
    src.white = layer.white ? layer.white.get() : (composite && composite->white ? composite->white.get() : nullptr);
    // A non-zero settings[11] selects the Plain kernels even though white is present. Bit 0 of
    // settings[12] matters only for the white-aware ones.
    if (src.white != nullptr && job_.settings.settings[11] == 0) {
      const bool damped = (job_.settings.settings[12] & 1) != 0;
      src.kernel = high ? (damped ? Kernel::WhiteAwareDampedHigh : Kernel::WhiteAwareHigh)
                        : (damped ? Kernel::WhiteAwareDampedStandard : Kernel::WhiteAwareStandard);
    } else if (src.white != nullptr) {
      src.kernel = high ? Kernel::PlainHigh : Kernel::PlainStandard;
    } else {
      src.kernel = high ? Kernel::NoWhiteHigh : Kernel::NoWhiteStandard;
    }
  }
  ViewOptions v = view;
  // Clears C, M, Y and K, so the full mask 0x7F becomes 0x70. A four-channel layer ignores the
  // option, since it has no special inks to show instead.
  if (view.specialOnly && layer.channels > 4) v.inkMask &= ~0x0Fu;
  return RenderPreview(src, v, background, out);
}

}  // namespace kq::viewer
