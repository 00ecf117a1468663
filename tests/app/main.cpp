// Runs the window's test classes in one application.

#include <QApplication>
#include <QTest>

#include "LockWaitTest.h"
#include "MainFormTest.h"
#include "QtAdaptersTest.h"
#include "UnitChoiceTest.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int failures = 0;
    {
        QtAdaptersTest adapters;
        failures += QTest::qExec(&adapters, argc, argv);
    }
    {
        MainFormTest form;
        failures += QTest::qExec(&form, argc, argv);
    }
    {
        UnitChoiceTest units;
        failures += QTest::qExec(&units, argc, argv);
    }
    {
        LockWaitTest locks;
        failures += QTest::qExec(&locks, argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
