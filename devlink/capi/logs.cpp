// The streamed-log exports: the operation log and the three parts logs. The caller's callback
// and context become one function object that runs on the caller's thread during the call.
#include "command/logs.h"
#include "capi/query_common.h"
#include "command/query.h"

namespace {

using KqBidi::capi::GuardedCall;
using KqBidi::capi::NullPrinterArgument;
using KqBidi::capi::Report;

// The function object copies the callback pointer and the context, so it holds no reference to the
// export's parameters. It also swaps the argument order: the library hands over data and size,
// while the C callback expects its context first. The callback's return value goes back to the
// library unchanged.
KqBidi::LogDataCallback Bind(kqbidi_log_callback callback, void* context) {
  return [callback, context](const std::uint8_t* data, std::uint64_t size) { return callback(context, data, size); };
}

// The printer and callback tests every log export makes before anything is sent.
bool MissingArgument(kqbidi_printer_tag* printer, kqbidi_log_callback callback, kqbidi_error_tag* error) {
  // The handle is tested first, so when both arguments are null the record names "printer" and not
  // "callback".
  if (NullPrinterArgument(printer, error)) return true;
  if (callback != nullptr) return false;
  Report(error, KqBidi::kErrorInvalidArgument, "callback");
  return true;
}

// Chooses the command object and method for a parts log: the first two go through Bidi, the last
// through NetworkControl.
enum class PartsLogRoad { kMain, kCommon, kControl };

// Shared body of the three parts log exports, which differ only in the road they pass. The
// streamed data goes to the callback during the call; the returned text is a separate result, null
// after a failure.
const char* FetchPartsLogText(PartsLogRoad road, kqbidi_printer_tag* printer, std::int64_t time, std::uint32_t selector,
                              kqbidi_log_callback callback, void* context, kqbidi_error_tag* error) {
  // Must come before the guarded work, which dereferences the handle and its cell without testing
  // them again.
  if (MissingArgument(printer, callback, error)) return nullptr;
  return GuardedCall(error, static_cast<const char*>(nullptr), [&]() -> const char* {
    // Converted inside the guard, so an exception from the conversion would also end in the error
    // record.
    const std::int64_t since = KqBidi::PartsLogTicks(time);
    const KqBidi::LogDataCallback bound = Bind(callback, context);
    std::string text;
    switch (road) {
      case PartsLogRoad::kMain: text = KqBidi::Bidi(*printer->printer).FetchPartsLog(since, selector, bound); break;
      case PartsLogRoad::kCommon:
        text = KqBidi::Bidi(*printer->printer).FetchCommonPartsLog(since, selector, bound);
        break;
      case PartsLogRoad::kControl:
        text = KqBidi::NetworkControl(*printer->printer).FetchPartsLog(since, selector, bound);
        break;
    }
    // The local string dies with the lambda, so the caller gets its own copy, to be released with
    // kqbidi_free_string.
    return KqBidi::capi::CopyText(text);
  });
}

}  // namespace

extern "C" {

// Has no return value, so the error record is the caller's only sign of a failure.
DEVLINK_API void kqbidi_fetch_log(kqbidi_printer_tag* printer, kqbidi_log_callback callback, void* context,
                                  kqbidi_error_tag* error) {
  if (MissingArgument(printer, callback, error)) return;
  KqBidi::capi::GuardedVoid(error, [&] { KqBidi::Bidi(*printer->printer).FetchLog(Bind(callback, context)); });
}

DEVLINK_API const char* kqbidi_fetch_parts_log(kqbidi_printer_tag* printer, int64_t time, uint32_t selector,
                                               kqbidi_log_callback callback, void* context, kqbidi_error_tag* error) {
  return FetchPartsLogText(PartsLogRoad::kMain, printer, time, selector, callback, context, error);
}

DEVLINK_API const char* kqbidi_fetch_parts_log_common(kqbidi_printer_tag* printer, int64_t time, uint32_t selector,
                                                      kqbidi_log_callback callback, void* context,
                                                      kqbidi_error_tag* error) {
  return FetchPartsLogText(PartsLogRoad::kCommon, printer, time, selector, callback, context, error);
}

DEVLINK_API const char* kqbidictrl_fetch_parts_log(kqbidi_printer_tag* printer, int64_t time, uint32_t selector,
                                                   kqbidi_log_callback callback, void* context,
                                                   kqbidi_error_tag* error) {
  return FetchPartsLogText(PartsLogRoad::kControl, printer, time, selector, callback, context, error);
}

}  // extern "C"
