// The one bar over the passes and the proof, fed as the window feeds it, with
// a clock of the test's own.

#include "StagedProgressTest.h"

#include <QTest>

#include <vector>

#include "StagedProgress.h"

namespace {

using Clock = gs::app::StagedProgress::Clock;
using std::chrono::milliseconds;

struct Report {
    bool proving;
    int64_t done, total;
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<Report>)

void StagedProgressTest::barNeverMovesBack_data() {
    QTest::addColumn<int64_t>("rowsToConvert");
    QTest::addColumn<std::vector<Report>>("reports");
    QTest::addColumn<int>("proofBeginsAt");  // the bar's position when the proof starts

    // The proof compares every table of the file: usually more rows than converted.
    QTest::newRow("proof larger than the passes") << int64_t{1000}
                                                  << std::vector<Report>{{false, 300, 1000},
                                                                         {false, 1000, 1000},
                                                                         {true, 0, 3000},
                                                                         {true, 1500, 3000},
                                                                         {true, 3000, 3000}}
                                                  << 800;
    QTest::newRow("proof smaller than the passes")
        << int64_t{1000}
        << std::vector<Report>{{false, 1000, 1000}, {true, 0, 200}, {true, 200, 200}} << 952;
    QTest::newRow("aborted passes, then a late count")
        << int64_t{1000} << std::vector<Report>{{false, 600, 1000}, {false, 400, 1000}} << -1;
    QTest::newRow("nothing to convert")
        << int64_t{0} << std::vector<Report>{{false, 0, 0}, {true, 50, 100}} << 500;
}

void StagedProgressTest::barNeverMovesBack() {
    QFETCH(int64_t, rowsToConvert);
    QFETCH(std::vector<Report>, reports);
    QFETCH(int, proofBeginsAt);
    gs::app::StagedProgress progress(rowsToConvert);
    Clock::time_point now{};
    int last = 0;
    for (const Report& report : reports) {
        now += milliseconds(100);
        if (report.proving) {
            const bool first =
                progress.CurrentStage() == gs::app::StagedProgress::Stage::Converting;
            progress.Proving(report.done, report.total, now);
            if (first && report.done == 0) QCOMPARE(progress.Position(), proofBeginsAt);
        } else {
            progress.Converting(report.done, report.total, now);
        }
        QVERIFY2(progress.Position() >= last, qPrintable(QString::number(progress.Position())));
        last = progress.Position();
    }
    if (reports.back().proving && reports.back().done == reports.back().total)
        QCOMPARE(last, gs::app::StagedProgress::kSteps);
}

void StagedProgressTest::timeLeftOnceTheRateIsKnown_data() {
    QTest::addColumn<int>("firstAtMs");  // the first rows done, after the backup
    QTest::addColumn<int>("doneAtMs");   // when `done` rows were reported
    QTest::addColumn<int64_t>("done");   // of 1000 to convert
    QTest::addColumn<int>("askedAtMs");
    QTest::addColumn<int64_t>("secondsLeft");  // -1: no estimate yet

    // A long backup before the first row must not count as converting time.
    QTest::newRow("under a second of rows") << 8000 << 8900 << int64_t{400} << 8900 << int64_t{-1};
    QTest::newRow("a second of rows") << 8000 << 9000 << int64_t{100} << 9000 << int64_t{12};
    QTest::newRow("half the passes in two seconds")
        << 8000 << 10000 << int64_t{500} << 10000 << int64_t{3};
    QTest::newRow("all rows: the proof's share left")
        << 0 << 4000 << int64_t{1000} << 4000 << int64_t{1};
}

void StagedProgressTest::timeLeftOnceTheRateIsKnown() {
    QFETCH(int, firstAtMs);
    QFETCH(int, doneAtMs);
    QFETCH(int64_t, done);
    QFETCH(int, askedAtMs);
    QFETCH(int64_t, secondsLeft);
    gs::app::StagedProgress progress(1000);
    const Clock::time_point start{};
    progress.Converting(0, 1000, start);
    QVERIFY(!progress.SecondsLeft(start + milliseconds(firstAtMs)).has_value());
    // The first hand-over of rows comes a moment after they began.
    progress.Converting(1, 1000, start + milliseconds(firstAtMs));
    progress.Converting(done, 1000, start + milliseconds(doneAtMs));
    const std::optional<int64_t> left = progress.SecondsLeft(start + milliseconds(askedAtMs));
    QCOMPARE(left.value_or(-1), secondsLeft);
}
