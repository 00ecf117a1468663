#pragma once

#include <QObject>

// The window's engine jobs: what they queue reaches the window only while
// the window still keeps the job.
class BackgroundJobTest : public QObject {
    Q_OBJECT

private slots:
    void queuedCallsRunUnlessTheJobIsDiscarded_data();
    void queuedCallsRunUnlessTheJobIsDiscarded();
};
