// The window's own pieces over Qt's widgets and dialogs.

#include "QtAdaptersTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "QtControls.h"
#include "QtDialogs.h"

// Puts real Qt widgets behind the gs::app adapters and checks both sides: what the adapter reports
// and what the widget holds. Each method ending in _data fills the rows for the test of the same
// name, which runs once per row. The last two tests depend on the event loop: one polls a model
// that lists a folder in the background, the other answers a modal box from a queued callback.
void QtAdaptersTest::timeLeftLabelDropsItsCaption_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no estimate yet") << "Estimated time left: -"
                                     << "-";
    QTest::newRow("minutes") << "Estimated time left: 1 min, 0 sec"
                             << "1 min, 0 sec";
    QTest::newRow("nothing left") << "Estimated time left: "
                                  << "";
    QTest::newRow("other text") << "12 / 40"
                                << "12 / 40";
}

void QtAdaptersTest::timeLeftLabelDropsItsCaption() {
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QLabel label;
    gs::app::QtLabel control(label, "Estimated time left: ");
    control.SetCaption(caption.toStdString());
    QCOMPARE(label.text(), shown);
    // The label holds only the part after the prefix, yet the adapter must give back the full
    // caption, even when the label is empty.
    QCOMPARE(control.Caption(), caption.toStdString());
}

void QtAdaptersTest::emptyTotalIsNoBusyBar() {
    QProgressBar bar;
    gs::app::QtProgressBar control(bar);
    control.SetMaximum(0);
    // The adapter reports the 0 it was given although the bar's own range must stay wider.
    QCOMPARE(control.Maximum(), 0);
    QVERIFY(bar.maximum() > bar.minimum());  // 0..0 would animate as "busy"
    control.SetMaximum(40);
    control.SetPosition(12);
    QCOMPARE(control.Maximum(), 40);
    QCOMPARE(bar.maximum(), 40);
    QCOMPARE(control.Position(), 12);
    QCOMPARE(bar.value(), 12);
}

void QtAdaptersTest::lineListAppends() {
    QPlainTextEdit edit;
    gs::app::QtLineList control(edit);
    control.AppendLine("first");
    control.AppendLine("second <b>line</b>");
    // The tags must survive as typed; text taken as HTML would lose them here.
    QCOMPARE(edit.toPlainText(), QStringLiteral("first\nsecond <b>line</b>"));
}

void QtAdaptersTest::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // The pattern after the bar is appended even though the description already shows one, hence
    // "(*.s3db)" twice.
    QTest::newRow("the database filter")
        << "SQLite Db files (*.s3db)|*.S3DB"
        << QStringList{QStringLiteral("SQLite Db files (*.s3db) (*.s3db)")};
    // Semicolons become spaces and *.DB becomes *.db, while the descriptions keep their case.
    QTest::newRow("two entries, two patterns")
        << "Databases|*.s3db;*.DB|All|*.*"
        << QStringList{QStringLiteral("Databases (*.s3db *.db)"), QStringLiteral("All (*.*)")};
}

void QtAdaptersTest::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(gs::app::QtNameFilters(filter.toStdString()), expected);
}

void QtAdaptersTest::openDialogMatchesAnyLetterCase() {
    QTemporaryDir dir;
    for (const char* name : {"a.s3db", "B.S3DB", "c.S3db", "d.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const auto dialog = gs::app::CreateOpenFileDialog("SQLite Db files (*.s3db)|*.S3DB", nullptr);
    auto* model = dialog->findChild<QFileSystemModel*>();
    QVERIFY(model);
    dialog->setDirectory(dir.path());

    // The model reads the folder in the background; wait until it lists it all.
    const auto offered = [&] {
        QStringList names;
        const QModelIndex folder = model->index(dir.path());
        for (int row = 0; row < model->rowCount(folder); ++row) {
            const QModelIndex item = model->index(row, 0, folder);
            // A name filter may leave rejected files in the model as disabled rows, so counting
            // rows alone could include d.txt.
            if (model->flags(item) & Qt::ItemIsEnabled) names << model->fileName(item);
        }
        // QStringList sorts case-sensitively by default, which puts "B.S3DB" before "a.s3db" as in
        // the expected list.
        names.sort();
        return names;
    };
    const QStringList expected{QStringLiteral("B.S3DB"), QStringLiteral("a.s3db"),
                               QStringLiteral("c.S3db")};
    // The macro calls offered() again until it matches or 60 seconds pass, so a half-read folder
    // is no failure.
    QTRY_COMPARE_WITH_TIMEOUT(offered(), expected, 60000);
}

// Alt+Y answers the confirmation without the tenth of a second Qt's own
// mnemonic spends showing the button pressed: the box is gone before any
// timer could have fired.
void QtAdaptersTest::aBoxButtonsAltLetterAnswersAtOnce() {
    gs::app::QtDialogs boxes("QEL Gramshift");
    bool goneAtOnce = false;
    // Confirm blocks until the box is answered, so the key press is queued first and runs inside
    // the box's own event loop.
    QTimer::singleShot(0, [&goneAtOnce] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        QVERIFY(QTest::qWaitForWindowActive(box));  // shortcuts go to the active window
        QTest::keyClick(box, Qt::Key_Y, Qt::AltModifier);
        QCoreApplication::processEvents();  // posted events only: no timer is due yet
        goneAtOnce = !box->isVisible();
        // Without this click an unanswered box would keep Confirm from returning and hang the
        // test.
        if (!goneAtOnce) box->button(QMessageBox::No)->click();  // ends the box either way
    });
    const bool answer = boxes.Confirm("Convert?", "QEL Gramshift", gs::app::IconKind::Question);
    QVERIFY(goneAtOnce);
    QVERIFY(answer);
}
