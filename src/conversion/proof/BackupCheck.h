#pragma once
// Whether a file is the backup a converted database was made from: a sound
// client database, not converted itself, whose Log is where the database's
// Log stood when its conversion wrote its row. Reads both sides only.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>

#include "conversion/LoadUnits.h"

namespace gs::proof {

struct BackupCheck {
    enum class Verdict {
        Belongs,    // this database's backup, as far as its Log can tell
        Unsound,    // not a sound client database
        Converted,  // marked "gram" itself
        Foreign,    // another database's backup (or of another moment of this one)
    };
    Verdict verdict = Verdict::Unsound;
    // Unless Belongs: what the file is, to follow "The backup <name> ".
    std::string reason;
    // Belongs: the unit the database's Log row says the conversion converted from.
    Unit unit = Unit::Unknown;
    // Belongs: false when the backup's Log holds no row, so only the rows of
    // the two files can tell whether it is this database's.
    bool logDecides = true;
};

// `database` is the converted database, `backup` the file offered as its
// backup (read-only; best inside one read transaction, so it cannot change
// between the checks). The integrity check comes last, and only for a file
// that passed the rest; `stopRequested`, when given, can end it early, which
// reads as Unsound ("stopped").
BackupCheck CheckBackup(sqlite3* database, sqlite3* backup,
                        const std::function<bool()>& stopRequested = {});

}  // namespace gs::proof
