/*
 * Makes sample databases for tests by calling the sample generator in the same process and turning
 * its error text into the assertion message.
 */
#include "SampleFixture.h"

#include <gtest/gtest.h>

#include "SampleDatabase.h"

namespace testsupport {

void WriteSample(const std::string& path, int64_t rows, gs::Unit unit, bool anomalies,
                 uint64_t seed) {
    gs::sample::SampleOptions options;
    options.path = path;
    options.rows = rows;
    options.unit = unit;
    options.anomalies = anomalies;
    options.seed = seed;
    // Lets a test write over an earlier sample.
    options.force = true;
    std::string error;
    ASSERT_TRUE(gs::sample::Generate(options, error)) << error;
}

}  // namespace testsupport
