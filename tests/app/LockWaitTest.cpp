// Another program holding the client database: the window stays responsive,
// says that it waits, and can be told to stop waiting.

#include "LockWaitTest.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include "AppFixtures.h"
#include "BoxAnswerer.h"
#include "MainWindow.h"
#include "QtDialogs.h"
#include "conversion/Preparation.h"
#include "support/DatabaseDigest.h"

namespace {

// The window and its boxes speak QString while the fixtures and the conversion code use
// std::string, so paths cross over here.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Must match the window's own wording character for character: if that text changes, Waiting times
// out and the count in aLockHeldAtStartIsWaitedForOnce drops to 0.
constexpr char kWaiting[] =
    "The database is in use by another program. Waiting for it to be released...";

// The sqlite3 shell in another process, inside BEGIN EXCLUSIVE (or `begin`)
// until released.
class LockHolder {
public:
    // Only starts the shell and queues its input, so the lock may not be taken yet when this
    // returns; call Held first. The .print comes after `begin`, so its word is written only once
    // the shell has worked through that statement.
    explicit LockHolder(const std::string& path, const char* begin = "BEGIN EXCLUSIVE;") {
        m_shell.start(QStringLiteral("sqlite3"), {Q(path)});
        m_shell.write(QByteArray(begin) + "\n.print held\n");
    }
    // Gathers the output across reads, as the word may arrive in pieces. Gives false when the
    // shell has ended or stays silent for 30 seconds.
    bool Held() {
        while (!m_output.contains("held")) {
            if (!m_shell.waitForReadyRead(30000)) return false;
            m_output += m_shell.readAllStandardOutput();
        }
        return true;
    }
    // Waits for the shell to exit, because the lock is certain to be gone only then.
    void Release() {
        m_shell.write("ROLLBACK;\n.quit\n");
        m_shell.closeWriteChannel();
        m_shell.waitForFinished(30000);
    }
    // A test may have called Release already; the shell is then no longer running and nothing is
    // written to it.
    ~LockHolder() {
        if (m_shell.state() != QProcess::NotRunning) Release();
    }

private:
    QProcess m_shell;
    QByteArray m_output;
};

// How long the window's event loop takes to run a timer that is due at once.
qint64 ProbeDelayMs() {
    QElapsedTimer clock;
    clock.start();
    // -1 stands for "not run yet", since 0 ms is a valid measurement.
    qint64 took = -1;
    QTimer::singleShot(0, [&] { took = clock.elapsed(); });
    while (took < 0 && clock.elapsed() < 5000) QTest::qWait(1);
    // When the timer never ran, the time spent is returned, about 5000, which still fails a
    // caller's check for less than 200.
    return took < 0 ? clock.elapsed() : took;
}

// Asks for both the state and the line in the action list: a window that waits without telling the
// user does not count.
bool Waiting(MainWindow& form) {
    return form.WaitingForLock() &&
           form.actionList->toPlainText().contains(QString::fromLatin1(kWaiting));
}

}  // namespace

void LockWaitTest::whileChoosingAFile_data() {
    QTest::addColumn<bool>("cancel");
    // The two ways out of the wait: the user gives up while the lock is still held, or the other
    // program lets go.
    QTest::newRow("cancelled") << true;
    QTest::newRow("released") << false;
}

void LockWaitTest::whileChoosingAFile() {
    QFETCH(bool, cancel);
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    const std::string before = testsupport::DigestDatabase(path);
    // Locked before the window exists, so the window's first reading of the file is what meets the
    // lock.
    auto holder = std::make_unique<LockHolder>(path);
    QVERIFY(holder->Held());

    BoxAnswerer answerer;
    gs::app::QtDialogs boxes("QEL Gramshift");
    MainWindow form(boxes, Q(path));
    // The window's constructor takes the dialogs, so their parent can be set only after both
    // exist.
    boxes.SetParent(&form);
    form.show();

    QTRY_VERIFY_WITH_TIMEOUT(Waiting(form), 10000);
    // A window that waited on its own thread would hold this timer back.
    QVERIFY(ProbeDelayMs() < 200);
    QCOMPARE(form.exitButton->text(), QStringLiteral("&Cancel"));
    QVERIFY(!form.startButton->isEnabled());

    // Connected before the wait is ended, so the signal cannot come before anyone listens.
    QSignalSpy prepared(&form, &MainWindow::preparationEnded);
    if (cancel)
        QTest::mouseClick(form.exitButton, Qt::LeftButton);
    else
        holder->Release();
    QVERIFY(prepared.wait(10000));
    // In the cancelled row the lock is held up to here, which shows that the click alone ended the
    // wait.
    holder.reset();

    QCOMPARE(form.pathEdit->text(), Q(path));
    QCOMPARE(form.exitButton->text(), QStringLiteral("E&xit"));
    // A cancelled reading leaves nothing prepared to convert; after a release the same reading
    // runs to its end and Start is offered.
    QCOMPARE(form.startButton->isEnabled(), !cancel);
    if (cancel)
        QCOMPARE(MemoLines(form).last(),
                 QStringLiteral("Reading the database was cancelled; nothing was changed."));
    QVERIFY2(answerer.seen.empty(), qPrintable(answerer.Texts().join(QLatin1Char('|'))));
    QCOMPARE(testsupport::DigestDatabase(path), before);
}

// Another program's write lock, which lets the file be read and so copied,
// is waited for before the backup is made: no backup exists while the run
// waits, and Escape ends the wait as an abort that changed nothing.
void LockWaitTest::aWriteLockIsFoundBeforeTheBackup() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    const std::string before = testsupport::DigestDatabase(path);
    BoxAnswerer answerer;
    gs::app::QtDialogs boxes("QEL Gramshift");
    MainWindow form(boxes, Q(path));
    boxes.SetParent(&form);
    form.show();
    // The file must be read before the lock is taken, or the wait would be met while choosing
    // instead of at Start.
    QVERIFY(WaitForPreparation(form));

    auto holder = std::make_unique<LockHolder>(path, "BEGIN IMMEDIATE;");
    QVERIFY(holder->Held());
    answerer.answers = {QMessageBox::Yes};
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Waiting(form), 10000);
    QVERIFY(form.WorkerAlive());
    QCOMPARE(form.exitButton->text(), QStringLiteral("&Abort"));
    QVERIFY(!QFileInfo::exists(Q(gs::BackupPathFor(path))));

    QSignalSpy ended(&form, &MainWindow::conversionEnded);
    QTest::keyClick(&form, Qt::Key_Escape);  // Abort
    QVERIFY(ended.wait(10000));
    // Let go only after conversionEnded, so the end came from Escape and not from a released lock.
    holder.reset();
    QCOMPARE(answerer.seen.back().text,
             QStringLiteral("Conversion aborted. The database was not changed."));
    QVERIFY(!QFileInfo::exists(Q(gs::BackupPathFor(path))));
    QCOMPARE(testsupport::DigestDatabase(path), before);
}

// Every wait before the first write shares one limit: a lock that outlasts
// it is waited for once, said once, and ends in one box; nothing was made.
void LockWaitTest::aLockHeldAtStartIsWaitedForOnce() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    const std::string before = testsupport::DigestDatabase(path);
    BoxAnswerer answerer;
    gs::app::QtDialogs boxes("QEL Gramshift");
    MainWindow form(boxes, Q(path));
    boxes.SetParent(&form);
    form.show();
    QVERIFY(WaitForPreparation(form));
    // Set after the preparation, so the short limit applies to the run started below.
    form.SetLockWait(std::chrono::milliseconds(700));

    auto holder = std::make_unique<LockHolder>(path, "BEGIN IMMEDIATE;");
    QVERIFY(holder->Held());
    answerer.answers = {QMessageBox::Yes};
    QSignalSpy ended(&form, &MainWindow::conversionEnded);
    QElapsedTimer took;
    took.start();
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    QVERIFY(ended.wait(20000));
    // The time is printed for information; no check depends on it.
    qInfo("a lock held at Start: %lld ms to the outcome box (wait 700 ms)",
          static_cast<long long>(took.elapsed()));
    holder.reset();

    // A step that began a wait of its own would say this line again.
    QCOMPARE(MemoLines(form).filter(QString::fromLatin1(kWaiting)).size(), 1);
    // The confirmation and the outcome.
    QCOMPARE(answerer.seen.size(), size_t{2});
    QVERIFY2(answerer.seen.back().text.contains(QStringLiteral("in use by another program")),
             qPrintable(answerer.seen.back().text));
    // Said in the action list too, with what became of the file.
    QVERIFY2(MemoLines(form).last().startsWith(QStringLiteral(
                 "Conversion failed. The database was not changed. The database is in use")),
             qPrintable(MemoLines(form).last()));
    QVERIFY(!QFileInfo::exists(Q(gs::BackupPathFor(path))));
    QCOMPARE(testsupport::DigestDatabase(path), before);
}

// The counterpart of aWriteLockIsFoundBeforeTheBackup with the holder's default BEGIN EXCLUSIVE.
// It also checks that the window still answers during the wait and is ready for another start
// after the abort.
void LockWaitTest::whileStartingCancelLeavesTheFile() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    const std::string before = testsupport::DigestDatabase(path);
    BoxAnswerer answerer;
    gs::app::QtDialogs boxes("QEL Gramshift");
    MainWindow form(boxes, Q(path));
    boxes.SetParent(&form);
    form.show();
    QVERIFY(WaitForPreparation(form));
    QVERIFY(form.startButton->isEnabled());

    auto holder = std::make_unique<LockHolder>(path);
    QVERIFY(holder->Held());
    answerer.answers = {QMessageBox::Yes};
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Waiting(form), 10000);
    QVERIFY(ProbeDelayMs() < 200);
    QCOMPARE(form.exitButton->text(), QStringLiteral("&Abort"));

    QSignalSpy ended(&form, &MainWindow::conversionEnded);
    QTest::keyClick(&form, Qt::Key_Escape);  // Abort
    QVERIFY(ended.wait(10000));
    holder.reset();

    // The worker must be gone by the time conversionEnded arrives, and the prepared file stays
    // usable, so Start is on again without choosing it anew.
    QVERIFY(!form.WorkerAlive());
    QVERIFY(form.startButton->isEnabled());
    QCOMPARE(form.exitButton->text(), QStringLiteral("E&xit"));
    QCOMPARE(answerer.seen.size(), size_t{2});  // the confirmation, then the outcome
    QCOMPARE(answerer.seen.back().text,
             QStringLiteral("Conversion aborted. The database was not changed."));
    QCOMPARE(testsupport::DigestDatabase(path), before);
}
