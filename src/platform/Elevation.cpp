#include "Elevation.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

namespace platform {

std::string QuoteWindowsArgument(const std::string& argument) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote, too.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

#if defined(_WIN32)

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

}  // namespace

bool CanStartAsAdministrator() { return true; }

bool StartAsAdministrator(const std::string& program, const std::vector<std::string>& arguments,
                          std::string& error) {
    std::string parameters;
    for (const std::string& argument : arguments)
        parameters += (parameters.empty() ? "" : " ") + QuoteWindowsArgument(argument);
    const std::wstring file = Wide(program);
    const std::wstring wideParameters = Wide(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = wideParameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) return true;
    const DWORD code = GetLastError();
    error = code == ERROR_CANCELLED ? "the request was declined"
                                    : "Windows could not start it (error " + std::to_string(code) + ")";
    return false;
}

#else

bool CanStartAsAdministrator() { return false; }

bool StartAsAdministrator(const std::string&, const std::vector<std::string>&, std::string& error) {
    error = "this system has no such request";
    return false;
}

#endif

}  // namespace platform
