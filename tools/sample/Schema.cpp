/*
 * Creates the empty tables of a sample database and stores whole files as rows of SFiles.
 * CreateSchema has to run first, because WriteStoredFile inserts into a table it creates.
 * WriteSettingsFile builds the text of smart.ini around the given unit and stores it through
 * WriteStoredFile, which takes any other file as plain bytes. Nothing here opens a transaction, so
 * undoing a half-finished result is up to the caller.
 */
#include "Schema.h"

#include "database/Statement.h"

namespace gs::sample {

namespace {

// Text keys are ordinary columns, not primary keys: the product allows NULL
// and repeated names, and the conversion has to cope with both.
constexpr const char* kSchema[] = {
    "CREATE TABLE Groups (ID INTEGER PRIMARY KEY, Name TEXT, Notes TEXT);",
    "CREATE TABLE Persons (ID INTEGER PRIMARY KEY, GroupID INTEGER, FirstName TEXT, "
    "LastName TEXT, BirthDate REAL, Notes TEXT);",
    "CREATE TABLE TrProgs (ID INTEGER, PersonID INTEGER, Name TEXT, QelLoadUpdate INTEGER, "
    "StartDate REAL, Notes TEXT);",
    "CREATE TABLE TrExercs (ID INTEGER, TrProgramID INTEGER, ExerciseName TEXT, "
    "OrderNo INTEGER, NOfSets INTEGER, ExerciseData BLOB, CompanyID INTEGER, Notes TEXT);",
    "CREATE TABLE HiExercs (ID INTEGER, VisitID INTEGER, ExerciseName TEXT, NOfSets INTEGER, "
    "Perf_NOfSets INTEGER, ExerciseData BLOB, Perf_ExerciseData BLOB, ParametersData BLOB, "
    "CompanyID INTEGER, VisitDate REAL);",
    "CREATE TABLE P_MaxTest (ID INTEGER, PersonID INTEGER, ExerciseName TEXT, Load INTEGER, "
    "CompanyType INTEGER, TestDate REAL);",
    "CREATE TABLE SCTempl (ID INTEGER, Name TEXT, IncreaseLoad INTEGER, Description TEXT);",
    "CREATE TABLE SpSet (ID INTEGER, PersonID INTEGER, WeightLoss INTEGER, "
    "WeightStart INTEGER, AULoad INTEGER, Height INTEGER);",
    "CREATE TABLE Log (ID INTEGER, OwnerID INTEGER, OwnerName TEXT, Time REAL, "
    "SubjectID INTEGER, SubjectType INTEGER, SubjectName TEXT, TargetType INTEGER, "
    "TargetID INTEGER, TargetName TEXT, ActionID INTEGER, ActionDescription TEXT);",
    "CREATE TABLE SFiles (ID INTEGER, FileName TEXT, FileData BLOB, Modified REAL);",
};

}  // namespace

// Stops at the first statement that fails; tables created before it stay unless the caller rolls
// back. The statements have no IF NOT EXISTS, so a second run on the same database fails.
bool CreateSchema(sqlite3* db, std::string& error) {
    for (const char* sql : kSchema) {
        if (!db::Exec(db, sql)) {
            error = db ? sqlite3_errmsg(db) : "no database connection";
            return false;
        }
    }
    return true;
}

// For callers that need only success or failure; the message is dropped.
bool CreateSchema(sqlite3* db) {
    std::string ignored;
    return CreateSchema(db, ignored);
}

// Lines end in CR LF. The unit text goes in unchanged: "kg" gives the line QelLoadUnits=kg under
// [Training Program].
std::string SettingsIniText(std::string_view unitText) {
    std::string text;
    text += "; QEL client settings\r\n";
    text += "[General]\r\n";
    text += "Language=English\r\n";
    text += "DatabaseVersion=3.0\r\n";
    text += "\r\n";
    text += "[Display]\r\n";
    text += "FontSize=10\r\n";
    text += "ShowPhotos=1\r\n";
    text += "\r\n";
    text += "[Training Program]\r\n";
    text += "DefaultRestTime=60\r\n";
    text += "QelLoadUnits=";
    text += unitText;
    text += "\r\n";
    text += "ShowPerformedSets=1\r\n";
    text += "\r\n";
    text += "[Printing]\r\n";
    text += "Copies=1\r\n";
    return text;
}

// Takes the next free ID: IFNULL turns the missing maximum of an empty table into 0, so the first
// file gets 1 and the next 2. Storing a name again adds a second row. Modified is fixed at noon on
// 1 January 2020 in the Log's day count, so the clock does not affect the content.
bool WriteStoredFile(sqlite3* db, std::string_view fileName, std::span<const uint8_t> bytes) {
    db::Statement insert(db,
                         "INSERT INTO SFiles (ID, FileName, FileData, Modified) "
                         "VALUES ((SELECT IFNULL(MAX(ID), 0) + 1 FROM SFiles), ?, ?, 43831.5);");
    return insert && insert.bindText(1, fileName) && insert.bindBlob(2, bytes) &&
           insert.step() == SQLITE_DONE;
}

bool WriteSettingsFile(sqlite3* db, std::string_view unitText) {
    // Held in a variable because the span below only points into it, and it must outlive the
    // insert.
    const std::string text = SettingsIniText(unitText);
    return WriteStoredFile(
        db, "smart.ini",
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace gs::sample
