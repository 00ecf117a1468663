/*
 * Supplies the fixed wording of the window's captions, questions and status lines, plus the short
 * label of a load unit. Texts containing %1 or %2 are templates, which the code showing them has
 * to fill in.
 */
#pragma once
// The window's own texts, as the user reads them.

#include <string>

#include "conversion/LoadUnits.h"

namespace gs::app {

// GramshiftApplication also sets this as the application name, under which QSettings keeps what
// the window remembers; with a changed text, earlier settings would no longer be found.
inline constexpr char kApplicationTitle[] = "QEL Gramshift";
inline constexpr char kWindowTitle[] = "Convert load values from Kg or Lbs to grams";
inline constexpr char kDefaultDatabasePath[] = "C:\\Program Files\\Common Files\\QelDB30\\qel.s3db";
// Description and pattern alternate between the bars, so this is two filters. The second admits
// any name; PrepareFile judges the file by its content.
inline constexpr char kOpenDialogFilter[] = "SQLite Db files (*.s3db)|*.S3DB|All files (*)|*";
inline constexpr char kOpenDialogTitle[] = "Choose the client database";

inline constexpr char kNotFound[] = "Not found.";
inline constexpr char kWrongPassword[] = "Wrong password";
inline constexpr char kStartedFrom[] = "QelDB30 started from ";
inline constexpr char kAlreadyConverted[] = "Database has already been converted!";
inline constexpr char kInitialCounter[] = "0 / 100";

inline constexpr char kInUse[] = "The database is in use by another program.";
inline constexpr char kWaitingForLock[] =
    "The database is in use by another program. Waiting for it to be released...";
inline constexpr char kCancelled[] = "Reading the database was cancelled; nothing was changed.";
inline constexpr char kInUseNothingChanged[] =
    "The database is in use by another program. Nothing was changed; try again once it is closed.";
inline constexpr char kInUseNothingRestored[] =
    "The database is in use by another program. Nothing was restored, and the database was not "
    "changed; try again once it is closed.";
inline constexpr char kConvertedLoadsInGrams[] =
    "Its loads are stored in grams; there is nothing to convert.";
// %1 is the unit from the settings and %2 the one chosen; swapped, the warning would say the
// opposite. The stakes: a load of 100 is 100,000 g as Kg but about 45,359 g as Lb.
inline constexpr char kUnitAgainstSettings[] =
    "WARNING: the site's settings say the loads are in %1, but %2 was chosen here. Converting "
    "with the wrong unit makes every load wrong.";
// After the folder check's sentence, when a file is chosen.
inline constexpr char kAdministratorHint[] =
    "Only an administrator may change it: click \"Restart as administrator\" to convert it.";
inline constexpr char kFolderRightsHint[] =
    "Start the program as a user who may write there to convert it.";
// Kg is also what UnitLabel gives for anything but pounds.
inline constexpr char kNoUnitInSettings[] =
    "The site's settings name no unit: the loads are taken as Kg.";

inline constexpr char kConfirmText[] = "Are you sure you want to convert the load values?";
inline constexpr char kConfirmCaption[] = "QEL Gramshift";
// %1 is the reason the copy failed, on a line of its own. Yes means converting with no copy to go
// back to.
inline constexpr char kNoBackupQuestion[] =
    "The backup copy of the database could not be made:\n%1\n\n"
    "Convert the load values without a backup?";

// A second conversion would scale grams again: 100 kg is stored as 100,000, and taken as Kg once
// more that becomes 100,000,000.
inline constexpr char kConvertAgainQuestion[] =
    "Convert it again only if its loads are really still in the unit chosen. Convert again?";
inline constexpr char kBackupNameRefused[] =
    "This file has the name of the backup file, and its backup would replace it: copy it under "
    "another name and convert the copy.";
inline constexpr char kNothingChanged[] = "Not converted; nothing was changed.";

// The ampersand marks the letter that works with Alt. X, A, C and O differ in these four captions,
// so they do not clash with each other.
inline constexpr char kExitCaption[] = "E&xit";
inline constexpr char kAbortCaption[] = "&Abort";
inline constexpr char kCancelCaption[] = "&Cancel";
inline constexpr char kOpenReport[] = "&Open report";
inline constexpr char kFinished[] = "Conversion finished.";
inline constexpr char kAborted[] = "Conversion aborted. The database was not changed.";
inline constexpr char kFailed[] = "Conversion failed. The database was not changed.";

// The stage the bar shows, above it, and how the run ended.
inline constexpr char kProgressCaption[] = "Progress:";
inline constexpr char kStageConverting[] = "Converting...";
inline constexpr char kStageProving[] = "Proving against the backup...";
// Stopping is not instant: the changes made so far are rolled back before the run ends.
inline constexpr char kStageAborting[] = "Aborting: undoing the changes...";
inline constexpr char kEndConverted[] = "Converted.";
inline constexpr char kEndAborted[] = "Aborted; nothing was changed.";
inline constexpr char kEndFailed[] = "Failed; nothing was changed.";

// The worker writes the whole estimate; the window's own label already says it.
inline constexpr char kTimeLeftPrefix[] = "Estimated time left: ";

// A unit as the window's radio buttons name it.
inline std::string UnitLabel(Unit unit) {
    // A label for people only: the sample settings spell the units "kg" and "lb", so comparing the
    // two as text would fail.
    return unit == Unit::Pounds ? "Lb" : "Kg";
}

}  // namespace gs::app
