// Persons, Groups and Log: tables the conversion does not convert.

#include <array>
#include <cstddef>
#include <string>

#include "SampleTables.h"
#include "SampleValues.h"
#include "database/Statement.h"

namespace gs::sample {

// Writes three groups with IDs 1 to 3, then ctx.persons persons numbered from 1. Other fillers
// draw a PersonID between 1 and ctx.persons without looking it up, so the numbering must stay free
// of gaps.
bool FillPersonsAndGroups(FillContext& ctx) {
    SampleRandom& rng = *ctx.rng;
    static constexpr std::array<const char*, 3> kGroups = {"Morning", "Rehabilitation", "Seniors"};
    static constexpr std::array<const char*, 8> kFirstNames = {"Anna", "Ben",   "Clara", "David",
                                                               "Eva",  "Frank", "Greta", "Hugo"};
    static constexpr std::array<const char*, 8> kLastNames = {"Adams", "Berg",   "Clark", "Dahl",
                                                              "Evans", "Fisher", "Grant", "Holm"};
    {
        // The block ends this statement before the Persons one is prepared.
        db::Statement insert(ctx.db, "INSERT INTO Groups (ID, Name, Notes) VALUES (?, ?, NULL);");
        if (!insert) return false;
        for (size_t i = 0; i < kGroups.size(); ++i) {
            const bool bound =
                insert.bindInt64(1, static_cast<int64_t>(i) + 1) && insert.bindText(2, kGroups[i]);
            if (!bound || insert.step() != SQLITE_DONE) return false;
            // SQLite refuses new bindings on a stepped statement until it is reset.
            insert.reset();
        }
    }
    db::Statement insert(ctx.db,
                         "INSERT INTO Persons (ID, GroupID, FirstName, LastName, BirthDate, Notes) "
                         "VALUES (?, ?, ?, ?, ?, NULL);");
    if (!insert) return false;
    for (int64_t id = 1; id <= ctx.persons; ++id) {
        // The && chain runs left to right, so group, names and birth date are drawn in a fixed
        // order; reordering them changes what a seed gives from here on. Birth dates are whole
        // days from 15000 to 34999, January 1941 to October 1995 in the day count of Random.h.
        const bool bound =
            insert.bindInt64(1, id) &&
            insert.bindInt64(2, rng.between(1, static_cast<int64_t>(kGroups.size()))) &&
            insert.bindText(3, kFirstNames[rng.below(kFirstNames.size())]) &&
            insert.bindText(4, kLastNames[rng.below(kLastNames.size())]) &&
            insert.bindDouble(5, 15000.0 + static_cast<double>(rng.below(20000)));
        if (!bound || insert.step() != SQLITE_DONE) return false;
        insert.reset();
    }
    return true;
}

// Zero rows succeed without an insert. ctx.persons must be at least 1: between(1, 0) has a span of
// 0 and would return any 64-bit number.
bool FillLog(FillContext& ctx, int64_t rows) {
    SampleRandom& rng = *ctx.rng;
    // Keeps an action's ID and text together, so one draw picks a matching pair.
    struct Action {
        int32_t id;
        const char* description;
    };
    static constexpr std::array<Action, 4> kActions = {{{1, "Person added"},
                                                        {2, "Training program changed"},
                                                        {3, "Visit recorded"},
                                                        {4, "Maximum test recorded"}}};
    db::Statement insert(ctx.db,
                         "INSERT INTO Log (ID, OwnerID, OwnerName, Time, SubjectID, SubjectType, "
                         "SubjectName, TargetType, TargetID, TargetName, ActionID, "
                         "ActionDescription) VALUES (?, 1, 'admin', ?, ?, 1, ?, 2, ?, ?, ?, ?);");
    if (!insert) return false;
    double time = 43831.0;  // 1 January 2020
    for (int64_t id = 1; id <= rows; ++id) {
        // Steps run from one hour to 300 / 24 = 12.5 days, so times strictly increase with the ID.
        // A draw of 36 adds 1.5 days.
        time += static_cast<double>(rng.between(1, 300)) / 24.0;
        const Action& action = kActions[rng.below(kActions.size())];
        // One number serves both SubjectID and SubjectName: 7 gives "Person 7", not the name
        // stored in Persons.
        const int64_t person = rng.between(1, ctx.persons);
        const bool bound = insert.bindInt64(1, id) && insert.bindDouble(2, time) &&
                           insert.bindInt64(3, person) &&
                           insert.bindText(4, "Person " + std::to_string(person)) &&
                           insert.bindInt64(5, rng.between(1, 1000)) &&
                           insert.bindText(6, "Station " + std::to_string(rng.between(1, 12))) &&
                           insert.bindInt(7, action.id) && insert.bindText(8, action.description);
        if (!bound || insert.step() != SQLITE_DONE) return false;
        insert.reset();
    }
    return true;
}

}  // namespace gs::sample
