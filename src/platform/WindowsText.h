#pragma once
// Text as Windows takes it: wide strings, and command lines that its parser
// splits back into the arguments given.

#include <string>

namespace gs::platform {

// One argument as Windows' command-line parser reads it back: quoted, with
// quotes and the backslashes before them escaped.
std::string QuoteWindowsArgument(const std::string& argument);

#if defined(_WIN32)
// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD (tests hand over
// such bytes on purpose, which std::filesystem::path would refuse).
std::wstring WideFromUtf8(const std::string& utf8);
#endif

}  // namespace gs::platform
