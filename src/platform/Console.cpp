/*
 * Switches the Windows console to UTF-8 output and escape sequences for the life of a scope
 * object, and passes the console's stop events to one callback. The callback sits in a file-wide
 * pointer because the system's handler signature has no room for user data. On other systems both
 * parts are empty.
 */
#include "Console.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace gs::platform {

#if defined(_WIN32)

namespace {

void (*g_onStop)() = nullptr;

// False when the handle is not a console, such as output redirected to a file; the destructor then
// leaves that stream's mode alone.
bool EnableVirtualTerminal(DWORD handleId, unsigned long& previous) {
    const HANDLE handle = GetStdHandle(handleId);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
    previous = mode;
    return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// Runs on a thread the system creates for the event, so `onStop` runs beside the main thread, not
// on it.
BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_BREAK_EVENT:
            if (g_onStop) g_onStop();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (g_onStop) g_onStop();
            // The system ends the process as soon as this returns; waiting gives
            // the main thread its grace period to roll back and exit on its own.
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;  // Ctrl-C: the C runtime raises SIGINT
    }
}

}  // namespace

ConsoleOutputScope::ConsoleOutputScope() {
    m_previousCodePage = GetConsoleOutputCP();
    if (m_previousCodePage != 0) SetConsoleOutputCP(CP_UTF8);
    m_outModeSet = EnableVirtualTerminal(STD_OUTPUT_HANDLE, m_previousOutMode);
    m_errModeSet = EnableVirtualTerminal(STD_ERROR_HANDLE, m_previousErrMode);
}

ConsoleOutputScope::~ConsoleOutputScope() {
    if (m_errModeSet) SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), m_previousErrMode);
    if (m_outModeSet) SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), m_previousOutMode);
    if (m_previousCodePage != 0) SetConsoleOutputCP(m_previousCodePage);
}

void OnConsoleStop(void (*onStop)()) {
    g_onStop = onStop;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

#else

ConsoleOutputScope::ConsoleOutputScope() = default;
ConsoleOutputScope::~ConsoleOutputScope() = default;
void OnConsoleStop(void (*)()) {}

#endif

}  // namespace gs::platform
