/*
 * Declares the main window's tests as private slots, which Qt Test finds through the meta-object
 * and runs one by one. A slot whose name ends in _data fills a table, and the slot of the same
 * name without the ending runs once for each of its rows.
 */
#pragma once

#include <QObject>

/* Q_OBJECT also supplies the class name that the test runner matches against --class, so renaming
   the class changes that argument. */
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    /* Qt Test calls this by name before each test function, and again before each data row. */
    void init();
    void startupState_data();
    void startupState();
    void fileThatCannotBeUsed_data();
    void fileThatCannotBeUsed();
    void textFileThenDatabaseConverts();
    void aFailedChoiceForgetsTheFileBefore();
    void browseOpensInTheCurrentFolder();
    void startAnsweredNoChangesNothing();
    void confirmationNamesTheUnitAndItsSource_data();
    void confirmationNamesTheUnitAndItsSource();
    void convertsAgainAfterAbortAndEndsCleanly();
    void closingDuringConversionRollsBackAndEnds();
    void failedConversionSaysSoAndOffersStartAgain_data();
    void failedConversionSaysSoAndOffersStartAgain();
    void keyboard();
    void escapeExitsWhenIdle();
    void titleShowsFileAndProgress();
    void actionListFollowsItsLastLine();
    void droppedDatabaseIsChosen();
    void restoreBackupAsksAndAsksAgainBeforeForcing();
    void restoreOfferedOnlyForAConvertedFileWithABackup_data();
    void restoreOfferedOnlyForAConvertedFileWithABackup();
    void restoreWaitingForAnotherProgramIsCancelled();
    void progressShowsBothStagesOnOneBar_data();
    void progressShowsBothStagesOnOneBar();
    void typedPathIsChosenWithEnter_data();
    void typedPathIsChosenWithEnter();
    void completionStaysClosedOnceAPathIsChosen();
    void aFileMovedAwayAfterChoosingIsSaidSo();
    void aFolderThatCannotBeWrittenIsSaidWhenTheFileIsChosen();
    void remembersItsPlaceAndTheLastDatabase();
    void buttonsShowTheirWholeCaption();
};
