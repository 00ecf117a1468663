/*
 * Drives one conversion from opening the database to its outcome and gathers what a test can
 * assert on in a single RunResult. The Recorder receives the converter's callbacks, fills in
 * lines, messages and counter as they arrive, and turns the options into a stop flag that the lock
 * wait consults as well. Outcome, failure and row count are copied from the converter once the run
 * has returned.
 */
#include "EngineHarness.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

#include "conversion/Catalogue.h"
#include "conversion/Preparation.h"
#include "database/QelDatabase.h"

namespace testsupport {

namespace {

// An authorizer that refuses the row function: the one-statement UPDATE of a
// pass then cannot be prepared, as on a connection that does not allow it.
int RefuseRowFunction(void*, int action, const char*, const char* name, const char*, const char*) {
    // For SQLITE_FUNCTION the function's name arrives in the fourth argument. Every other action
    // is allowed, so only statements that use this function fail to prepare.
    return action == SQLITE_FUNCTION && name != nullptr && std::strcmp(name, sql::kRowFunction) == 0
               ? SQLITE_DENY
               : SQLITE_OK;
}

// Holds references to the options and the result, so both must outlive it. Once raised, the stop
// flag is not lowered again.
class Recorder : public gs::ConversionObserver {
public:
    Recorder(const RunOptions& options, int32_t total, RunResult& result)
        : m_options(options), m_total(total), m_result(result) {
        m_stop = options.stopBeforeStart;
    }

    void Progress(const gs::ConversionProgress& progress) override {
        // Reports made while proving leave the counter at its last value, such as "40 / 100", but
        // still count towards the row limit below.
        if (!progress.proving)
            m_result.counter = std::to_string(progress.position) + " / " + std::to_string(m_total);
        if (m_options.abortAfterRows > 0 && progress.position >= m_options.abortAfterRows)
            m_stop = true;
    }
    void StatusLine(const std::string& text) override {
        m_result.lines.push_back(text);
        // Keeps countersAtLines in step with lines, index by index.
        m_result.countersAtLines.push_back(m_result.counter);
        // Zero is handled here because Progress ignores it. The flag is raised before onLine runs,
        // so it holds even if that callback throws.
        if (m_options.abortAfterRows == 0 || text == m_options.abortAtLine) m_stop = true;
        if (m_options.onLine) m_options.onLine(text);
    }
    void EngineError(const std::string& text) override { m_result.messages.push_back(text); }
    bool StopRequested() const override { return m_stop; }

private:
    const RunOptions& m_options;
    int32_t m_total;
    RunResult& m_result;
    std::atomic<bool> m_stop{false};
};

}  // namespace

RunResult RunConversion(const std::string& path, const RunOptions& options) {
    CQelDatabase_SQLite database("Qel Database v.3.0");
    database.Open(path.c_str());
    // SQLite consults the authorizer while preparing, so it has to be in place before the
    // converter prepares its passes.
    if (options.rowByRow) sqlite3_set_authorizer(database.GetHandle(), &RefuseRowFunction, nullptr);
    const int32_t total = options.totalRows >= 0
                              ? options.totalRows
                              : gs::CountRows(database.GetHandle(), nullptr).total;

    RunResult result;
    Recorder recorder(options, total, result);
    // A lock wait ends on the stop request as the session's does.
    database.SetLockWait({options.lockWait, [&recorder] { return recorder.StopRequested(); }, {}});
    gs::Converter converter(database, options.unit, total);
    converter.Run(recorder, {.progressInterval = options.progressInterval,
                             .beforeCommit = options.beforeCommit});

    result.outcome = converter.Outcome();
    result.failure = converter.Failure();
    result.failureReason = converter.FailureReason();
    result.rowsDone = converter.RowsDone();
    // Autocommit is off while a transaction is open; this must be read before the database object
    // goes out of scope.
    result.leftInTransaction = sqlite3_get_autocommit(database.GetHandle()) == 0;
    return result;
}

}  // namespace testsupport
