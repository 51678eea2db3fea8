// The program entry of a class-library program that defines no main of its own: it runs the
// module's application object, as the class library's own start does on Windows.
#include "platform/afx.h"

int main() { return AfxWinMain(); }
