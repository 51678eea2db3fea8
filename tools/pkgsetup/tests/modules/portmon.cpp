// A stand-in for the file-output port monitor's library: only its version information matters.
extern "C" __attribute__((visibility("default"))) int KqPortMonitorStandIn() { return 1; }
