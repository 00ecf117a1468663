#pragma once
// The tables a database's own triggers fill when a converted table is
// updated: a change log, most often, and the triggers with which such a table
// removes its own old rows as rows are added. Read from the trigger texts in
// the schema, never by running them, so inspect can warn of the rows and the
// proof can tell them from rows added or removed by anything else.

#include <string>
#include <vector>

#include <sqlite3.h>

namespace gs::proof {

struct TriggerFilledTable {
    std::string table;                       // as the schema names it
    std::vector<std::string> updatedTables;  // the converted tables whose update fills it
    // Its own AFTER INSERT triggers whose body deletes from it (a change log's
    // cleanup): each row the update triggers add may remove older rows.
    std::vector<std::string> cleanupTriggers;
};

// Every table that the body of an AFTER UPDATE trigger on a converted table
// inserts into, in name order, with its cleanup triggers. The converted
// tables, Log and QelDBSettings are never among them: what the conversion
// writes there is checked row by row.
std::vector<TriggerFilledTable> TablesFilledOnUpdate(sqlite3* db,
                                                     const std::string& schema = "main");

}  // namespace gs::proof
