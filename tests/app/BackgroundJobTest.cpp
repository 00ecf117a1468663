#include "BackgroundJobTest.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <memory>

#include "BackgroundJob.h"

void BackgroundJobTest::queuedCallsRunUnlessTheJobIsDiscarded_data() {
    QTest::addColumn<bool>("discard");
    QTest::newRow("kept") << false;
    QTest::newRow("discarded with its calls queued") << true;
}

void BackgroundJobTest::queuedCallsRunUnlessTheJobIsDiscarded() {
    QFETCH(bool, discard);
    QObject receiver;
    QStringList ran;  // touched on this thread only, by the queued calls
    auto job = std::make_unique<gs::app::BackgroundJob>(
        receiver,
        [&ran](gs::app::BackgroundJob::Channel& channel) {
            channel.Post([&ran] { ran << QStringLiteral("report"); });
        },
        [&ran] { ran << QStringLiteral("finished"); });
    if (!discard) {
        QTRY_COMPARE_WITH_TIMEOUT(
            ran, (QStringList{QStringLiteral("report"), QStringLiteral("finished")}), 60000);
        return;
    }
    // Destroying the job joins its thread: the report and the finish are
    // queued by then, for a window that no longer waits for them (in the
    // window they would reach a job, or a file, that is gone).
    job.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(ran, QStringList());
}
