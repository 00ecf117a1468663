/*
 * Looks up one key of one section in the bytes of an ini file and returns its value, or the
 * default when it is not found. UTF-16 input is first converted to UTF-8; other bytes are taken as
 * they are, less a UTF-8 mark. Lines are then pulled one at a time while a small state follows the
 * section headers, and the first matching key ends the search. Nothing is kept between calls, so
 * each lookup starts again at the top.
 */
#include "IniFile.h"

#include <algorithm>

namespace gs::platform {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds only A to Z; other bytes, including those of UTF-8 letters, must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

// Removes one pair of matching quotes. A lone quote, or two different ones, stays part of the
// value.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

// Splits the text into lines at CR, LF or CRLF, one pass, no copies.
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text) {}

    // False only at the end of the text; a blank line gives true with an empty `line`. CRLF is
    // consumed as one ending, so "a\r\nb" yields "a" and "b" with no blank line between them.
    bool Next(std::string_view& line) {
        if (m_pos >= m_text.size()) return false;
        const size_t start = m_pos;
        size_t end = start;
        while (end < m_text.size() && m_text[end] != '\n' && m_text[end] != '\r') ++end;
        line = m_text.substr(start, end - start);
        m_pos = end;
        if (m_pos < m_text.size()) {
            const char terminator = m_text[m_pos++];
            if (terminator == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n') ++m_pos;
        }
        return true;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// The lead byte carries the length and the top bits, each later byte six more. 0xE9 needs two:
// 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Windows reads an ini file that starts with a UTF-16 byte-order mark as
// UTF-16; the client software may save its settings that way.
std::string Utf16ToUtf8(std::span<const uint8_t> bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size() / 2);
    auto unit = [&](size_t i) -> uint32_t {
        const uint32_t first = bytes[i];
        const uint32_t second = bytes[i + 1];
        return bigEndian ? (first << 8) | second : first | (second << 8);
    };
    // Starts behind the two-byte mark; the bound keeps `unit` inside the data and drops an odd
    // last byte.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half of a surrogate pair carries ten bits: 0xD83D and 0xDE00 give 0x10000 +
                // 0xF400 + 0x200 = 0x1F600. The extra step of `i` keeps the low half from being
                // read again.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, code);
    }
    return out;
}

}  // namespace

std::string ReadIniString(std::span<const uint8_t> bytes, std::string_view section,
                          std::string_view key, std::string_view defaultValue) {
    // Declared out here because `text` points into it after a conversion and is read until the
    // function returns.
    std::string decoded;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (bytes.size() >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        decoded = Utf16ToUtf8(bytes, bytes[0] == 0xFE);
        text = decoded;
    }
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());

    enum class Where { BeforeSection, OtherSection, WantedSection };
    Where where = Where::BeforeSection;
    LineReader lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        line = Trim(line);
        // A semicolon starts a comment only as the first character of a trimmed line; after a
        // value it belongs to the value.
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // Only the first section of that name counts; a later one is not read.
            if (where == Where::WantedSection) break;
            std::string_view name = line.substr(1);
            // Searching from the right allows a bracket inside the name and ignores what follows
            // the last one: "[a]b] x" names "a]b". Without a closing bracket the rest of the line
            // is the name.
            const size_t close = name.rfind(']');
            if (close != std::string_view::npos) name = name.substr(0, close);
            where = EqualsNoCase(Trim(name), section) ? Where::WantedSection : Where::OtherSection;
            continue;
        }
        if (where != Where::WantedSection) continue;
        // The first equals sign splits the line, so "k=a=b" gives the value "a=b".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (!EqualsNoCase(Trim(line.substr(0, equals)), key)) continue;
        // Trimming comes before unquoting, so blanks inside the quotes survive.
        std::string_view value = Unquote(Trim(line.substr(equals + 1)));
        // The profile functions hand back a C string: a zero byte ends the value.
        value = value.substr(0, value.find('\0'));
        return std::string(value);
    }
    // Reached only when no line matched; a key that is present with nothing after the equals sign
    // returns an empty string instead.
    return std::string(defaultValue);
}

}  // namespace gs::platform
