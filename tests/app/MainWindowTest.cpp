// The real window, driven through its buttons and keys, against small
// databases; every box is the real QMessageBox, answered from a timer.

#include "MainWindowTest.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>

#include "AppFixtures.h"
#include "BoxAnswerer.h"
#include "MainWindow.h"
#include "QtDialogs.h"
#include "conversion/PreFlight.h"
#include "conversion/Preparation.h"
#include "database/Statement.h"
#include "platform/Elevation.h"
#include "support/DatabaseDigest.h"

Q_DECLARE_METATYPE(Fixture)

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

bool FileIsConverted(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const bool converted = gs::IsAlreadyConverted(db);
    sqlite3_close(db);
    return converted;
}

// The window as the program builds it: real boxes, parented to the window.
struct Window {
    explicit Window(const std::string& path) : form(boxes, Q(path)) {
        boxes.SetParent(&form);
        form.show();
        ok = QTest::qWaitForWindowExposed(&form) && WaitForPreparation(form);
    }
    gs::app::QtDialogs boxes{"QEL Gramshift"};
    MainWindow form;
    bool ok = false;
};

// Calls `action` once, inside the hand-over that brings the worker's first
// "Starting to edit" line: the worker is then blocked waiting for the window.
void OnFirstPassStart(MainWindow& form, std::function<void()> action) {
    auto fired = std::make_shared<bool>(false);
    QObject::connect(form.actionList, &QPlainTextEdit::textChanged, &form, [&form, fired, action] {
        if (*fired || !form.actionList->toPlainText().contains(QStringLiteral("Starting to edit")))
            return;
        *fired = true;
        action();
    });
}

// Start, answered Yes, and the end of the conversion.
bool ConvertAnsweringYes(MainWindow& form, BoxAnswerer& answerer) {
    answerer.answers.push_back(QMessageBox::Yes);
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    if (!form.WorkerAlive() && !form.JobRunning()) return false;
    QSignalSpy ended(&form, &MainWindow::conversionEnded);
    return ended.wait(300000);
}

}  // namespace

void MainWindowTest::init() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
    // Counts are shown in the user's locale; the tests read them in one that groups digits.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void MainWindowTest::startupState_data() {
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<bool>("startEnabled");
    QTest::addColumn<bool>("pounds");
    QTest::addColumn<QString>("lastLine");

    QTest::newRow("file missing") << Fixture::Missing << false << false
                                  << QStringLiteral("Not found.");
    QTest::newRow("kilograms") << Fixture::Kilograms << true << false
                               << QStringLiteral(
                                      "Loads are stored in Kg, from the site's settings.");
    QTest::newRow("pounds") << Fixture::Pounds << true << true
                            << QStringLiteral("Loads are stored in Lb, from the site's settings.");
    QTest::newRow("no settings") << Fixture::NoSettings << true << false
                                 << QStringLiteral(
                                        "The site's settings name no unit: the loads "
                                        "are taken as Kg.");
    QTest::newRow("already converted") << Fixture::Converted << false << false
                                       << QStringLiteral(
                                              "Its loads are stored in grams; there is "
                                              "nothing to convert.");
}

void MainWindowTest::startupState() {
    QFETCH(Fixture, fixture);
    QFETCH(bool, startEnabled);
    QFETCH(bool, pounds);
    QFETCH(QString, lastLine);

    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, fixture);
    BoxAnswerer answerer;
    Window window(path);
    MainWindow& form = window.form;
    QVERIFY(window.ok);

    QCOMPARE(form.windowTitle(), QStringLiteral("QEL Gramshift - qel.s3db"));
    QCOMPARE(form.pathEdit->text(), Q(path));  // kept, found or not
    QCOMPARE(form.startButton->isEnabled(), startEnabled);
    QCOMPARE(form.exitButton->text(), QStringLiteral("E&xit"));
    QVERIFY2(answerer.seen.empty(), qPrintable(answerer.Texts().join(QLatin1Char('|'))));
    QCOMPARE(MemoLines(form).last(), lastLine);
    if (fixture == Fixture::Missing) return;
    if (fixture == Fixture::Converted) {
        // Grams by now: no unit is shown or said for it.
        QVERIFY(!form.kilogramsButton->isChecked() && !form.poundsButton->isChecked());
        QVERIFY(MemoLines(form).filter(QStringLiteral("Loads are stored in")).isEmpty());
        QVERIFY(MemoLines(form).contains(QStringLiteral("Database has already been converted!")));
        return;
    }
    QCOMPARE(form.poundsButton->isChecked(), pounds);
    QCOMPARE(form.kilogramsButton->isChecked(), !pounds);
    QVERIFY(form.GetTotalRows() > 0);
    QCOMPARE(form.rowCounter->text(), QStringLiteral("0 / %1").arg(form.GetTotalRows()));
    QCOMPARE(MemoLines(form).first(), QStringLiteral("QelDB30 started from ") + Q(path));
}

void MainWindowTest::fileThatCannotBeUsed_data() {
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<QString>("box");
    // What was found first; "Wrong password", the engine's word for such a file, after it.
    QTest::newRow("text file") << Fixture::NotADatabase
                               << QStringLiteral(
                                      "This file holds text, not an SQLite database.\n"
                                      "Wrong password");
    QTest::newRow("random bytes")
        << Fixture::RandomBytes
        << QStringLiteral(
               "This file is not an SQLite database, or it is encrypted with a password "
               "this program does not have.\nWrong password");
    QTest::newRow("damaged database")
        << Fixture::DamagedDatabase
        << QStringLiteral(
               "The file is an SQLite database that could not be read (file is not a "
               "database).\nWrong password");
    QTest::newRow("empty file")
        << Fixture::EmptyFile
        << QStringLiteral("This file is empty (0 bytes): it is not a QEL client database.");
    QTest::newRow("another program's database")
        << Fixture::NotAClientDatabase
        << QStringLiteral(
               "This file is not a QEL client database (no table TrExercs, HiExercs, "
               "P_MaxTest, SCTempl, TrProgs or SpSet).");
}

void MainWindowTest::fileThatCannotBeUsed() {
    QFETCH(Fixture, fixture);
    QFETCH(QString, box);
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, fixture);
    const std::string before = testsupport::DigestDatabase(path);
    BoxAnswerer answerer;
    Window window(path);
    QVERIFY(window.ok);

    // One box, and the window stays with the chosen path, not ready.
    QCOMPARE(answerer.Texts(), QStringList{box});
    QCOMPARE(answerer.seen[0].caption, QStringLiteral("QEL Gramshift"));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(window.form.pathEdit->text(), Q(path));
    QVERIFY(!window.form.startButton->isEnabled());
    QVERIFY(window.form.browseButton->isEnabled());
    QCOMPARE(testsupport::DigestDatabase(path), before);
}

void MainWindowTest::textFileThenDatabaseConverts() {
    QTemporaryDir textDir;
    QTemporaryDir dbDir;
    const std::string text = MakeFixture(textDir, Fixture::NotADatabase);
    const std::string database = MakeFixture(dbDir, Fixture::Kilograms);
    BoxAnswerer answerer;
    gs::app::QtDialogs boxes("QEL Gramshift");
    MainWindow form(boxes, QString());
    boxes.SetParent(&form);
    form.show();

    answerer.fileToChoose = Q(text);
    QTest::mouseClick(form.browseButton, Qt::LeftButton);
    QVERIFY(WaitForPreparation(form));
    QCOMPARE(answerer.seen.size(), size_t{1});
    QVERIFY(answerer.seen[0].text.endsWith(QStringLiteral("\nWrong password")));
    QVERIFY(form.isVisible());

    answerer.fileToChoose = Q(database);
    QTest::mouseClick(form.browseButton, Qt::LeftButton);
    QVERIFY(WaitForPreparation(form));
    QCOMPARE(form.pathEdit->text(), Q(database));
    QVERIFY(ConvertAnsweringYes(form, answerer));
    QVERIFY(FileIsConverted(database));
    QVERIFY(answerer.seen.back().text.startsWith(QStringLiteral("Conversion finished.\n")));
}

// Nothing of a good file stays on screen once another is chosen, whether that
// one is missing, not a database or a database of its own.
void MainWindowTest::aFailedChoiceForgetsTheFileBefore() {
    QTemporaryDir dir;
    const std::string pounds = MakeFixture(dir, Fixture::Pounds);
    QTemporaryDir other;
    const std::string text = MakeFixture(other, Fixture::NotADatabase);
    for (const QString& bad : {Q(text), Q(pounds + ".gone.s3db")}) {
        BoxAnswerer answerer;
        gs::app::QtDialogs boxes("QEL Gramshift");
        MainWindow form(boxes, Q(pounds));
        boxes.SetParent(&form);
        form.show();
        QVERIFY(WaitForPreparation(form));
        QVERIFY(form.poundsButton->isChecked());
        QVERIFY(form.rowCounter->text() != QStringLiteral("0 / 0"));
        QVERIFY(form.startButton->isEnabled());

        // Dropped, as a file dialog offers only files that exist.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(bad)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &dropped);
        QVERIFY(WaitForPreparation(form));
        QCOMPARE(form.pathEdit->text(), bad);
        QVERIFY(!form.kilogramsButton->isChecked() && !form.poundsButton->isChecked());
        QCOMPARE(form.rowCounter->text(), QStringLiteral("0 / 0"));
        QCOMPARE(form.GetTotalRows(), 0);
        QVERIFY(!form.startButton->isEnabled());
    }
}

void MainWindowTest::browseOpensInTheCurrentFolder() {
    QTemporaryDir first;
    QTemporaryDir second;
    const std::string kilograms = MakeFixture(first, Fixture::Kilograms);
    const std::string pounds = MakeFixture(second, Fixture::Pounds);
    BoxAnswerer answerer;
    Window window(kilograms);
    MainWindow& form = window.form;

    // Cancelled: nothing changes.
    QTest::mouseClick(form.browseButton, Qt::LeftButton);
    QCOMPARE(answerer.dialogFolders, QStringList{QFileInfo(Q(kilograms)).absolutePath()});
    // Titled for what it is for, and offering other files when the database has another name.
    QCOMPARE(answerer.dialogTitles, QStringList{QStringLiteral("Choose the client database")});
    QCOMPARE(answerer.dialogFilters.front(),
             (QStringList{QStringLiteral("SQLite Db files (*.s3db) (*.s3db)"),
                          QStringLiteral("All files (*) (*)")}));
    QCOMPARE(form.pathEdit->text(), Q(kilograms));
    QVERIFY(!form.JobRunning());

    // Another database becomes the current one, in its own unit, and its
    // folder is remembered for the next start of the program.
    answerer.fileToChoose = Q(pounds);
    QTest::mouseClick(form.browseButton, Qt::LeftButton);
    QVERIFY(WaitForPreparation(form));
    QCOMPARE(form.pathEdit->text(), Q(pounds));
    QVERIFY(form.poundsButton->isChecked());
    QVERIFY(form.startButton->isEnabled());
    QCOMPARE(QSettings().value(QStringLiteral("lastFolder")).toString(),
             QFileInfo(Q(pounds)).absolutePath());

    // A window whose file's folder does not exist opens in the remembered one.
    Window other("/nonexistent-folder/qel.s3db");
    QTest::mouseClick(other.form.browseButton, Qt::LeftButton);
    QCOMPARE(answerer.dialogFolders.last(), QFileInfo(Q(pounds)).absolutePath());
}

void MainWindowTest::startAnsweredNoChangesNothing() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    const std::string before = testsupport::DigestDatabase(path);
    BoxAnswerer answerer;
    Window window(path);
    MainWindow& form = window.form;

    answerer.answers = {QMessageBox::No};
    QTest::mouseClick(form.startButton, Qt::LeftButton);

    QCOMPARE(answerer.seen.size(), size_t{1});
    const SeenBox& box = answerer.seen[0];
    QCOMPARE(box.caption, QStringLiteral("QEL Gramshift"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.defaultButton, QMessageBox::No);
    QCOMPARE(box.text,
             QStringLiteral("Are you sure you want to convert the load values?\n\n"
                            "File: %1\nUnit: Kg, from the site's settings\n"
                            "Rows to convert: %2\nBackup: %3")
                 .arg(Q(path), QString::number(form.GetTotalRows()), Q(gs::BackupPathFor(path))));
    QVERIFY(!form.WorkerAlive());
    QVERIFY(form.startButton->isEnabled());
    QVERIFY(!QFileInfo::exists(Q(gs::BackupPathFor(path))));
    QCOMPARE(testsupport::DigestDatabase(path), before);
}

void MainWindowTest::confirmationNamesTheUnitAndItsSource_data() {
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("unitLine");
    QTest::addColumn<int>("workerUnit");
    QTest::addColumn<QString>("warning");  // the box's first line when the settings say otherwise

    QTest::newRow("kg file, Lb chosen")
        << Fixture::Kilograms << QStringLiteral("poundsButton")
        << QStringLiteral("Lb, chosen here; the settings say Kg") << 2
        << QStringLiteral(
               "WARNING: the site's settings say the loads "
               "are in Kg, but Lb was chosen here.");
    QTest::newRow("lb file, Kg chosen")
        << Fixture::Pounds << QStringLiteral("kilogramsButton")
        << QStringLiteral("Kg, chosen here; the settings say Lb") << 1
        << QStringLiteral(
               "WARNING: the site's settings say the loads "
               "are in Lb, but Kg was chosen here.");
    QTest::newRow("lb file, Lb kept")
        << Fixture::Pounds << QStringLiteral("poundsButton")
        << QStringLiteral("Lb, from the site's settings") << 2 << QString();
    QTest::newRow("no settings, Kg kept")
        << Fixture::NoSettings << QStringLiteral("kilogramsButton")
        << QStringLiteral("Kg, as the site's settings name no unit") << 1 << QString();
    QTest::newRow("no settings, Lb chosen")
        << Fixture::NoSettings << QStringLiteral("poundsButton")
        << QStringLiteral("Lb, chosen here; the settings name no unit") << 2 << QString();
}

void MainWindowTest::confirmationNamesTheUnitAndItsSource() {
    QFETCH(Fixture, fixture);
    QFETCH(QString, clicked);
    QFETCH(QString, unitLine);
    QFETCH(int, workerUnit);
    QFETCH(QString, warning);

    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, fixture);
    BoxAnswerer answerer;
    Window window(path);
    MainWindow& form = window.form;

    // On its round indicator: a radio button takes clicks on itself and its text only.
    auto* radio = form.findChild<QRadioButton*>(clicked);
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
    QCOMPARE(gs::UnitNumber(form.GetUnit()), workerUnit);
    QVERIFY(ConvertAnsweringYes(form, answerer));
    QVERIFY2(
        answerer.seen[0].text.contains(QStringLiteral("\nUnit: ") + unitLine + QLatin1Char('\n')),
        qPrintable(answerer.seen[0].text));
    const QString firstLine = answerer.seen[0].text.section(QLatin1Char('\n'), 0, 0);
    if (warning.isEmpty())
        QCOMPARE(firstLine, QStringLiteral("Are you sure you want to convert the load values?"));
    else
        QVERIFY2(firstLine.startsWith(warning), qPrintable(firstLine));
    QVERIFY(FileIsConverted(path));
    // The finish box names the unit the loads were converted from.
    const QString unit = unitLine.left(2);
    QVERIFY2(answerer.seen.back().text.contains(QStringLiteral(" rows converted from ") + unit +
                                                QStringLiteral(" to grams")),
             qPrintable(answerer.seen.back().text));
}

void MainWindowTest::convertsAgainAfterAbortAndEndsCleanly() {
    QTemporaryDir dir;
    // Large enough that the run is still converting when the window hears of
    // its first pass: it reports without waiting for the window.
    const std::string path = MakeFixture(dir, Fixture::Kilograms, 200000);
    const std::string before = testsupport::DigestDatabase(path);
    BoxAnswerer answerer;
    Window window(path);
    MainWindow& form = window.form;
    form.show();
    bool exitAtOnce = false;
    OnFirstPassStart(form, [&] {
        QTest::mouseClick(form.exitButton, Qt::LeftButton);
        // One click is enough: the run is told to stop and the button waits for its rollback.
        exitAtOnce = !form.IsConverting() && !form.exitButton->isEnabled();
    });

    // Aborted: the box says so, nothing changed, and Start is offered again.
    QVERIFY(ConvertAnsweringYes(form, answerer));
    QVERIFY(exitAtOnce);
    QVERIFY(!form.WorkerAlive());
    QVERIFY(MemoLines(form).contains(QStringLiteral("Aborted by user")));
    QCOMPARE(MemoLines(form).last(), QStringLiteral("Canceling changes."));
    QCOMPARE(answerer.seen.back().text,
             QStringLiteral("Conversion aborted. The database was not changed."));
    QCOMPARE(testsupport::DigestDatabase(path), before);
    // Nothing of the run stays on screen but how it ended.
    QCOMPARE(form.stageLabel->text(), QStringLiteral("Aborted; nothing was changed."));
    QCOMPARE(form.rowCounter->text(),
             QStringLiteral("0 / ") + QLocale().toString(form.GetTotalRows()));
    QCOMPARE(form.timeLeftLabel->text(), QString());
    QCOMPARE(form.progressBar->value(), 0);
    QVERIFY(form.startButton->isEnabled());
    QCOMPARE(form.exitButton->text(), QStringLiteral("E&xit"));

    // The window goes on serving: a second conversion of the same file completes.
    QVERIFY(ConvertAnsweringYes(form, answerer));
    QVERIFY(FileIsConverted(path));
    const QString finished = answerer.seen.back().text;
    const int rows = form.GetTotalRows();
    QVERIFY(rows >= 1000 && rows < 1000000);
    const QString grouped =
        QStringLiteral("%1,%2").arg(rows / 1000).arg(rows % 1000, 3, 10, QLatin1Char('0'));
    QVERIFY2(finished.startsWith(QStringLiteral("Conversion finished.\n") + grouped +
                                 QStringLiteral(" rows converted from Kg to grams in ")),
             qPrintable(finished));
    QVERIFY2(finished.contains(QStringLiteral("The backup is %1.\nThe result was proven against "
                                              "the backup before it was committed.\nThe report is ")
                                   .arg(Q(gs::BackupPathFor(path)))),
             qPrintable(finished));
    // The report it names is there, beside the database.
    const QString report = finished.section(QStringLiteral("The report is "), 1).chopped(1);
    QVERIFY2(report.endsWith(QStringLiteral(".html")) && QFileInfo::exists(report),
             qPrintable(report));
    QVERIFY(MemoLines(form).contains(QStringLiteral("Proving the result against the backup...")));
    QVERIFY(!form.startButton->isEnabled());
    QCOMPARE(form.stageLabel->text(), QStringLiteral("Converted."));
    QCOMPARE(form.rowCounter->text(), grouped + QStringLiteral(" / ") + grouped);
    QCOMPARE(form.progressBar->value(), form.progressBar->maximum());
    QCOMPARE(form.timeLeftLabel->text(), QString());

    // And the program still closes.
    QTest::mouseClick(form.exitButton, Qt::LeftButton);
    QVERIFY(!form.isVisible());
}

void MainWindowTest::closingDuringConversionRollsBackAndEnds() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms, 200000);
    const std::string before = testsupport::DigestDatabase(path);
    BoxAnswerer answerer;
    Window window(path);
    MainWindow& form = window.form;
    form.show();
    bool closedAtOnce = true;
    OnFirstPassStart(form, [&] { closedAtOnce = form.close(); });
    answerer.answers = {QMessageBox::Yes};
    QTest::mouseClick(form.startButton, Qt::LeftButton);

    // The program's own loop: it returns once the last window has closed.
    QTimer::singleShot(300000, qApp, [] { QCoreApplication::exit(1); });  // hang guard
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY(!closedAtOnce);  // it waited for the rollback
    QVERIFY(!form.isVisible());
    QVERIFY(!form.WorkerAlive());
    QCOMPARE(answerer.seen.size(), size_t{1});  // the confirmation only
    QCOMPARE(MemoLines(form).last(), QStringLiteral("Canceling changes."));
    QCOMPARE(testsupport::DigestDatabase(path), before);
}

void MainWindowTest::failedConversionSaysSoAndOffersStartAgain_data() {
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a write refused")
        << Fixture::FailsToWrite << QStringLiteral("refused by the fixture");
    QTest::newRow("not proven against the backup")
        << Fixture::AlteredBeforeCommit
        << QStringLiteral("\nThe conversion could not be proven against the backup: SpSet rowid ");
}

void MainWindowTest::failedConversionSaysSoAndOffersStartAgain() {
    QFETCH(Fixture, fixture);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, fixture);
    const std::string before = testsupport::DigestDatabase(path);
    BoxAnswerer answerer;
    Window window(path);
    MainWindow& form = window.form;

    QVERIFY(ConvertAnsweringYes(form, answerer));

    const SeenBox& box = answerer.seen.back();
    QVERIFY2(
        box.text.startsWith(QStringLiteral("Conversion failed. The database was not changed.\n")),
        qPrintable(box.text));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(form.progressBar->value(), 0);
    QCOMPARE(form.stageLabel->text(), QStringLiteral("Failed; nothing was changed."));
    QCOMPARE(form.timeLeftLabel->text(), QString());
    QVERIFY(form.startButton->isEnabled());
    QCOMPARE(testsupport::DigestDatabase(path), before);
}

void MainWindowTest::keyboard() {
    QTemporaryDir dir;
    Window window(MakeFixture(dir, Fixture::Kilograms));
    MainWindow& form = window.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Mnemonics, the default button and the reading order of Tab.
    QCOMPARE(form.startButton->text(), QStringLiteral("&Start"));
    QCOMPARE(form.browseButton->text(), QStringLiteral("&Browse..."));
    QCOMPARE(form.kilogramsButton->text(), QStringLiteral("&Kg"));
    QCOMPARE(form.poundsButton->text(), QStringLiteral("&Lb"));
    QVERIFY(form.startButton->isDefault());

    // One letter, one control: the Exit button's other captions included.
    QStringList captions{QStringLiteral("&Abort"), QStringLiteral("&Cancel")};
    for (const QAbstractButton* button : form.findChildren<QAbstractButton*>())
        captions << button->text();
    for (const QLabel* label : form.findChildren<QLabel*>()) captions << label->text();
    QString letters;
    for (const QString& caption : captions) {
        const qsizetype at = caption.indexOf(QLatin1Char('&'));
        if (at < 0 || at + 1 >= caption.size()) continue;
        const QChar letter = caption.at(at + 1).toLower();
        QVERIFY2(!letters.contains(letter), qPrintable(caption));
        letters += letter;
    }
    form.pathEdit->setFocus();
    const QList<QWidget*> order{form.pathEdit, form.browseButton, form.kilogramsButton,
                                form.startButton, form.exitButton};
    for (QWidget* expected : order) {
        QCOMPARE(QApplication::focusWidget(), expected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }

    // Every control a screen reader can land on has a name.
    for (QWidget* control : form.findChildren<QWidget*>()) {
        if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(&form)) continue;
        const bool ownControl = control->parent() == &form || control->parent() == form.unitBox;
        if (!ownControl) continue;
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }

    // Alt+L chooses pounds; Enter from the path field means Start, which asks first.
    BoxAnswerer answerer;
    QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
    QTRY_VERIFY(form.poundsButton->isChecked());  // a mnemonic clicks after a short animation
    QCOMPARE(form.GetUnit(), gs::Unit::Pounds);
    form.pathEdit->setFocus();
    answerer.answers = {QMessageBox::No};
    QTest::keyClick(form.pathEdit, Qt::Key_Return);
    QCOMPARE(answerer.seen.size(), size_t{1});
    QVERIFY(answerer.seen[0].text.contains(QStringLiteral("Unit: Lb, chosen here")));
}

void MainWindowTest::escapeExitsWhenIdle() {
    QTemporaryDir dir;
    Window window(MakeFixture(dir, Fixture::Kilograms));
    window.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&window.form));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!window.form.isVisible());
}

void MainWindowTest::titleShowsFileAndProgress() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms, 2000);
    BoxAnswerer answerer;
    Window window(path);
    MainWindow& form = window.form;
    QStringList titles;
    connect(&form, &QWidget::windowTitleChanged, &form, [&](const QString& t) { titles << t; });

    QVERIFY(ConvertAnsweringYes(form, answerer));
    QVERIFY2(titles.contains(QStringLiteral("100% - QEL Gramshift - qel.s3db")),
             qPrintable(titles.join(QLatin1Char('|'))));
    QCOMPARE(form.windowTitle(), QStringLiteral("QEL Gramshift - qel.s3db"));
}

void MainWindowTest::actionListFollowsItsLastLine() {
    QTemporaryDir dir;
    Window window(MakeFixture(dir, Fixture::Kilograms));
    MainWindow& form = window.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    gs::app::QtLineList list(*form.actionList);
    for (int i = 0; i < 60; ++i) list.AppendLine("line " + std::to_string(i));
    form.actionList->verticalScrollBar()->setValue(0);  // the user scrolled up
    list.AppendLine("Canceling changes.");
    QApplication::processEvents();
    QScrollBar* bar = form.actionList->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

void MainWindowTest::droppedDatabaseIsChosen() {
    QTemporaryDir first;
    QTemporaryDir second;
    BoxAnswerer answerer;
    Window window(MakeFixture(first, Fixture::Kilograms));
    MainWindow& form = window.form;
    const std::string pounds = MakeFixture(second, Fixture::Pounds);
    QFile other(second.filePath(QStringLiteral("notes.txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));

    struct Case {
        QString file;
        bool accepted;
    };
    for (const Case& drop : {Case{other.fileName(), false}, Case{Q(pounds), true}}) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(drop.file)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QCOMPARE(enter.isAccepted(), drop.accepted);
        if (!drop.accepted) continue;
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &dropped);
    }
    QVERIFY(WaitForPreparation(form));
    QCOMPARE(form.pathEdit->text(), Q(pounds));
    QVERIFY(form.poundsButton->isChecked());
}

namespace {

// Presses Alt+R and waits until the restore and the reading of the file
// after it are over, every box on the way answered as `answers` say.
bool RestoreByKeyboard(MainWindow& form, BoxAnswerer& answerer,
                       std::initializer_list<QMessageBox::StandardButton> answers) {
    answerer.answers.insert(answerer.answers.end(), answers);
    // A box that just closed may have left no window active.
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) return false;
    QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier);
    QElapsedTimer clock;
    clock.start();
    // The mnemonic clicks after a short animation; then the job runs.
    while (clock.elapsed() < 60000) {
        QTest::qWait(20);
        if (answerer.answers.empty() && !form.JobRunning()) return true;
    }
    qWarning() << "answers left" << answerer.answers.size() << "job" << form.JobRunning() << "boxes"
               << answerer.Texts();
    return false;
}

std::vector<std::string> KeptFiles(const QTemporaryDir& dir) {
    std::vector<std::string> kept;
    for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*.before-restore-*")}))
        kept.push_back(dir.filePath(name).toStdString());
    return kept;
}

}  // namespace

void MainWindowTest::restoreBackupAsksAndAsksAgainBeforeForcing() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    const std::string original = testsupport::DigestDatabase(path);
    BoxAnswerer answerer;
    Window window(path);
    QVERIFY(window.ok);
    MainWindow& form = window.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.restoreButton->text(), QStringLiteral("&Restore backup..."));
    QVERIFY(!form.restoreButton->isEnabled());  // no backup yet

    QVERIFY(ConvertAnsweringYes(form, answerer));
    QVERIFY(FileIsConverted(path));
    QTRY_VERIFY(form.restoreButton->isEnabled());
    testsupport::ExecSql(path, "UPDATE Persons SET LastName = 'Edited' WHERE rowid = 1;");
    const std::string edited = testsupport::DigestDatabase(path);

    // Refused, and no to the forced restore: nothing changes.
    size_t boxes = answerer.seen.size();
    QVERIFY(RestoreByKeyboard(form, answerer, {QMessageBox::Yes, QMessageBox::No}));
    QCOMPARE(answerer.seen.size(), boxes + 2);
    QVERIFY(answerer.seen[boxes].text.startsWith(
        QStringLiteral("Put the backup back into the database?")));
    const QString second = answerer.seen[boxes + 1].text;
    QVERIFY2(second.contains(QStringLiteral("was changed since its conversion")),
             qPrintable(second));
    QVERIFY2(second.contains(QStringLiteral("Persons: 1 row differs")), qPrintable(second));
    QCOMPARE(testsupport::DigestDatabase(path), edited);
    QVERIFY(KeptFiles(dir).empty());
    QVERIFY(WaitForPreparation(form));
    QVERIFY(form.restoreButton->isEnabled());

    // Yes twice: the edited file is kept, the backup is back.
    boxes = answerer.seen.size();
    QVERIFY(RestoreByKeyboard(form, answerer, {QMessageBox::Yes, QMessageBox::Yes}));
    QVERIFY(WaitForPreparation(form));
    QCOMPARE(answerer.seen.size(), boxes + 3);
    const QString restored = Q("The backup " + gs::BackupPathFor(path) + " was restored: " + path +
                               " is as it was before the conversion.");
    QVERIFY2(answerer.seen[boxes + 2].text.startsWith(restored),
             qPrintable(answerer.seen[boxes + 2].text));
    QCOMPARE(testsupport::DigestDatabase(path), original);
    const std::vector<std::string> kept = KeptFiles(dir);
    QCOMPARE(kept.size(), size_t{1});
    QCOMPARE(testsupport::DigestDatabase(kept[0]), edited);
    QVERIFY(!FileIsConverted(path));
    QVERIFY(form.startButton->isEnabled());  // read afresh: it can be converted again

    // Converted again and untouched since: one question, and it is restored.
    QVERIFY(ConvertAnsweringYes(form, answerer));
    boxes = answerer.seen.size();
    QVERIFY(RestoreByKeyboard(form, answerer, {QMessageBox::Yes}));
    QVERIFY(WaitForPreparation(form));
    QCOMPARE(answerer.seen.size(), boxes + 2);
    QCOMPARE(answerer.seen[boxes + 1].text, restored);
    QCOMPARE(testsupport::DigestDatabase(path), original);
    QCOMPARE(KeptFiles(dir).size(), size_t{1});
}

namespace {

// What happened to the file in the window before Restore is looked at.
enum class Before {
    Nothing,        // prepared only
    Converted,      // converted in the window, its backup beside it
    Aborted,        // a conversion aborted (its backup withdrawn)
    FailedToStart,  // a conversion that failed (its backup withdrawn)
    Restored,       // converted, then restored in the window
};

}  // namespace

Q_DECLARE_METATYPE(Before)

void MainWindowTest::restoreOfferedOnlyForAConvertedFileWithABackup_data() {
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>(
        "earlierBackup");  // a copy of the file lies beside it under the backup's name
    QTest::addColumn<Before>("before");
    QTest::addColumn<bool>("offered");

    QTest::newRow("never converted, a backup's name beside it")
        << Fixture::Kilograms << 200 << true << Before::Nothing << false;
    QTest::newRow("converted elsewhere, no backup")
        << Fixture::Converted << 200 << false << Before::Nothing << false;
    QTest::newRow("converted here, its backup beside it")
        << Fixture::Kilograms << 200 << false << Before::Converted << true;
    // Large enough that the run is still converting when the window hears of its first pass.
    QTest::newRow("after an abort, an earlier backup beside it")
        << Fixture::Kilograms << 200000 << true << Before::Aborted << false;
    QTest::newRow("after a failed start, an earlier backup beside it")
        << Fixture::FailsToWrite << 200 << true << Before::FailedToStart << false;
    QTest::newRow("after a finished restore")
        << Fixture::Kilograms << 200 << false << Before::Restored << false;
}

// Restore undoes a conversion: it is offered only while the file is
// converted and a backup lies beside it to undo it with.
void MainWindowTest::restoreOfferedOnlyForAConvertedFileWithABackup() {
    QFETCH(Fixture, fixture);
    QFETCH(int, rows);
    QFETCH(bool, earlierBackup);
    QFETCH(Before, before);
    QFETCH(bool, offered);

    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, fixture, rows);
    if (earlierBackup) testsupport::CopyFileReplacing(path, gs::BackupPathFor(path));
    BoxAnswerer answerer;
    Window window(path);
    QVERIFY(window.ok);
    MainWindow& form = window.form;
    switch (before) {
        case Before::Nothing:
            break;
        case Before::Converted:
            QVERIFY(ConvertAnsweringYes(form, answerer));
            QVERIFY(FileIsConverted(path));
            break;
        case Before::Aborted:
            OnFirstPassStart(form, [&] { QTest::mouseClick(form.exitButton, Qt::LeftButton); });
            QVERIFY(ConvertAnsweringYes(form, answerer));
            QCOMPARE(answerer.seen.back().text,
                     QStringLiteral("Conversion aborted. The database was not changed."));
            break;
        case Before::FailedToStart:
            QVERIFY(ConvertAnsweringYes(form, answerer));
            QVERIFY(answerer.seen.back().text.startsWith(QStringLiteral("Conversion failed.")));
            break;
        case Before::Restored:
            QVERIFY(ConvertAnsweringYes(form, answerer));
            QVERIFY(RestoreByKeyboard(form, answerer, {QMessageBox::Yes}));
            QVERIFY(WaitForPreparation(form));
            QVERIFY2(answerer.seen.back().text.contains(QStringLiteral(" was restored: ")),
                     qPrintable(answerer.seen.back().text));
            QVERIFY(!FileIsConverted(path));
            break;
    }
    QVERIFY(QFileInfo::exists(Q(gs::BackupPathFor(path))) ==
            (earlierBackup || before != Before::Nothing));
    QCOMPARE(form.restoreButton->isEnabled(), offered);
}

// The window's Cancel ends a restore that waits for another program at once:
// nothing is restored, and Restore is offered again.
void MainWindowTest::restoreWaitingForAnotherProgramIsCancelled() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    BoxAnswerer answerer;
    Window window(path);
    QVERIFY(window.ok);
    MainWindow& form = window.form;
    QVERIFY(ConvertAnsweringYes(form, answerer));
    const std::string converted = testsupport::DigestDatabase(path);
    form.SetLockWait(std::chrono::minutes(10));
    const QString aborted = QStringLiteral(
        "Restore aborted by the user; nothing was restored, and the database was not changed.");
    {
        // Another program reading: its lock keeps the restore waiting.
        gs::db::UniqueConnection other = gs::db::OpenConnection(path, SQLITE_OPEN_READWRITE);
        QVERIFY(other && gs::db::Exec(other.get(), "BEGIN; SELECT count(*) FROM SpSet;"));
        answerer.answers.push_back(QMessageBox::Yes);
        QTest::mouseClick(form.restoreButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(form.WaitingForLock(), 120000);
        QCOMPARE(form.exitButton->text(), QStringLiteral("&Cancel"));
        QTest::mouseClick(form.exitButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(form).contains(aborted), 120000);
        (void)gs::db::Exec(other.get(), "ROLLBACK;");
    }
    QVERIFY(WaitForPreparation(form));
    QCOMPARE(testsupport::DigestDatabase(path), converted);
    QVERIFY(form.restoreButton->isEnabled());
}

void MainWindowTest::progressShowsBothStagesOnOneBar_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QChar>("separator");
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << QChar(u',');
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QChar(u'.');
}

// The passes and the proof share one bar that never moves back; the stage is
// named above it, and a finished run leaves the bar full and says so.
void MainWindowTest::progressShowsBothStagesOnOneBar() {
    QFETCH(QLocale, locale);
    QFETCH(QChar, separator);
    QLocale::setDefault(locale);
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms, 20000);
    BoxAnswerer answerer;
    Window window(path);
    QVERIFY(window.ok);
    MainWindow& form = window.form;
    struct Seen {
        int value;
        QString stage;
        QString counter;
    };
    std::vector<Seen> seen;
    connect(form.progressBar, &QProgressBar::valueChanged, &form, [&](int value) {
        if (form.IsConverting())
            seen.push_back({value, form.stageLabel->text(), form.rowCounter->text()});
    });

    QVERIFY(ConvertAnsweringYes(form, answerer));
    QVERIFY(FileIsConverted(path));
    QVERIFY(answerer.seen.back().text.startsWith(QStringLiteral("Conversion finished.\n")));
    QVERIFY(!seen.empty());
    QStringList stages;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (i > 0) QVERIFY2(seen[i].value >= seen[i - 1].value, qPrintable(seen[i].stage));
        if (stages.isEmpty() || stages.last() != seen[i].stage) stages << seen[i].stage;
    }
    QCOMPARE(stages, (QStringList{QStringLiteral("Converting..."),
                                  QStringLiteral("Proving against the backup...")}));
    // The converted rows reach their total before the proof begins, grouped as the locale groups.
    const int rows = form.GetTotalRows();
    const QString grouped = QString::number(rows / 1000) + separator +
                            QStringLiteral("%1").arg(rows % 1000, 3, 10, QLatin1Char('0'));
    QCOMPARE(form.rowCounter->text(), grouped + QStringLiteral(" / ") + grouped);
    QCOMPARE(form.stageLabel->text(), QStringLiteral("Converted."));
    QCOMPARE(form.progressBar->value(), form.progressBar->maximum());
    QCOMPARE(form.timeLeftLabel->text(), QString());
}

void MainWindowTest::typedPathIsChosenWithEnter_data() {
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("a client database")
        << Fixture::Pounds << true
        << QStringLiteral("Loads are stored in Lb, from the site's settings.");
    QTest::newRow("no such file") << Fixture::Missing << false << QStringLiteral("Not found.");
    QTest::newRow("a folder") << Fixture::Folder << false
                              << QStringLiteral("The path is a folder, not a database file.");
}

// The path field is an input: a typed path and Enter choose the file as
// Browse would, with the folders and databases offered as it is typed.
void MainWindowTest::typedPathIsChosenWithEnter() {
    QFETCH(Fixture, fixture);
    QFETCH(bool, ready);
    QFETCH(QString, lastLine);
    QTemporaryDir first;
    QTemporaryDir second;
    BoxAnswerer answerer;
    Window window(MakeFixture(first, Fixture::Kilograms));
    QVERIFY(window.ok);
    MainWindow& form = window.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QString typed = Q(MakeFixture(second, fixture));

    form.pathEdit->setFocus();
    form.pathEdit->selectAll();
    QTest::keyClicks(form.pathEdit, second.path() + QLatin1Char('/'));
    if (fixture != Fixture::Missing) {
        // Once the folder has been read, its database is offered at its first letter.
        QCompleter* completer = form.pathEdit->completer();
        auto* files = completer ? qobject_cast<QFileSystemModel*>(completer->model()) : nullptr;
        QVERIFY(files);
        QTRY_COMPARE(files->rowCount(files->index(second.path())), 1);
        QTest::keyClicks(form.pathEdit, QStringLiteral("q"));
        QTRY_VERIFY(completer->popup()->isVisible());
        QCOMPARE(completer->completionCount(), 1);
        QCOMPARE(completer->currentCompletion(), typed);
        completer->popup()->hide();
        QTest::keyClicks(form.pathEdit, QStringLiteral("el.s3db"));
    } else {
        QTest::keyClicks(form.pathEdit, QStringLiteral("qel.s3db"));
    }
    QTest::keyClick(form.pathEdit, Qt::Key_Return);
    QVERIFY(WaitForPreparation(form));
    QCOMPARE(form.GetDatabasePath(), typed.toStdString());
    QCOMPARE(MemoLines(form).last(), lastLine);
    QCOMPARE(form.startButton->isEnabled(), ready);
    QVERIFY2(answerer.seen.empty(), qPrintable(answerer.Texts().join(QLatin1Char('|'))));
    if (!ready) return;
    // Enter again on the chosen path means Start, which asks first.
    answerer.answers = {QMessageBox::No};
    QTest::keyClick(form.pathEdit, Qt::Key_Return);
    QCOMPARE(answerer.seen.size(), size_t{1});
    QVERIFY(answerer.seen[0].text.contains(QStringLiteral("File: ") + typed));
}

// A path typed faster than its folder is read and chosen with Enter: the
// completion's list, which comes once the folder has been read, must not open
// over the window afterwards, where it would take every key meant for it.
void MainWindowTest::completionStaysClosedOnceAPathIsChosen() {
    QTemporaryDir first;
    QTemporaryDir second;
    BoxAnswerer answerer;
    Window window(MakeFixture(first, Fixture::Kilograms));
    QVERIFY(window.ok);
    MainWindow& form = window.form;
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QString typed = Q(MakeFixture(second, Fixture::Pounds));

    form.pathEdit->setFocus();
    form.pathEdit->selectAll();
    // No event is handled between the keys: the folder is not read before Enter.
    QTest::keyClicks(form.pathEdit, typed);
    QTest::keyClick(form.pathEdit, Qt::Key_Return);
    QVERIFY(WaitForPreparation(form));
    QCOMPARE(form.GetDatabasePath(), typed.toStdString());

    QCompleter* completer = form.pathEdit->completer();
    auto* files = completer ? qobject_cast<QFileSystemModel*>(completer->model()) : nullptr;
    QVERIFY(files);
    // The folder is read whether or not the list still asks for it.
    files->fetchMore(files->index(second.path()));
    QTRY_COMPARE(files->rowCount(files->index(second.path())), 1);
    QTest::qWait(300);
    QVERIFY(!completer->popup()->isVisible());
    QVERIFY2(answerer.seen.empty(), qPrintable(answerer.Texts().join(QLatin1Char('|'))));
}

// The chosen file moved away before Start: said as such, and nothing made
// where it was.
void MainWindowTest::aFileMovedAwayAfterChoosingIsSaidSo() {
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    BoxAnswerer answerer;
    Window window(path);
    QVERIFY(window.ok);
    QVERIFY(window.form.startButton->isEnabled());
    const QString moved = Q(path) + QStringLiteral(".moved");
    QVERIFY(QFile::rename(Q(path), moved));

    QVERIFY(ConvertAnsweringYes(window.form, answerer));
    QCOMPARE(answerer.seen.size(), size_t{2});
    QCOMPARE(answerer.seen[1].text,
             QStringLiteral("Conversion failed. The database was not changed.\nThe database is no "
                            "longer at ") +
                 Q(path) + QStringLiteral(": it was moved or deleted after it was chosen."));
    QVERIFY(!QFileInfo::exists(Q(path)));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList{QStringLiteral("qel.s3db.moved")});
}

// A folder the user may not write is said when the file is chosen, with the
// way out, not after the person has confirmed; another file is ready again.
void MainWindowTest::aFolderThatCannotBeWrittenIsSaidWhenTheFileIsChosen() {
    QTemporaryDir locked;
    QTemporaryDir open;
    const std::string lockedPath = MakeFixture(locked, Fixture::Kilograms);
    const std::string openPath = MakeFixture(open, Fixture::Kilograms);
    BoxAnswerer answerer;
    gs::app::QtDialogs boxes("QEL Gramshift");
    MainWindow form(boxes, QString());
    boxes.SetParent(&form);
    form.show();
    // Root may write anywhere here: the system's answer is the test's.
    const QString lockedFolder = locked.path();
    gs::PreFlightSystem system;
    system.folderWritable = [lockedFolder](const std::string& folder) {
        return Q(folder) == lockedFolder ? std::string("Access is denied") : std::string();
    };
    form.SetPreFlightSystem(system);

    answerer.fileToChoose = Q(lockedPath);
    QTest::mouseClick(form.browseButton, Qt::LeftButton);
    QVERIFY(WaitForPreparation(form));
    QCOMPARE(MemoLines(form).last(),
             QStringLiteral("The database's folder ") + lockedFolder +
                 QStringLiteral(" cannot be written (Access is denied), so neither the backup nor "
                                "the rollback journal can be made there. ") +
                 QString::fromLatin1(gs::platform::CanStartAsAdministrator()
                                         ? gs::app::kAdministratorHint
                                         : gs::app::kFolderRightsHint));
    QVERIFY(!form.startButton->isEnabled());
    QCOMPARE(form.elevateButton->isVisible(), gs::platform::CanStartAsAdministrator());
    QVERIFY(answerer.seen.empty());

    answerer.fileToChoose = Q(openPath);
    QTest::mouseClick(form.browseButton, Qt::LeftButton);
    QVERIFY(WaitForPreparation(form));
    QVERIFY(form.startButton->isEnabled());
    QVERIFY(!form.elevateButton->isVisible());
    QVERIFY(MemoLines(form).filter(QStringLiteral("cannot be written")).size() == 1);
}

// The window's place and the last database opened outlive the program; a
// database gone since is not offered again.
void MainWindowTest::remembersItsPlaceAndTheLastDatabase() {
    const QString defaultPath =
        QStringLiteral("C:\\Program Files\\Common Files\\QelDB30\\qel.s3db");
    QCOMPARE(MainWindow::StartupPath(), defaultPath);
    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    QRect placed;
    {
        Window window(path);
        QVERIFY(window.ok);
        window.form.resize(window.form.size() + QSize(120, 80));
        window.form.move(40, 30);
        QTRY_COMPARE(window.form.size(), window.form.minimumSize() + QSize(120, 80));
        placed = window.form.geometry();
        QVERIFY(window.form.close());
    }
    QCOMPARE(MainWindow::StartupPath(), Q(path));
    {
        Window window(MainWindow::StartupPath().toStdString());
        QVERIFY(window.ok);
        QCOMPARE(window.form.size(), placed.size());
        QCOMPARE(window.form.pathEdit->text(), Q(path));
        QVERIFY(window.form.startButton->isEnabled());
    }
    QVERIFY(QFile::remove(Q(path)));
    // The default path, and its title names the file alone on every system.
    QCOMPARE(MainWindow::StartupPath(), defaultPath);
    Window window(defaultPath.toStdString());
    QCOMPARE(window.form.windowTitle(), QStringLiteral("QEL Gramshift - qel.s3db"));
}

// Every button shows its whole caption, at the usual size and at a larger font.
void MainWindowTest::buttonsShowTheirWholeCaption() {
    QTemporaryDir dir;
    Window window(MakeFixture(dir, Fixture::Kilograms));
    QVERIFY(window.ok);
    MainWindow& form = window.form;
    for (const int pointSize : {0, 16}) {
        if (pointSize > 0) {
            QFont larger = form.font();
            larger.setPointSize(pointSize);
            form.setFont(larger);
        }
        QApplication::processEvents();
        for (QPushButton* button :
             {form.startButton, form.restoreButton, form.exitButton, form.browseButton}) {
            const QSize shown = button->size();
            QVERIFY2(shown.expandedTo(button->sizeHint()) == shown,
                     qPrintable(button->objectName()));
        }
    }
}
