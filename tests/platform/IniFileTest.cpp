/*
 * Checks the lookup of one value in the bytes of an INI file. Each case hands a text to a small
 * helper that calls the reader with a section, a key and a default. The table fixes the rules for
 * blanks, quotes, comments, line ends, duplicates and encodings, one small text per rule. The
 * separate tests cover other names and defaults, noise bytes and very large input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/IniFile.h"

namespace {

// The defaults let a table case give just its text. The fallback "<default>" differs from the
// values in the cases, so a failed lookup can't be mistaken for a found value.
std::string Read(const std::string& text, std::string_view section = "Training Program",
                 std::string_view key = "QelLoadUnits", std::string_view fallback = "<default>") {
    // The span points into text and copies nothing, so it's valid only while text lives. Taking
    // the length from size() lets zero bytes through to the reader.
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return gs::platform::ReadIniString(bytes, section, key, fallback);
}

struct IniCase {
    // Becomes the test's name suffix, so it must be unique in the table and hold just letters,
    // digits or underscores.
    const char* name;
    // A std::string rather than a char pointer, because some cases contain zero bytes. Those
    // literals need the s suffix: without it the text would end at its first zero.
    std::string text;
    std::string expected;
};

class IniCases : public testing::TestWithParam<IniCase> {};

TEST_P(IniCases, ReadsLikeTheProfileFunctions) {
    EXPECT_EQ(Read(GetParam().text), GetParam().expected);
}

using namespace std::string_literals;

// Where rules meet, the cases pin which one wins. Blanks go before quotes are looked at, and one
// matching pair is removed: \"\"lb\"\" keeps its inner pair, and the blanks inside \" lb \" stay.
// A second section of the same name isn't searched, even when the first lacks the key. A key with
// nothing after '=' gives an empty string, not the default, while a line without '=' doesn't count
// as the key at all. UTF-16 is recognised by its byte order mark alone.
INSTANTIATE_TEST_SUITE_P(
    ProfileRules, IniCases,
    testing::Values(
        IniCase{"Plain", "[Training Program]\nQelLoadUnits=lb\n", "lb"},
        IniCase{"NoFinalNewline", "[Training Program]\nQelLoadUnits=lb", "lb"},
        IniCase{"SectionAndKeyIgnoreCase", "[training PROGRAM]\nqelloadunits=lb\n", "lb"},
        IniCase{"ValueKeepsItsCase", "[Training Program]\nQelLoadUnits=LB\n", "LB"},
        IniCase{"BlanksAroundEverything",
                "  [ Training Program ]  \n \t QelLoadUnits \t = \t lb \t \n", "lb"},
        IniCase{"BlanksInsideValueKept", "[Training Program]\nQelLoadUnits= l b \n", "l b"},
        IniCase{"DoubleQuotesRemoved", "[Training Program]\nQelLoadUnits=\"lb\"\n", "lb"},
        IniCase{"SingleQuotesRemoved", "[Training Program]\nQelLoadUnits='lb'\n", "lb"},
        IniCase{"OnlyOnePairOfQuotesRemoved", "[Training Program]\nQelLoadUnits=\"\"lb\"\"\n",
                "\"lb\""},
        IniCase{"QuotedBlanksKept", "[Training Program]\nQelLoadUnits=\" lb \"\n", " lb "},
        IniCase{"MismatchedQuotesKept", "[Training Program]\nQelLoadUnits=\"lb'\n", "\"lb'"},
        IniCase{"LoneQuoteKept", "[Training Program]\nQelLoadUnits=\"\n", "\""},
        IniCase{"FirstKeyWins", "[Training Program]\nQelLoadUnits=lb\nQelLoadUnits=kg\n", "lb"},
        IniCase{"FirstSectionWins",
                "[Training Program]\nOther=1\n[Training Program]\nQelLoadUnits=lb\n", "<default>"},
        IniCase{"CommentLineIgnored", "[Training Program]\n;QelLoadUnits=lb\nQelLoadUnits=kg\n",
                "kg"},
        IniCase{"IndentedCommentIgnored",
                "[Training Program]\n  \t;QelLoadUnits=lb\nQelLoadUnits=kg\n", "kg"},
        IniCase{"CommentedSectionIgnored", ";[Training Program]\nQelLoadUnits=lb\n", "<default>"},
        IniCase{"Utf8BomIgnored", "\xEF\xBB\xBF[Training Program]\nQelLoadUnits=lb\n", "lb"},
        IniCase{"CrLfLines", "[Other]\r\nA=1\r\n[Training Program]\r\nQelLoadUnits=lb\r\n", "lb"},
        IniCase{"CrOnlyLines", "[Other]\rA=1\r[Training Program]\rQelLoadUnits=lb\r", "lb"},
        IniCase{"BlankLinesBetween", "\n\n[Training Program]\r\n\r\n\nQelLoadUnits=lb\n", "lb"},
        IniCase{"MissingSection", "[Other]\nQelLoadUnits=lb\n", "<default>"},
        IniCase{"MissingKey", "[Training Program]\nLoadUnits=lb\n", "<default>"},
        IniCase{"KeyInLaterSectionNotTaken", "[Training Program]\nA=1\n[Other]\nQelLoadUnits=lb\n",
                "<default>"},
        IniCase{"KeyBeforeAnySectionNotTaken", "QelLoadUnits=lb\n[Training Program]\nA=1\n",
                "<default>"},
        IniCase{"KeyPrefixNotTaken", "[Training Program]\nQelLoadUnitsX=lb\nQelLoadUnit=kg\n",
                "<default>"},
        IniCase{"SectionPrefixNotTaken", "[Training Program 2]\nQelLoadUnits=lb\n", "<default>"},
        IniCase{"EqualsInsideValue", "[Training Program]\nQelLoadUnits=a=b\n", "a=b"},
        IniCase{"EmptyValueIsNotDefault", "[Training Program]\nQelLoadUnits=\n", ""},
        IniCase{"LineWithoutEqualsIgnored", "[Training Program]\nQelLoadUnits\nQelLoadUnits=lb\n",
                "lb"},
        IniCase{"EmptyInput", "", "<default>"}, IniCase{"OnlyBom", "\xEF\xBB\xBF", "<default>"},
        IniCase{"ZeroByteEndsValue", "[Training Program]\nQelLoadUnits=lb\0xx\n"s, "lb"},
        IniCase{"ZeroBytesElsewhere", "\0\0[Junk\0]\n[Training Program]\nQelLoadUnits=lb\n"s, "lb"},
        IniCase{"Utf16LittleEndianRead",
                "\xFF\xFE[\0T\0r\0a\0i\0n\0i\0n\0g\0 \0P\0r\0o\0g\0r\0a\0m\0]\0\n\0"
                "Q\0e\0l\0L\0o\0a\0d\0U\0n\0i\0t\0s\0=\0l\0b\0\n\0"s,
                "lb"},
        IniCase{"Utf16BigEndianRead",
                "\xFE\xFF\0[\0T\0r\0a\0i\0n\0i\0n\0g\0 \0P\0r\0o\0g\0r\0a\0m\0]\0\n"
                "\0Q\0e\0l\0L\0o\0a\0d\0U\0n\0i\0t\0s\0=\0l\0b\0\n"s,
                "lb"},
        IniCase{"Utf16WithoutBomNotFound",
                "[\0T\0r\0a\0i\0n\0i\0n\0g\0 \0P\0r\0o\0g\0r\0a\0m\0]\0\n\0"
                "Q\0e\0l\0L\0o\0a\0d\0U\0n\0i\0t\0s\0=\0l\0b\0\n\0"s,
                "<default>"},
        IniCase{"Utf16OddTrailingByte", "\xFF\xFE[\0S\0]\0\n\0"s, "<default>"},
        IniCase{"UnclosedSectionHeaderTrimmed", "[Training Program\nQelLoadUnits=lb\n", "lb"}),
    [](const testing::TestParamInfo<IniCase>& each) { return std::string(each.param.name); });

TEST(IniFile, ReturnsTheGivenDefault) {
    // An empty default must come back as empty, for input with no section at all.
    EXPECT_EQ(Read("", "S", "K", ""), "");
    EXPECT_EQ(Read("[S]\n", "S", "K", "fallback"), "fallback");
}

// The key x stands in both sections with different values, so an answer from the wrong section
// shows. The last lookup asks A for y, which exists only in B, and must get the default.
TEST(IniFile, OtherSectionsAndKeysAreFoundToo) {
    const std::string text = "[A]\nx=1\n[B]\nx=2\ny = \"two\"\n";
    EXPECT_EQ(Read(text, "a", "X", "-"), "1");
    EXPECT_EQ(Read(text, "B", "x", "-"), "2");
    EXPECT_EQ(Read(text, "b", "Y", "-"), "two");
    EXPECT_EQ(Read(text, "A", "y", "-"), "-");
}

TEST(IniFile, SurvivesEveryByteValue) {
    std::string garbage;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits by definition.
    uint32_t state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat after short
        // periods.
        garbage.push_back(static_cast<char>(state >> 16));
    }
    EXPECT_EQ(Read(garbage), "<default>");
    // The leading newline ends whatever line the noise left open, so the header starts a line of
    // its own. Noise before it must not hide the section.
    EXPECT_EQ(Read(garbage + "\n[Training Program]\nQelLoadUnits=lb\n"), "lb");
}

// The wanted section comes after 200,000 others and its last line has no newline, so the reader
// has to get through the whole text and still accept the final line.
TEST(IniFile, ReadsHugeInputToTheLastLine) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "[Section" + std::to_string(i) + "]\nKey=value\n";
    text += "[Training Program]\nQelLoadUnits=lb";
    EXPECT_EQ(Read(text), "lb");
    // One endless line with neither line end nor '=' is read once, not rescanned.
    EXPECT_EQ(Read("[Training Program]\n" + std::string(20'000'000, 'x')), "<default>");
}

}  // namespace
