#pragma once
// Inputs the fuzzers once failed on. The seed writer puts them into every
// corpus, so each fuzz run replays them first under clang's sanitizers (which
// see more undefined behaviour than GCC's); the unit tests check their results.

#include <cstdint>
#include <string_view>

namespace fuzzinput {

struct RegressionInput {
    std::string_view name;
    std::string_view fuzzer;  // "blobs", "ini" or "database"
    std::string_view bytes;
};

// Blob input form: layout, unit code, little-endian int32 count, stored blob.
inline constexpr RegressionInput kRegressionInputs[] = {
    // Layout A, pounds, no sets, NULL blob: the header step was taken from a
    // null pointer (fixed again after the reused-buffer rewrite).
    {"layout-a-null-blob-no-sets", "blobs", std::string_view("\x00\x02\x00\x00\x00\x00", 6)},
};

}  // namespace fuzzinput
