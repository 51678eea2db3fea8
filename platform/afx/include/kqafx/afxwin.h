// The class library under the name MFC code includes it by; the declarations are in
// platform/afx.h.
#pragma once

#include "platform/afx.h"
