// A pass as one UPDATE: SQLite rewrites the rows at its own pace, and the two
// functions the statement calls do per row what the row loop does. The row
// function visits each row of the pass in rowid order: abort check, decision,
// list of rows left unchanged, count and throttled progress. The value
// function hands the row's converted values to the SET clause.
//
// The engine may collect the rows before it writes them (triggers, for one):
// then every visit comes first, and the value function reads each row again
// by rowid and converts it from its own values. Nothing depends on the visit
// and the write of a row following each other, only on the visits coming in
// rowid order.

#include <exception>
#include <stdexcept>
#include <string>

#include "Catalogue.h"
#include "Converter.h"
#include "PassState.h"
#include "RowConverters.h"

namespace gs {

namespace {

// The pass's two functions, registered on the connection for as long as the
// object lives.
class PassFunctions {
public:
    PassFunctions(sqlite3* db, void* state, void (*row)(sqlite3_context*, int, sqlite3_value**),
                  void (*value)(sqlite3_context*, int, sqlite3_value**))
        : m_db(db) {
        // Not deterministic: the functions count and report; DIRECTONLY keeps
        // them out of the schema's triggers and views.
        constexpr int kFlags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
        m_ok = sqlite3_create_function(db, sql::kRowFunction, -1, kFlags, state, row, nullptr,
                                       nullptr) == SQLITE_OK &&
               sqlite3_create_function(db, sql::kValueFunction, -1, kFlags, state, value, nullptr,
                                       nullptr) == SQLITE_OK;
    }
    ~PassFunctions() {
        sqlite3_create_function(m_db, sql::kRowFunction, -1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                nullptr);
        sqlite3_create_function(m_db, sql::kValueFunction, -1, SQLITE_UTF8, nullptr, nullptr,
                                nullptr, nullptr);
    }
    PassFunctions(const PassFunctions&) = delete;
    PassFunctions& operator=(const PassFunctions&) = delete;
    explicit operator bool() const { return m_ok; }

private:
    sqlite3* m_db;
    bool m_ok = false;
};

constexpr char kStopped[] = "conversion stopped";

}  // namespace

// Engine callbacks: nothing may leave them as an exception.
struct Converter::PassFunctionsImpl {
    // gramshift_row(rowid, columns...): 1 when the row is to be written.
    static void Row(sqlite3_context* context, int argc, sqlite3_value** args) {
        auto& state = *static_cast<PassState*>(sqlite3_user_data(context));
        try {
            if (argc < 1) throw std::logic_error("gramshift_row needs the row's columns");
            const int result = Visit(state, ValueRow(args));
            if (result < 0) {
                sqlite3_result_error(context, kStopped, -1);
            } else {
                sqlite3_result_int(context, result);
            }
        } catch (const std::exception& e) {
            state.error = e.what();
            sqlite3_result_error(context, e.what(), -1);
        }
    }

    // gramshift_value(index, rowid): the row's converted value `index`.
    static void Value(sqlite3_context* context, int argc, sqlite3_value** args) {
        auto& state = *static_cast<PassState*>(sqlite3_user_data(context));
        try {
            if (argc != 2) throw std::logic_error("gramshift_value needs an index and a rowid");
            const int index = sqlite3_value_int(args[0]);
            if (index < 0 || static_cast<size_t>(index) >= state.pass.loads.size())
                throw std::logic_error("gramshift_value: no such value");
            if (!TakeValues(state, sqlite3_value_int64(args[1]))) {
                sqlite3_result_error(context, kStopped, -1);
                return;
            }
            if (state.values.keep[index]) {
                sqlite3_result_null(context);  // the statement keeps the stored value
            } else if (state.pass.loads[static_cast<size_t>(index)].kind != LoadKind::Scalar) {
                const auto& bytes = state.values.blobs[index];
                sqlite3_result_blob64(context, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
            } else {
                sqlite3_result_int(context, state.values.grams[index]);
            }
        } catch (const std::exception& e) {
            state.error = e.what();
            sqlite3_result_error(context, e.what(), -1);
        }
    }

    // -1 when the pass must stop; else whether the row is written.
    static int Visit(PassState& state, const ValueRow& row) {
        Converter& converter = state.converter;
        state.writePending = false;
        if (converter.Stopping()) return Abort(state, state.handled);
        const int64_t rowid = row.columnInt64(0);
        // Rows come in rowid order; anything else would be a row seen twice.
        // Never true today: a forward scan of a rowid table yields each rowid once,
        // in increasing order, whatever is written between two rows. It stays as a
        // last defence, so an equal rowid must count as seen too.
        if (state.visitedAny && rowid <= state.lastRowid) return 0;
        state.visitedAny = true;
        state.lastRowid = rowid;
        const RowDecision decision = state.pass.convertValues(row, converter.m_unit, state.values);
        state.haveValues = decision.action == RowAction::Write;
        state.valuesRowid = rowid;
        state.CountRow(rowid, decision);
        return state.haveValues ? 1 : 0;
    }

    // Makes `state.values` the row's; false when the pass must stop.
    static bool TakeValues(PassState& state, int64_t rowid) {
        state.writePending = true;
        state.writingRowid = rowid;
        if (state.haveValues && state.valuesRowid == rowid) return true;
        // The rows were collected first and this one was visited long ago:
        // it is read again and converted from its values as they are now.
        Converter& converter = state.converter;
        if (converter.Stopping()) {
            Abort(state, state.RowsBefore(rowid));
            return false;
        }
        sqlite3* db = converter.Handle();
        if (!state.rowById) state.rowById = db::Statement(db, StatementsOf(state.pass).row);
        const int rc = state.rowById && state.rowById.bindInt64(1, rowid) ? state.rowById.step()
                                                                          : SQLITE_MISUSE;
        if (rc != SQLITE_ROW) {
            state.error = std::string("row ") + std::to_string(rowid) +
                          " could not be read again: " +
                          (rc == SQLITE_DONE ? "it is no longer there" : state.rowById.error());
            state.rowById.reset();
            return false;
        }
        const RowDecision decision =
            state.pass.convert(state.rowById, converter.m_unit, state.values);
        state.rowById.reset();
        state.haveValues = decision.action == RowAction::Write;
        state.valuesRowid = rowid;
        if (!state.haveValues) {
            state.error = "row " + std::to_string(rowid) + " changed while it was converted";
            return false;
        }
        return true;
    }

    static int Abort(PassState& state, int32_t rowsBefore) {
        state.converter.m_bAborted = true;
        state.abortedBefore = rowsBefore;
        state.converter.AddStatusLine("Aborted by user");
        return -1;
    }
};

int32_t Converter::PassState::RowsBefore(int64_t rowid) {
    // Visited in rowid order: when the row is the last one visited, every
    // other visited row came before it.
    if (visitedAny && rowid == lastRowid) return handled - 1;
    db::Statement count(converter.Handle(), StatementsOf(pass).countBefore);
    if (!count) return handled;
    const int rowidParameter = BindPassFilter(count, pass);
    if (rowidParameter == 0 || !count.bindInt64(rowidParameter, rowid) ||
        count.step() != SQLITE_ROW)
        return handled;
    return count.columnInt(0);
}

Converter::SetBasedResult Converter::RunSetBased(const ConversionPass& pass, PassState& state) {
    sqlite3* db = Handle();
    const PassFunctions functions(db, &state, &PassFunctionsImpl::Row, &PassFunctionsImpl::Value);
    if (!functions) return SetBasedResult::Unavailable;
    db::Statement update(db, StatementsOf(pass).convert);
    if (!update || BindPassFilter(update, pass) == 0) return SetBasedResult::Unavailable;

    const int rc = update.step();
    if (rc == SQLITE_DONE && state.error.empty() && !m_bAborted) return SetBasedResult::Finished;
    // The engine's message goes first: the recount below would replace it.
    const std::string message = !state.error.empty() ? state.error
                                : rc == SQLITE_DONE
                                    ? std::string("the conversion statement ended early")
                                    : update.error();
    update = db::Statement();
    state.rowById = db::Statement();
    if (m_bAborted) {
        AddStatusLine(pass.errorPrefix + std::to_string(state.abortedBefore));
        return SetBasedResult::Stopped;
    }
    const int32_t rowsBefore =
        state.writePending ? state.RowsBefore(state.writingRowid) : state.handled;
    FailPass(pass, rowsBefore, message);
    return SetBasedResult::Stopped;
}

}  // namespace gs
