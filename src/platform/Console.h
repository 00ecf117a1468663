#pragma once
// The console as the command line needs it, on the platforms where it needs help.

namespace gs::platform {

// While it lives, the console takes UTF-8 text and understands the escape
// sequences of the progress line (Windows); restores the console's previous
// code page and modes at the end, since they outlive the program. Does nothing
// where the terminal does this already.
class ConsoleOutputScope {
public:
    ConsoleOutputScope();
    // Restores the console on Windows; empty elsewhere.
    ~ConsoleOutputScope();  // NOLINT(performance-trivially-destructible)
    ConsoleOutputScope(const ConsoleOutputScope&) = delete;
    ConsoleOutputScope& operator=(const ConsoleOutputScope&) = delete;

private:
    // Unused where there is nothing to restore.
    [[maybe_unused]] unsigned m_previousCodePage = 0;
    [[maybe_unused]] unsigned long m_previousOutMode = 0;
    [[maybe_unused]] unsigned long m_previousErrMode = 0;
    [[maybe_unused]] bool m_outModeSet = false;
    [[maybe_unused]] bool m_errModeSet = false;
};

// Calls `onStop` when the console asks the program to end in a way the C
// signals do not cover: Ctrl-Break, the console window closing, logoff,
// shutdown (Windows; elsewhere SIGINT and SIGTERM cover it and this does
// nothing). `onStop` must only set a flag. Ctrl-C stays with SIGINT.
void OnConsoleStop(void (*onStop)());

}  // namespace gs::platform
