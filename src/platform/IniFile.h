#pragma once
// Reads a value from ini-file bytes held in memory, the way the Windows
// profile-string functions do: section and key matched without regard to case,
// the first match wins, blanks around the value removed, one pair of
// surrounding quotes removed, lines starting with ';' ignored, a UTF-8
// byte-order mark ignored.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gs::platform {

std::string ReadIniString(std::span<const uint8_t> bytes, std::string_view section,
                          std::string_view key, std::string_view defaultValue);

}  // namespace gs::platform
