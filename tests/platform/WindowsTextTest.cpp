#include <gtest/gtest.h>

#include "platform/WindowsText.h"

// The database's path reaches the program started as an administrator as one
// argument, whatever blanks, quotes and trailing backslashes it holds.
TEST(WindowsText, AnArgumentIsQuotedAsWindowsReadsItBack) {
    const struct {
        const char* given;
        const char* quoted;
    } cases[] = {
        {R"(C:\Program Files\Common Files\QelDB30\qel.s3db)",
         R"("C:\Program Files\Common Files\QelDB30\qel.s3db")"},
        {"", R"("")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(C:\folder\)", R"("C:\folder\\")"},
        {R"(\\server\share\qel.s3db)", R"("\\server\share\qel.s3db")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gs::platform::QuoteWindowsArgument(c.given), c.quoted) << c.given;
}
