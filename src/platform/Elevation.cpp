/*
 * Starts a program through the Windows shell with the request for administrator rights, joining
 * the arguments into the single command line the shell takes. On other systems it refuses with a
 * reason.
 */
#include "Elevation.h"

#if defined(_WIN32)
#include <windows.h>
// Needs the types windows.h declares.
#include <shellapi.h>
#endif

#include "WindowsText.h"

namespace gs::platform {

#if defined(_WIN32)

bool CanStartAsAdministrator() {
    return true;
}

bool StartAsAdministrator(const std::string& program, const std::vector<std::string>& arguments,
                          std::string& error) {
    std::string parameters;
    // Each argument is quoted on its own, so that one with spaces can still arrive as one
    // argument.
    for (const std::string& argument : arguments)
        parameters += (parameters.empty() ? "" : " ") + QuoteWindowsArgument(argument);
    // `info` holds only pointers, so both wide strings need names that outlive the ShellExecuteExW
    // call.
    const std::wstring file = WideFromUtf8(program);
    const std::wstring wideParameters = WideFromUtf8(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Makes the call finish the launch before it returns, so the calling thread may end straight
    // afterwards.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = wideParameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) return true;
    const DWORD code = GetLastError();
    error = code == ERROR_CANCELLED
                ? "the request was declined"
                : "Windows could not start it (error " + std::to_string(code) + ")";
    return false;
}

#else

bool CanStartAsAdministrator() {
    return false;
}

bool StartAsAdministrator(const std::string&, const std::vector<std::string>&, std::string& error) {
    error = "this system has no such request";
    return false;
}

#endif

}  // namespace gs::platform
