// The six table passes. Each runs as one UPDATE whose functions visit the rows
// (SetBasedPass.cpp); where that statement cannot be prepared, as one SELECT in
// rowid order with one reused UPDATE by rowid.

#include "Catalogue.h"
#include "Converter.h"
#include "PassState.h"
#include "RowConverters.h"

namespace gs {

namespace {

// Beyond this many, rows left unchanged are summed up in one line per pass.
constexpr int32_t kListedRowsPerPass = 20;

}  // namespace

bool Converter::RunPass(const ConversionPass& pass) {
    AddStatusLine(pass.startText);
    sqlite3* db = Handle();
    // Prepared first in any case: a table that cannot be read is reported
    // with the read's line, however the pass then runs.
    db::Statement select(db, StatementsOf(pass).select);
    if (!select) {
        const std::string& engineMessage = select.error();
        ShowEngineError(pass.selectLine, engineMessage);
        // A table that is not there at all is skipped. One that is there but
        // cannot be read (other columns, a view, no rowid) would keep its old
        // unit in a file marked as grams, so the conversion stops instead, as
        // it does when even that cannot be asked.
        if (FindTableOrView(db, pass.table).value_or(true)) return FailPass(pass, 0, engineMessage);
        return false;
    }
    if (BindPassFilter(select, pass) == 0) return false;

    PassState state(*this, pass);
    switch (RunSetBased(pass, state)) {
        case SetBasedResult::Stopped:
            return false;
        case SetBasedResult::Unavailable:
            if (!RunRowLoop(pass, state, select)) return false;
            break;
        case SetBasedResult::Finished:
            break;
    }

    m_passRows[static_cast<size_t>(&pass - kPasses.data())] = state.handled;
    if (state.leftUnchanged > kListedRowsPerPass) {
        const int32_t more = state.leftUnchanged - kListedRowsPerPass;
        AddStatusLine(std::to_string(more) + (more == 1 ? " more row of " : " more rows of ") +
                      pass.table + " left unchanged.");
    }
    AddStatusLine(pass.okText + std::to_string(state.handled));
    return true;
}

bool Converter::FailPass(const ConversionPass& pass, int32_t rowsBefore,
                         const std::string& engineMessage) {
    // Ends the pass on an engine failure; Execute then rolls everything back.
    AddStatusLine(pass.errorPrefix + std::to_string(rowsBefore));
    AddStatusLine(engineMessage);
    Fail(std::string("Error in editing ") + pass.table + ": " + engineMessage);
    return false;
}

void Converter::PassState::CountRow(int64_t rowid, const RowDecision& decision) {
    // A row written with a reason kept part of itself as stored: listed too.
    if (decision.Kept() && decision.action != RowAction::Unchanged) {
        const bool partly = decision.action == RowAction::Write;
        const std::string reason = KeptReason(pass, decision);
        converter.m_pObserver->RowKept(pass.table, rowid, partly, reason);
        if (++leftUnchanged <= kListedRowsPerPass)
            converter.AddStatusLine("Row " + std::to_string(rowid) + " of " + pass.table +
                                    (partly ? " partly left unchanged: " : " left unchanged: ") +
                                    reason + ".");
    }
    ++handled;
    ++converter.m_nRowsDone;
    converter.ReportProgress();
}

bool Converter::RunRowLoop(const ConversionPass& pass, PassState& state, db::Statement& select) {
    sqlite3* db = Handle();
    db::Statement update;  // prepared at the first row that needs writing
    try {
        int rc;
        while ((rc = select.step()) == SQLITE_ROW) {
            if (Stopping()) {
                // The row just fetched is not converted.
                m_bAborted = true;
                AddStatusLine("Aborted by user");
                AddStatusLine(pass.errorPrefix + std::to_string(state.handled));
                return false;
            }
            const int64_t rowid = select.columnInt64(0);
            // Rows come in rowid order; anything else would be a row seen twice.
            // Never true today: a forward scan of a rowid table yields each rowid once,
            // in increasing order, whatever is written between two rows. It stays as a
            // last defence, so an equal rowid must count as seen too.
            if (state.visitedAny && rowid <= state.lastRowid) continue;
            state.visitedAny = true;
            state.lastRowid = rowid;

            const RowDecision decision = pass.convert(select, m_unit, state.values);
            if (decision.action == RowAction::Write) {
                if (!update) {
                    update = db::Statement(db, StatementsOf(pass).update);
                    if (!update) {
                        // Rows that cannot be written would stay in their old
                        // unit in a file marked as grams: stop instead.
                        const std::string& engineMessage = update.error();
                        ShowEngineError(pass.updateLine, engineMessage);
                        return FailPass(pass, state.handled, engineMessage);
                    }
                }
                const int rowidParam = BindLoads(update, pass, state.values);
                const int stepped = rowidParam != 0 && update.bindInt64(rowidParam, rowid)
                                        ? update.step()
                                        : SQLITE_MISUSE;
                if (stepped != SQLITE_DONE) {
                    const std::string message = stepped == SQLITE_MISUSE
                                                    ? "the row's values could not be bound"
                                                    : update.error();
                    return FailPass(pass, state.handled, message);
                }
                update.reset();
            }
            state.CountRow(rowid, decision);
        }
        if (rc != SQLITE_DONE) return FailPass(pass, state.handled, select.error());
    } catch (const std::exception& e) {
        // Out of memory, say: the pass ends as on an engine failure.
        return FailPass(pass, state.handled, e.what());
    }
    return true;
}

}  // namespace gs
