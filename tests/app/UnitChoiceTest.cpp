// The window against files whose smart.ini spells the unit in other ways.

#include "UnitChoiceTest.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "AppFixtures.h"
#include "MainWindow.h"
#include "QtDialogs.h"
#include "support/DatabaseDigest.h"

void UnitChoiceTest::settingsSpelling_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("kg");
    QTest::addColumn<bool>("lb");
    QTest::addColumn<int>("unit");

    QTest::newRow("Lb") << QStringLiteral("Lb") << false << true << 2;
    QTest::newRow("pounds") << QStringLiteral(" POUNDS ") << false << true << 2;
    QTest::newRow("Kilograms") << QStringLiteral("Kilograms") << true << false << 1;
    QTest::newRow("unknown") << QStringLiteral("stone") << false << false << 0;
}

// An unknown unit checks neither choice and Start waits for one; a known
// spelling checks its unit as "kg" and "lb" do.
void UnitChoiceTest::settingsSpelling() {
    QFETCH(QString, stored);
    QFETCH(bool, kg);
    QFETCH(bool, lb);
    QFETCH(int, unit);

    QTemporaryDir dir;
    const std::string path = MakeFixture(dir, Fixture::Kilograms);
    testsupport::ExecSql(path,
                         "UPDATE SFiles SET FileData = CAST('[Training Program]\r\n"
                         "QelLoadUnits=" +
                             stored.toStdString() + "\r\n' AS BLOB);");
    gs::app::QtDialogs boxes{"QEL Gramshift"};
    MainWindow form(boxes, QString::fromStdString(path));
    QVERIFY(WaitForPreparation(form));

    QCOMPARE(form.kilogramsButton->isChecked(), kg);
    QCOMPARE(form.poundsButton->isChecked(), lb);
    QCOMPARE(gs::UnitNumber(form.GetUnit()), unit);
    QCOMPARE(form.startButton->isEnabled(), unit != 0);

    form.poundsButton->click();
    QCOMPARE(form.GetUnit(), gs::Unit::Pounds);
    QVERIFY(form.startButton->isEnabled());
}
