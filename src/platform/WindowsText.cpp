/*
 * Quotes command-line arguments by counting runs of backslashes, and on Windows widens UTF-8 with
 * one call that measures and a second that fills.
 */
#include "WindowsText.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace gs::platform {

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
std::wstring WideFromUtf8(const std::string& utf8) {
    // MultiByteToWideChar fails on a zero length, so empty text returns early.
    if (utf8.empty()) return {};
    const int length = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
    return wide;
}
#endif

}  // namespace gs::platform
