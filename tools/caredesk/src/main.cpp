// caredesk's one application object; the class library's start runs its InitInstance.
#include "pages/app.h"

caredesk::CMelvoToolApp theApp;
