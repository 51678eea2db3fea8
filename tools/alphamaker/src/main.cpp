// alphamaker: one dialog on which image files are dropped; it ends when the dialog closes.
#include "app.h"

alphamaker::CImgConvApp theApp;

int main() { return AfxWinMain(); }
