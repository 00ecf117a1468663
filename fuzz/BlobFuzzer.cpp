// The three set-data blob conversions on arbitrary bytes and counts. Beyond
// "no crash, no read past the blob" every result is checked against its
// layout: the refusal reasons, the converted size, and every converted field.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "BlobInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::BlobInput input;
    if (!fuzzinput::DecodeBlobInput(std::span<const uint8_t>(data, size), input)) return 0;
    const std::string problem = fuzzinput::ConvertAndCheck(input);
    if (!problem.empty()) {
        std::fprintf(stderr, "blob fuzzer: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
