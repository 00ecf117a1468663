// Runs the window's test classes in one application: all of them, or only the
// one named by --class NAME (Qt Test's own arguments follow), so that the
// build can register each test function as its own CTest entry. --classes
// lists the names.

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <vector>

#include "BackgroundJobTest.h"
#include "LockWaitTest.h"
#include "MainWindowTest.h"
#include "QtAdaptersTest.h"
#include "StagedProgressTest.h"
#include "UnitChoiceTest.h"

namespace {

template <class Test>
int Run(int argc, char** argv) {
    Test test;
    return QTest::qExec(&test, argc, argv);
}

struct TestClass {
    const char* name;
    int (*run)(int argc, char** argv);
};

template <class Test>
TestClass Entry() {
    return {Test::staticMetaObject.className(), &Run<Test>};
}

std::vector<TestClass> Classes() {
    return {Entry<QtAdaptersTest>(), Entry<BackgroundJobTest>(), Entry<MainWindowTest>(),
            Entry<UnitChoiceTest>(), Entry<LockWaitTest>(),      Entry<StagedProgressTest>()};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // What the window remembers goes to a folder of this run's own: entries
    // running side by side must not clear or read each other's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());

    if (argc == 2 && std::strcmp(argv[1], "--classes") == 0) {
        for (const TestClass& each : Classes()) std::printf("%s\n", each.name);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--class") == 0) {
        // Qt Test sees the program's name and what follows the class.
        std::vector<char*> rest{argv[0]};
        rest.insert(rest.end(), argv + 3, argv + argc);
        for (const TestClass& each : Classes()) {
            if (std::strcmp(each.name, argv[2]) == 0)
                return each.run(static_cast<int>(rest.size()), rest.data()) == 0 ? 0 : 1;
        }
        std::fprintf(stderr, "No test class %s; --classes lists them.\n", argv[2]);
        return 2;
    }
    int failures = 0;
    for (const TestClass& each : Classes()) failures += each.run(argc, argv);
    return failures == 0 ? 0 : 1;
}
