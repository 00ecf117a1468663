/*
 * Proves an open conversion against its backup and turns the outcome into one sentence or none.
 * ProofStep returns a callback that wires the observer into the proof's options and, when digests
 * are taken beside it, digests the converted tables first and then waits for the backup's.
 * ProveBeforeCommit then opens the backup read-only and runs Prove on both sides. An empty failure
 * lets the caller go on; a stop at any stage comes back as a reason as well.
 */
#include "ProofBeforeCommit.h"

#include <algorithm>
#include <limits>

#include "ConvertedDigests.h"
#include "database/Statement.h"
#include "database/WalFilesGuard.h"
#include "platform/DateTime.h"

namespace gs::proof {

namespace {

// Enough to act on; the rest would push the sentence out of any box.
constexpr size_t kDifferencesNamed = 3;
// Rows read between progress reports and looks at a stop request.
constexpr int64_t kRowsBetweenProgress = 4096;

}  // namespace

CommitProof ProveBeforeCommit(sqlite3* converting, const std::string& backupPath, Unit unit,
                              const ProofOptions& options) {
    // Declared before both connections, so it is destroyed only after they have closed, on every
    // return path.
    const db::WalFilesGuard backupWal(backupPath);
    std::string error;
    const db::UniqueConnection backup =
        db::OpenConnection(backupPath, SQLITE_OPEN_READONLY, &error);
    if (!backup)
        return {kNotProven + std::string("the backup cannot be opened (") + error + ").", {}};
    // The backup's rows are read on another core while this one reads the
    // converted file's; without this second connection, in turn.
    const db::UniqueConnection reader =
        db::OpenConnection(backupPath, SQLITE_OPEN_READONLY, nullptr);
    db::KeepFewPages(backup.get());
    db::KeepFewPages(reader.get());

    // A copy, since the caller's options are const; its callbacks and digest pointers carry over
    // and only the list limit changes.
    ProofOptions bounded = options;
    bounded.listLimit = kDifferencesNamed;
    const ProofResult result =
        Prove({converting, backup.get(), "main", "main", reader.get()}, unit, bounded);
    if (result.ok()) return {std::nullopt, result.TriggerSentences()};
    if (result.stopped) return {kNotProven + std::string("stopped."), {}};

    std::string reason = kNotProven;
    const std::vector<std::string> sentences = result.Sentences();
    for (size_t i = 0; i < sentences.size(); ++i) reason += (i == 0 ? "" : "; ") + sentences[i];
    // The count covers differences beyond the listed ones: with 10 found and 3 sentences, the text
    // ends in "; and 7 more."
    if (result.differenceCount > static_cast<int64_t>(sentences.size()))
        reason += "; and " +
                  std::to_string(result.differenceCount - static_cast<int64_t>(sentences.size())) +
                  " more";
    return {reason + ".", {}};
}

BeforeCommitCheck ProofStep(std::string backupPath, Unit unit, const DigestsBeside* beside) {
    // The path is owned by the callback, but `beside` is captured as a bare pointer and read only
    // when the step runs.
    return [backupPath = std::move(backupPath), unit, beside](sqlite3* db,
                                                              ConversionObserver& observer) {
        observer.StatusLine(kProvingLine);
        const double start = platform::Now();
        ProofOptions options;
        options.progress = [&observer, start](int64_t checked, int64_t total) {
            constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
            // The observer takes 32-bit numbers, so both are capped: 3,000,000,000 rows are
            // reported as 2,147,483,647.
            observer.Progress({.position = static_cast<int32_t>(std::min(checked, kMost)),
                               .maximum = static_cast<int32_t>(std::min(total, kMost)),
                               .startTime = start,
                               .proving = true});
        };
        options.stopRequested = [&observer] { return observer.StopRequested(); };
        ConvertedDigests converted;
        if (beside != nullptr) {
            // The converted side first: it needs only the key, and the backup
            // may still be being digested.
            const int64_t total = RowsToProve(db);
            int64_t checked = 0;
            // Returning true goes on to the next row. A stop request is therefore noticed only at
            // every 4096th row, and a smaller table reports nothing here.
            converted = DigestConvertedTables(db, beside->key, [&] {
                if (++checked % kRowsBetweenProgress != 0) return true;
                options.progress(checked, total);
                return !observer.StopRequested();
            });
            if (converted.stopped)
                return std::optional<std::string>(kNotProven + std::string("stopped."));
            // Must come before `expected` is used, which is complete only once this returns
            // nothing.
            if (std::optional<std::string> failure = beside->await()) return failure;
            options.expected = beside->expected;
            // Points at the local above, which lives until the proof below has returned.
            options.converted = &converted;
        }
        CommitProof proof = ProveBeforeCommit(db, backupPath, unit, options);
        for (const std::string& line : proof.triggerLines) observer.StatusLine(line);
        return proof.failure;
    };
}

}  // namespace gs::proof
