#pragma once
// Small client databases for the window's tests, made inside each test.

#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace gs::app {
class MainWindow;
}
using gs::app::MainWindow;

enum class Fixture {
    Missing,
    Kilograms,
    Pounds,
    NoSettings,
    Converted,
    NotADatabase,  // a text file
    RandomBytes,
    EmptyFile,
    DamagedDatabase,  // SQLite's header, then nothing SQLite can read
    Folder,           // a folder with the database's name
    NotAClientDatabase,
    FailsToWrite,
    AlteredBeforeCommit  // a converted load changes after the passes, in the transaction
};

// Creates the fixture's file in `dir` and returns its path.
std::string MakeFixture(const QTemporaryDir& dir, Fixture fixture, int rows = 200);

// Every line of the window's action list.
QStringList MemoLines(const MainWindow& form);

// Runs the event loop until the window has prepared its file; false if it never does.
bool WaitForPreparation(MainWindow& form);

// Runs the event loop until the window's conversion has ended; false if it
// never does (a hang, reported instead of blocking the whole run).
bool WaitForConversionEnd(MainWindow& form);
