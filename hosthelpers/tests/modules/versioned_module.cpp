// A module that carries only version information, for the file-version tests.
extern "C" __attribute__((visibility("default"))) int KqVersionedModule() { return 1; }
