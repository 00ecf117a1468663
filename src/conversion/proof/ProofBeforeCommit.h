#pragma once
// The conversion's last step before COMMIT when a backup was made: the open
// transaction, as the converting connection sees it, proven against the
// backup, which is read on a connection of its own and never written.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/Converter.h"
#include "conversion/proof/RowDigest.h"
#include "conversion/proof/Verification.h"

namespace gs::proof {

inline constexpr char kProvingLine[] = "Proving the result against the backup...";
inline constexpr char kNotProven[] = "The conversion could not be proven against the backup: ";

struct CommitProof {
    // Nothing when the transaction on the converting connection is exactly
    // the backup converted; otherwise the reason, starting with kNotProven and
    // naming the first differences. A stop through `options.stopRequested`
    // also gives a reason; the caller tells it apart.
    std::optional<std::string> failure;
    // Of a proof that held: the rows the database's own triggers added and
    // removed, a line per table (ProofResult::TriggerSentences).
    std::vector<std::string> triggerLines;
};

// The backup's digests, taken on another thread while the conversion runs.
struct DigestsBeside {
    DigestKey key;  // the key they are taken with
    // Waits until they are complete, and so the backup too; a reason when
    // they will not be (no backup), which ends the proof with it.
    std::function<std::optional<std::string>()> await;
    const ExpectedDigests* expected = nullptr;  // complete once await() returned nothing
};

// The transaction on `converting` proven against the backup at `backupPath`,
// whose loads were stored in `unit`.
CommitProof ProveBeforeCommit(sqlite3* converting, const std::string& backupPath, Unit unit,
                              const ProofOptions& options);

// The conversion's check before COMMIT that does the above, saying
// kProvingLine, moving the progress bar over the rows it checks, ending
// early on a stop request, and saying the trigger lines of a proof that held.
// `beside`, when given, must outlive the step: the backup's digests
// (ExpectedDigests.h), which spare the proof most of its reading.
BeforeCommitCheck ProofStep(std::string backupPath, Unit unit,
                            const DigestsBeside* beside = nullptr);

}  // namespace gs::proof
