#pragma once
// The program carries file names as UTF-8 strings (command line, SQLite,
// messages). A std::filesystem::path built from a plain std::string reads it
// in the C runtime's code page on Windows, which mangles every non-ASCII name;
// these two conversions say UTF-8 on every platform.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace gs::platform {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// std::filesystem::absolute, but a Windows path written "\\?\C:\..." (how
// paths beyond 260 characters are given) is absolute already, and the
// library would mangle it.
inline std::filesystem::path AbsolutePath(const std::filesystem::path& path, std::error_code& ec) {
#if defined(_WIN32)
    if (path.native().rfind(L"\\\\?\\", 0) == 0) {
        ec.clear();
        return path;
    }
#endif
    return std::filesystem::absolute(path, ec);
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace gs::platform
