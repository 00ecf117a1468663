/*
 * Builds one qel.s3db per test directory and waits for the window's background work. MakeFixture
 * first handles the cases that need no sample data, each returning early; the remaining fixtures
 * share one generated sample database, which some then alter through Exec. The two wait functions
 * check the window's state first and only then listen for its signal, so work that has already
 * ended does not cost a full timeout.
 */
#include "AppFixtures.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include "MainWindow.h"
#include "SampleDatabase.h"
#include "support/DatabaseDigest.h"

namespace {

// An SQL error is only logged as a warning, so a test may go on with a fixture that lacks its
// alteration.
void Exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        qWarning("fixture SQL failed: %s", error);
        sqlite3_free(error);
    }
    sqlite3_close(db);
}

}  // namespace

std::string MakeFixture(const QTemporaryDir& dir, Fixture fixture, int rows) {
    const std::string path = dir.filePath(QStringLiteral("qel.s3db")).toStdString();
    if (fixture == Fixture::Missing) return path;
    if (fixture == Fixture::NotADatabase) {
        // The file is closed by QFile's destructor on return, so its contents are written out
        // before the caller opens the path.
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        file.write("Notes of the week: squats 3 x 8, 80 kg.\n");
        return path;
    }
    if (fixture == Fixture::Folder) {
        QDir(dir.path()).mkdir(QStringLiteral("qel.s3db"));
        return path;
    }
    if (fixture == Fixture::RandomBytes || fixture == Fixture::EmptyFile ||
        fixture == Fixture::DamagedDatabase) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        // The explicit length keeps the zero byte, which would otherwise end the string early.
        if (fixture == Fixture::RandomBytes) file.write(QByteArray("\x8f\x00\x13\xfe\x02\x7f", 6));
        // The 15 characters and their terminating zero make 16 bytes; with 4080 more the file is
        // 4096 bytes long.
        if (fixture == Fixture::DamagedDatabase)
            file.write(QByteArray("SQLite format 3", 16) + QByteArray(4080, '\xff'));
        return path;
    }
    if (fixture == Fixture::NotAClientDatabase) {
        Exec(path, "CREATE TABLE Recipes (Name TEXT, Grams INTEGER);");
        return path;
    }
    gs::sample::SampleOptions options;
    options.path = path;
    options.rows = rows;
    // Every fixture that gets this far, except Pounds, is generated in kilograms.
    options.unit = fixture == Fixture::Pounds ? gs::Unit::Pounds : gs::Unit::Kilograms;
    options.seed = 5;
    std::string error;
    if (!gs::sample::Generate(options, error)) qWarning("sample failed: %s", error.c_str());
    if (fixture == Fixture::NoSettings) Exec(path, "DELETE FROM SFiles;");
    if (fixture == Fixture::Converted)
        Exec(path,
             "CREATE TABLE QelDBSettings (SC_LoadUnit TEXT);"
             "INSERT INTO QelDBSettings VALUES ('gram');");
    // Only updates of TrExercs are refused; reads, inserts and deletes still work.
    if (fixture == Fixture::FailsToWrite)
        Exec(path,
             "CREATE TRIGGER refuse BEFORE UPDATE ON TrExercs "
             "BEGIN SELECT RAISE(ABORT, 'refused by the fixture'); END;");
    // The settings table starts empty, and an insert into it fires the trigger, which adds 1 to
    // WeightLoss in the SpSet row with the highest rowid.
    if (fixture == Fixture::AlteredBeforeCommit)
        Exec(path,
             "CREATE TABLE QelDBSettings (SC_LoadUnit TEXT);"
             "CREATE TRIGGER tamper AFTER INSERT ON QelDBSettings BEGIN "
             "UPDATE SpSet SET WeightLoss = WeightLoss + 1 "
             "WHERE rowid = (SELECT max(rowid) FROM SpSet); END;");
    return path;
}

// Blank lines are dropped, so an empty memo gives an empty list.
QStringList MemoLines(const MainWindow& form) {
    return form.actionList->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool WaitForPreparation(MainWindow& form) {
    if (!form.JobRunning()) return true;
    QSignalSpy ended(&form, &MainWindow::preparationEnded);
    // False after 120000 ms, two minutes, without the signal.
    return ended.wait(120000);
}

bool WaitForConversionEnd(MainWindow& form) {
    if (!form.WorkerAlive()) return true;
    QSignalSpy ended(&form, &MainWindow::conversionEnded);
    return ended.wait(300000);
}
