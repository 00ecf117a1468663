#pragma once
// Checks one converted load value against the value it was converted from,
// field by field, decoding both blobs here rather than re-running the
// conversion's own routines. Which loads a conversion must convert is decided
// here too, from the stored values alone. Shared with the conversion are only
// the gram rule and the layouts' description (LayoutOf: header, fields per
// set, trailing word). That is enough for a proof: what goes wrong in a
// conversion is in its code path (offsets, loops, buffers reused from row to
// row, binding, statements, the rows it visits), which this file does not
// share; the description itself is pinned by tests on hand-written bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TableNames.h"
#include "TableRows.h"
#include "conversion/LoadUnits.h"

namespace gs::proof {

// A stored load or count as a whole number: INTEGER, REAL without a
// fraction, or decimal text (blanks around it, an optional sign, digits).
std::optional<int64_t> WholeValue(const Cell& cell);

// Whether a conversion converts this stored load: a scalar that is NULL or a
// whole number whose grams fit in 32 bits; a set-data blob whose count (null
// when the row has none) is positive and whose bytes hold that many sets.
bool LoadConverts(LoadKind kind, const Cell& stored, const Cell* count, Unit unit);

// One load of a row the conversion fetched: its kind, stored value and, for
// set data, the row's count (null when the row has no count column).
struct RowLoad {
    LoadKind kind;
    const Cell* stored;
    const Cell* count;
};

// Which of the row's loads a conversion converts (1) or keeps as stored (0):
// each on its own, scalar or blob, except that performed sets counted 0 take
// their empty converted form when the row's planned sets convert.
std::vector<char> LoadsToConvert(const std::vector<RowLoad>& loads, Unit unit);

// What a column keeps of an INTEGER written into it, by its declared type
// (SQLite's affinity rules): REAL keeps 5000.0, TEXT '5000', the rest 5000.
enum class Affinity { Integer, Real, Text };
Affinity AffinityOf(const std::string& declaredType);

// Empty when `after` is the correct conversion of `before`; otherwise what is
// wrong. `count` is the row's set count for blob loads; `affinity` the
// column's, for scalar loads.
std::string CheckConvertedLoad(LoadKind kind, const Cell& before, const Cell& after,
                               const Cell* count, Unit unit, Affinity affinity = Affinity::Integer);

// The one value `before` must become when it converts: what
// CheckConvertedLoad accepts, built from the stored bytes; nullopt when it
// accepts none (a count that is no 32-bit whole number, a blob too short).
std::optional<Cell> ExpectedConvertedLoad(LoadKind kind, const Cell& before, const Cell* count,
                                          Unit unit, Affinity affinity = Affinity::Integer);

}  // namespace gs::proof
