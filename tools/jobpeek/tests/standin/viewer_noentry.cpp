// A library in the viewer's place that lacks its entry point.
extern "C" __attribute__((visibility("default"))) int NotTheViewer() { return 0; }
