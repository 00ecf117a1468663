// The real window, driven through its buttons, against small databases.

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QApplication>

#include <fstream>
#include <functional>

#include "AppFixtures.h"
#include "FakeDialogs.h"
#include "MainForm.h"
#include "MainFormTest.h"
#include "conversion/Preparation.h"
#include "support/DatabaseDigest.h"

// Lets a Fixture travel in a QVariant, which the data tables need for addColumn and QFETCH. It has
// to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(Fixture)

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Asks the file through a read-only connection of its own instead of asking the window, so the
// answer is what was really committed.
bool FileIsConverted(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const bool converted = gs::IsAlreadyConverted(db);
    sqlite3_close(db);
    return converted;
}

// Calls `action` once, inside the hand-over that brings the worker's first
// "Starting to edit" line: the worker is then blocked waiting for the window.
void OnFirstPassStart(TForm1& form, std::function<void()> action) {
    // Shared, because the connection outlives this function and its lambda needs a flag that lives
    // as long as it does.
    auto fired = std::make_shared<bool>(false);
    QObject::connect(form.Memo1, &QPlainTextEdit::textChanged, &form, [&form, fired, action] {
        if (*fired || !form.Memo1->toPlainText().contains(QStringLiteral("Starting to edit")))
            return;
        *fired = true;
        // The flag is set before this call: the action may add lines to Memo1, which emits
        // textChanged again from inside it, and the action would otherwise run twice.
        action();
    });
}

}  // namespace

void MainFormTest::startupState_data() {
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("startEnabled");
    QTest::addColumn<bool>("pounds");
    // 1 stands for kilograms, 2 for pounds, and 0 is expected while no database is open.
    QTest::addColumn<int>("unitCode");
    QTest::addColumn<QString>("lastLine");

    // The last line is left empty because the test returns before it would compare it.
    QTest::newRow("file missing") << Fixture::Missing << false << false << false << 0 << QString();
    // Only the start of the line: the path that follows differs with each temporary folder, so the
    // test compares with startsWith.
    QTest::newRow("kilograms") << Fixture::Kilograms << true << true << false << 1
                               << QStringLiteral("QelDB30 started from ");
    QTest::newRow("pounds") << Fixture::Pounds << true << true << true << 2
                            << QStringLiteral("QelDB30 started from ");
    QTest::newRow("already converted") << Fixture::Converted << true << false << false << 1
                                       << QStringLiteral("Database has already been converted!");
}

void MainFormTest::startupState() {
    QFETCH(Fixture, fixture);
    QFETCH(bool, found);
    QFETCH(bool, startEnabled);
    QFETCH(bool, pounds);
    QFETCH(int, unitCode);
    QFETCH(QString, lastLine);

    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, fixture);
    FakeDialogs dialogs;
    // The checks follow the constructor directly, with no event loop in between, so the file has
    // to be opened and read inside it.
    TForm1 form(dialogs, Q(path));

    QCOMPARE(form.windowTitle(), QStringLiteral("Convert load values from Kg or Lbs to grams"));
    QCOMPARE(form.txtPath->text(), found ? Q(path) : QStringLiteral("Not found."));
    QCOMPARE(form.btnStart->isEnabled(), startEnabled);
    QCOMPARE(form.rdoUnitsLb->isChecked(), pounds);
    // Holds for a missing file too: Kg is then marked although the unit code is 0.
    QCOMPARE(form.rdoUnitsKg->isChecked(), !pounds);
    QCOMPARE(form.GetUnitCode(), unitCode);
    QCOMPARE(form.ExitBtn->text(), QStringLiteral("Exit"));
    QVERIFY(dialogs.shown.empty());
    QCOMPARE(form.GetDatabase() != nullptr, found);
    // Without a database the counter shows its resting text and the list stays empty; there are no
    // rows to compare.
    if (!found) {
        QCOMPARE(form.lblProg->text(), QStringLiteral("0 / 100"));
        QVERIFY(MemoLines(form).isEmpty());
        return;
    }
    QVERIFY(form.GetTotalRows() > 0);
    QCOMPARE(form.lblProg->text(), QStringLiteral("0 / %1").arg(form.GetTotalRows()));
    // The bar counts rows, so its maximum and the counter's total must be the same number.
    QCOMPARE(form.ProgressBar->maximum(), form.GetTotalRows());
    const QStringList lines = MemoLines(form);
    QCOMPARE(lines.first(), QStringLiteral("QelDB30 started from ") + Q(path));
    // For a database that can be converted, the first and last line are one and the same; a
    // converted one gets a further line after it.
    QVERIFY(lines.last().startsWith(lastLine));
}

void MainFormTest::unreadableFileEndsTheProgram() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::NotADatabase);
    FakeDialogs dialogs;
    TForm1 form(dialogs, Q(path));

    // The constructor still returns normally and only records that the program should end, so the
    // form can be examined here.
    QVERIFY(form.EndRequested());
    QCOMPARE(dialogs.shown.size(), size_t{1});  // nothing else runs against the file
    QCOMPARE(dialogs.shown[0].text, std::string("Wrong password"));
    QCOMPARE(dialogs.shown[0].caption, std::string("QEL Gramshift"));
    QCOMPARE(dialogs.shown[0].icon, platform::IconKind::Error);
    QCOMPARE(MemoLines(form), QStringList{QStringLiteral("QelDB30 started from ") + Q(path)});
    QVERIFY(!form.btnStart->isEnabled());
}

// The three choices build on each other in one window: each step checks what it changed against
// the state the step before it left.
void MainFormTest::browseChoosesAnotherDatabase() {
    QTemporaryDir first;
    QTemporaryDir second;
    const std::string kilograms = MakeFixture(first, Fixture::Kilograms);
    const std::string pounds = MakeFixture(second, Fixture::Pounds);
    FakeDialogs dialogs;
    TForm1 form(dialogs, Q(kilograms));

    // Cancelled: nothing changes.
    QTest::mouseClick(form.btnBrowse, Qt::LeftButton);
    QCOMPARE(dialogs.shown.back().kind, std::string("choose"));
    QCOMPARE(dialogs.shown.back().text, std::string("SQLite Db files (*.s3db)|*.S3DB"));
    // Still the single line from startup: a cancelled choice does not read the file again.
    QCOMPARE(MemoLines(form).size(), 1);
    QCOMPARE(form.txtPath->text(), Q(kilograms));

    // Another database becomes the current one, in its own unit.
    dialogs.chosenFile = pounds;
    QTest::mouseClick(form.btnBrowse, Qt::LeftButton);
    QCOMPARE(form.GetDatabasePath(), pounds);
    QCOMPARE(form.txtPath->text(), Q(pounds));
    // The unit follows the newly chosen file, from 1 for the first database to 2 for this one.
    QCOMPARE(form.GetUnitCode(), 2);
    QVERIFY(form.rdoUnitsLb->isChecked());
    QCOMPARE(MemoLines(form).last(), QStringLiteral("QelDB30 started from ") + Q(pounds));
    QVERIFY(form.btnStart->isEnabled());

    // A name that does not exist: the box says so and Start is off.
    dialogs.chosenFile = second.filePath(QStringLiteral("gone.s3db")).toStdString();
    QTest::mouseClick(form.btnBrowse, Qt::LeftButton);
    QCOMPARE(form.txtPath->text(), QStringLiteral("Not found."));
    QVERIFY(!form.btnStart->isEnabled());
    // The field says "Not found." while the form keeps the path of the last database it opened, so
    // the two differ after a failed choice.
    QCOMPARE(form.GetDatabasePath(), pounds);
}

// Start must ask before it touches anything: after No there is no worker, no backup file and no
// change in the database.
void MainFormTest::startAnsweredNoChangesNothing() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    const std::string before = testsupport::DigestDatabase(path);
    FakeDialogs dialogs;
    dialogs.answers = {false};
    TForm1 form(dialogs, Q(path));

    QTest::mouseClick(form.btnStart, Qt::LeftButton);

    QCOMPARE(dialogs.shown.size(), size_t{1});
    QCOMPARE(dialogs.shown[0].kind, std::string("confirm"));
    QCOMPARE(dialogs.shown[0].text, std::string("Are you sure you want to convert the load values?"));
    // The confirmation has a shorter caption than the error box in unreadableFileEndsTheProgram.
    QCOMPARE(dialogs.shown[0].caption, std::string("Gramshift"));
    QCOMPARE(dialogs.shown[0].icon, platform::IconKind::Warning);
    QVERIFY(!form.WorkerAlive());
    QCOMPARE(form.ExitBtn->text(), QStringLiteral("Exit"));
    QVERIFY(form.btnStart->isEnabled());
    QVERIFY(!QFileInfo::exists(Q(gs::BackupPathFor(path))));
    QCOMPARE(testsupport::DigestDatabase(path), before);
}

void MainFormTest::startAnsweredYesConverts() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    const std::string before = testsupport::DigestDatabase(path);
    const std::string backup = gs::BackupPathFor(path);
    // Puts a file under the backup's name, so the digest check below also proves that an older
    // backup is replaced. The temporary stream closes at the end of this statement, so the text is
    // written before the window starts.
    std::ofstream(backup) << "an earlier backup";
    FakeDialogs dialogs;
    dialogs.answers = {true};
    TForm1 form(dialogs, Q(path));

    QTest::mouseClick(form.btnStart, Qt::LeftButton);

    // Converting: the window only offers Abort.
    QVERIFY(form.IsConverting());
    // No events are handled between the click and these checks, so the buttons must have changed
    // within the click itself.
    QCOMPARE(form.ExitBtn->text(), QStringLiteral("Abort"));
    QVERIFY(!form.btnStart->isEnabled());
    QVERIFY(!form.btnBrowse->isEnabled());
    QVERIFY(!form.rdoUnits->isEnabled());
    // The backup is complete before the click returns and holds the database as it was before the
    // conversion.
    QCOMPARE(testsupport::DigestDatabase(backup), before);

    QVERIFY(WaitForConversionEnd(form));
    QVERIFY(!form.IsConverting());
    // The worker is let go at the end, so code that needs it must ask while the conversion runs.
    QCOMPARE(form.GetWorker(), nullptr);
    QCOMPARE(form.ExitBtn->text(), QStringLiteral("Exit"));
    QCOMPARE(form.ProgressBar->value(), 0);
    // The file is converted now, so Start stays off while another file can be chosen.
    QVERIFY(!form.btnStart->isEnabled());
    QVERIFY(form.btnBrowse->isEnabled());
    QVERIFY(form.rdoUnits->isEnabled());
    QCOMPARE(dialogs.Texts("message"), std::vector<std::string>{"Conversion finished."});
    QVERIFY(MemoLines(form).contains(QStringLiteral("Conversion finished successfully.")));
    // Both places take the same argument: with 20 rows the text is "20 / 20". The counter keeps
    // the total although the bar has gone back to 0.
    QCOMPARE(form.lblProg->text(),
             QStringLiteral("%1 / %1").arg(form.GetTotalRows()));
    QVERIFY(FileIsConverted(path));

    // Choosing the same file again shows it as converted.
    dialogs.chosenFile = path;
    // Reading the file afresh must recognise the conversion from its content, not from what this
    // window remembers.
    QTest::mouseClick(form.btnBrowse, Qt::LeftButton);
    QCOMPARE(MemoLines(form).last(), QStringLiteral("Database has already been converted!"));
    QVERIFY(!form.btnStart->isEnabled());
}

void MainFormTest::unitChoiceReachesWorker_data() {
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("workerUnit");

    // Two rows choose against the file's own unit; the third clicks the unit that is already
    // marked, which must leave it marked.
    QTest::newRow("kg file, Lb chosen") << Fixture::Kilograms << QStringLiteral("rdoUnitsLb") << 2;
    QTest::newRow("lb file, Kg chosen") << Fixture::Pounds << QStringLiteral("rdoUnitsKg") << 1;
    QTest::newRow("lb file, Lb kept") << Fixture::Pounds << QStringLiteral("rdoUnitsLb") << 2;
}

void MainFormTest::unitChoiceReachesWorker() {
    QFETCH(Fixture, fixture);
    QFETCH(QString, clicked);
    QFETCH(int, workerUnit);

    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, fixture);
    FakeDialogs dialogs;
    dialogs.answers = {true};
    TForm1 form(dialogs, Q(path));

    // Found by object name, so renaming a radio button in the form means changing the data rows as
    // well.
    form.findChild<QRadioButton*>(clicked)->click();
    QCOMPARE(form.GetUnitCode(), workerUnit);
    QTest::mouseClick(form.btnStart, Qt::LeftButton);
    QVERIFY(form.GetWorker() != nullptr);
    // Read before waiting for the end, as GetWorker gives null once the conversion is over.
    QCOMPARE(form.GetWorker()->UnitCode(), workerUnit);
    QVERIFY(WaitForConversionEnd(form));
}

void MainFormTest::abortRollsBack() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    const std::string before = testsupport::DigestDatabase(path);
    FakeDialogs dialogs;
    dialogs.answers = {true};
    TForm1 form(dialogs, Q(path));
    // Starts as false, so the test also fails if the action never ran.
    bool exitAtOnce = false;
    // Clicking inside the hand-over fixes the moment: the worker has begun its first pass and
    // cannot go on until the click has been handled.
    OnFirstPassStart(form, [&] {
        QTest::mouseClick(form.ExitBtn, Qt::LeftButton);
        // Looked at right after the click: the window is back in its idle state without waiting
        // for the worker's rollback.
        exitAtOnce = form.ExitBtn->text() == QStringLiteral("Exit") && !form.IsConverting() &&
                     form.GetWorker() == nullptr;
    });

    QTest::mouseClick(form.btnStart, Qt::LeftButton);
    QVERIFY(WaitForConversionEnd(form));

    QVERIFY(exitAtOnce);
    QVERIFY(MemoLines(form).contains(QStringLiteral("Aborted by user")));
    QCOMPARE(MemoLines(form).last(), QStringLiteral("Canceling changes."));
    // An aborted run ends in the same message as a finished one; the lines in the list tell them
    // apart.
    QCOMPARE(dialogs.Texts("message"), std::vector<std::string>{"Conversion finished."});
    QCOMPARE(form.ProgressBar->value(), 0);
    // After an abort Start stays off although the file is unchanged, while Browse is available.
    QVERIFY(!form.btnStart->isEnabled());
    QVERIFY(form.btnBrowse->isEnabled());
    QCOMPARE(testsupport::DigestDatabase(path), before);
}

void MainFormTest::closingDuringConversionRollsBackAndEnds() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    const std::string before = testsupport::DigestDatabase(path);
    FakeDialogs dialogs;
    dialogs.answers = {true};
    TForm1 form(dialogs, Q(path));
    // The window must be shown, since the event loop below ends when the last visible window
    // closes.
    form.show();
    // Starts as true, so a close that was never tried fails the check below as well.
    bool closedAtOnce = true;
    // The worker is blocked in a hand-over to the window when the close comes.
    OnFirstPassStart(form, [&] { closedAtOnce = form.close(); });
    QTest::mouseClick(form.btnStart, Qt::LeftButton);

    // The program's own loop: it returns once the last window has closed.
    QTimer::singleShot(300000, qApp, [] { QCoreApplication::exit(1); });  // hang guard
    // 0 comes from the normal end after the last window closed; the guard's exit would give 1.
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY(!closedAtOnce);  // it waited for the rollback
    QVERIFY(!form.isVisible());
    QVERIFY(!form.WorkerAlive());
    // Unlike an abort by button, closing leaves no message behind to be answered.
    QVERIFY(dialogs.Texts("message").empty());
    QCOMPARE(MemoLines(form).last(), QStringLiteral("Canceling changes."));
    QCOMPARE(testsupport::DigestDatabase(path), before);
}

void MainFormTest::exitWhenIdleCloses() {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    TForm1 form(dialogs, Q(MakeFixture(dir, Fixture::Kilograms)));
    form.show();
    // Makes sure the window was really on screen, so that being invisible afterwards means it
    // closed.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.ExitBtn, Qt::LeftButton);
    // With no conversion running, the click closes the window before it returns; there is no
    // rollback to wait for.
    QVERIFY(!form.isVisible());
}

void MainFormTest::failedConversionSaysSo() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::FailsToWrite);
    const std::string before = testsupport::DigestDatabase(path);
    FakeDialogs dialogs;
    dialogs.answers = {true};
    TForm1 form(dialogs, Q(path));

    QTest::mouseClick(form.btnStart, Qt::LeftButton);
    QVERIFY(WaitForConversionEnd(form));

    // A failure is reported in a box of its own kind and must not also announce a finished
    // conversion.
    QVERIFY(dialogs.Texts("message").empty());
    const std::vector<std::string> boxes = dialogs.Texts("box");
    QCOMPARE(boxes.size(), size_t{1});
    const QString text = Q(boxes[0]);
    // What became of the file comes first and the cause follows on the next line.
    QVERIFY2(text.startsWith(QStringLiteral("Conversion failed. The database was not changed.\n")),
             qPrintable(text));
    // The fixture's own refusal text has to come through, which shows that the real cause reaches
    // the user.
    QVERIFY2(text.contains(QStringLiteral("refused by the fixture")), qPrintable(text));
    QCOMPARE(form.ProgressBar->value(), 0);
    QVERIFY(!form.btnStart->isEnabled());
    // The failed write must leave no trace of the rows handled before it.
    QCOMPARE(testsupport::DigestDatabase(path), before);
}
