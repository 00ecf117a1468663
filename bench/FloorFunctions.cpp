/*
 * Registers four SQL functions that let a plain UPDATE convert a column in place. Three of them
 * are instances of one blob template, each tied to its own converter, and the fourth converts
 * scalar loads. They share the unit through the pointer handed over at registration and read it
 * again on each call. Input outside a converter's range goes back through sqlite3_result_value, so
 * the UPDATE stores what was there.
 */
#include "FloorFunctions.h"

#include <limits>
#include <span>

#include "conversion/LoadUnits.h"

namespace gs::bench {

namespace {

using BlobConversion = ConvertedBlob (*)(std::span<const uint8_t>, int32_t, Unit);

// SQLite takes a plain function pointer and one user pointer. The unit occupies the user pointer,
// so the converter is fixed as a template argument.
template <BlobConversion convert>
void ConvertBlobColumn(sqlite3_context* context, int, sqlite3_value** args) {
    const Unit unit = *static_cast<const Unit*>(sqlite3_user_data(context));
    // The storage class is tested before the number is read, because sqlite3_value_int64 would
    // turn NULL into 0 and the text '3' into 3.
    if (sqlite3_value_type(args[0]) != SQLITE_INTEGER) {
        sqlite3_result_value(context, args[1]);
        return;
    }
    const int64_t count = sqlite3_value_int64(args[0]);
    // The pointer is fetched before the size: sqlite3_value_blob may convert the value, and the
    // size must describe the converted form.
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_value_blob(args[1]));
    const int size = sqlite3_value_bytes(args[1]);
    // The bound comes before the cast to int32_t, which would cut 4294967297 down to 1. NULL and
    // an empty blob both have size 0.
    if (count <= 0 || count > std::numeric_limits<int32_t>::max() || size == 0) {
        sqlite3_result_value(context, args[1]);
        return;
    }
    const gs::ConvertedBlob converted =
        convert(std::span<const uint8_t>(bytes, static_cast<size_t>(size)),
                static_cast<int32_t>(count), unit);
    if (!converted.ok()) {
        sqlite3_result_value(context, args[1]);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since `converted` is gone when this function
    // returns.
    sqlite3_result_blob64(context, converted.bytes.data(), converted.bytes.size(),
                          SQLITE_TRANSIENT);
}

void ConvertScalar(sqlite3_context* context, int, sqlite3_value** args) {
    const Unit unit = *static_cast<const Unit*>(sqlite3_user_data(context));
    const int type = sqlite3_value_type(args[0]);
    // NULL is the one value that is replaced without a conversion: it becomes 0.
    if (type == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const int64_t value = sqlite3_value_int64(args[0]);
    // Real numbers, text and integers beyond 32 bits are kept. What passes fits the cast below
    // without loss.
    if (type != SQLITE_INTEGER || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        sqlite3_result_value(context, args[0]);
        return;
    }
    const auto grams = gs::CheckedLoadToGrams(static_cast<int32_t>(value), unit);
    if (grams) {
        sqlite3_result_int(context, *grams);
    } else {
        sqlite3_result_value(context, args[0]);
    }
}

}  // namespace

bool RegisterFloorFunctions(sqlite3* db, const Unit* unit) {
    void* data = const_cast<Unit*>(unit);
    // SQLITE_DETERMINISTIC promises equal results for equal arguments, which holds as long as the
    // unit behind the pointer does not change.
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function(db, "floor_set_data_a", 2, kFlags, data,
                                   &ConvertBlobColumn<&ConvertTrExercsSetData>, nullptr,
                                   nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "floor_set_data_b", 2, kFlags, data,
                                   &ConvertBlobColumn<&ConvertHiExercsSetData>, nullptr,
                                   nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "floor_perf_data", 2, kFlags, data,
                                   &ConvertBlobColumn<&ConvertHiExercsPerfData>, nullptr,
                                   nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "floor_grams", 1, kFlags, data, &ConvertScalar, nullptr,
                                   nullptr) == SQLITE_OK;
}

}  // namespace gs::bench
