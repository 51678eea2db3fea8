// alphamaker: one dialog on which image files are dropped; it ends when the dialog closes.
#include "app.h"

int main() { return alphamaker::RunApplication(); }
