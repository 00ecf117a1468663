#pragma once
// The tables a database's own triggers fill when a converted table is
// updated: a change log, most often. Read from the trigger texts in the
// schema, never by running them, so inspect can warn of the rows and the
// proof can tell them from rows added by anything else.

#include <string>
#include <vector>

#include <sqlite3.h>

namespace gs::proof {

struct TriggerFilledTable {
    std::string table;                       // as the schema names it
    std::vector<std::string> updatedTables;  // the converted tables whose update fills it
};

// Every table that the body of an AFTER UPDATE trigger on a converted table
// inserts into, in name order. The converted tables, Log and QelDBSettings are
// never among them: what the conversion writes there is checked row by row.
std::vector<TriggerFilledTable> TablesFilledOnUpdate(sqlite3* db, const std::string& schema = "main");

}  // namespace gs::proof
