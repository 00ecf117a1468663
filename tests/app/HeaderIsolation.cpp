// Built with the window's tests: the window's headers must not bring in the
// database engine's header, so the window depends on the engine only through
// the interfaces of the layers below it.

#include "BackgroundJob.h"
#include "CursorGuards.h"
#include "DemoHooks.h"
#include "Dialogs.h"
#include "FilePreparation.h"
#include "FormTexts.h"
#include "GramshiftApplication.h"
#include "MainWindow.h"
#include "QtControls.h"
#include "QtDialogs.h"

#ifdef SQLITE_VERSION
#error "sqlite3.h reaches the window's headers"
#endif
