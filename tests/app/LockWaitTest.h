/*
 * Tests what the window does while another process holds a lock on its database.
 */
#pragma once

#include <QObject>

class LockWaitTest : public QObject {
    Q_OBJECT

private slots:
    void whileChoosingAFile_data();
    void whileChoosingAFile();
    void whileStartingCancelLeavesTheFile();
    void aWriteLockIsFoundBeforeTheBackup();
    void aLockHeldAtStartIsWaitedForOnce();
};
