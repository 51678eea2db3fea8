// A small module with resources, loaded by the loader tests.
#include "platform/loader.h"

extern "C" __attribute__((visibility("default"))) int KqSampleAnswer() { return 42; }

// The module as it finds itself from an address inside it.
extern "C" __attribute__((visibility("default"))) HMODULE KqSampleSelf() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&KqSampleAnswer), &self);
  return self;
}
