/*
 * Qt Test calls these private slots by itself; a slot with a partner ending in _data runs once for
 * each row that the partner adds.
 */
#pragma once

#include <QObject>

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void startupState_data();
    void startupState();
    void unreadableFileEndsTheProgram();
    void browseChoosesAnotherDatabase();
    void startAnsweredNoChangesNothing();
    void startAnsweredYesConverts();
    void unitChoiceReachesWorker_data();
    void unitChoiceReachesWorker();
    void abortRollsBack();
    void closingDuringConversionRollsBackAndEnds();
    void exitWhenIdleCloses();
    void failedConversionSaysSo();
};
