#include <gtest/gtest.h>

#include <sstream>

#include "cli/PreFlightText.h"

using gs::PreFlightCheck;
using Kind = gs::PreFlightCheck::Kind;

// A check that could not be told is said as such, in the text and in JSON:
// never "ok", never a problem that stops the run.
TEST(PreFlightText, EachCheckIsSaidAsPassedUnknownOrAProblem) {
    const std::vector<PreFlightCheck> checks = {
        {Kind::BackupSpace, true, "The free space beside the database could not be told (x).",
         true},
        {Kind::Lock, true, "The database can be locked for writing.", false},
        {Kind::Folder, false, "The database's folder F cannot be written.", false},
    };
    std::ostringstream text;
    gs::cli::PrintPreFlight(checks, text);
    EXPECT_EQ(text.str(),
              "  unknown: The free space beside the database could not be told (x).\n"
              "  ok: The database can be locked for writing.\n"
              "  PROBLEM: The database's folder F cannot be written.\n");
    const nlohmann::json json = gs::cli::PreFlightJson(checks);
    ASSERT_EQ(json.size(), 3u);
    EXPECT_FALSE(json[0]["ok"].get<bool>());
    EXPECT_TRUE(json[0]["unknown"].get<bool>());
    EXPECT_TRUE(json[1]["ok"].get<bool>());
    EXPECT_FALSE(json[2]["ok"].get<bool>());
    EXPECT_FALSE(json[2]["unknown"].get<bool>());
}
