// The in-memory ini reader on arbitrary bytes: it must find the product's own
// setting or give the default, and whatever it returns was in the input.
// A second lookup takes its section and key from the input itself, so the
// case-blind matching is exercised on names the fuzzer chooses.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace {

constexpr std::string_view kDefault = "\x01-default-\x01";

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "ini fuzzer: %s\n", what);
    std::abort();
}

void CheckValue(const std::string& value, std::string_view text) {
    if (value == kDefault) return;
    if (value.find('\0') != std::string::npos) Fail("value holds a zero byte");
    if (text.find(value) == std::string_view::npos) Fail("value is not part of the input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    CheckValue(gs::platform::ReadIniString(bytes, "Training Program", "QelLoadUnits", kDefault),
               text);

    // "section\nkey\n" taken from the start of the input, the whole input as the file.
    const size_t sectionEnd = text.find('\n');
    if (sectionEnd == std::string_view::npos) return 0;
    const size_t keyEnd = text.find('\n', sectionEnd + 1);
    if (keyEnd == std::string_view::npos) return 0;
    const std::string_view section = text.substr(0, sectionEnd);
    const std::string_view key = text.substr(sectionEnd + 1, keyEnd - sectionEnd - 1);
    CheckValue(gs::platform::ReadIniString(bytes, section, key, kDefault), text);
    return 0;
}
