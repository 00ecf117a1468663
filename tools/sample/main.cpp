// gramshift-sample: writes a sample QEL client database.

#include <cstdio>
#include <string>
#include <vector>

#include "Arguments.h"
#include "SampleDatabase.h"
#include "conversion/LoadUnits.h"

// Exit status is 2 for refused arguments, 1 when generation fails, and 0 after success or a help
// request.
int main(int argc, char** argv) {
    // Skips the program name; with argc 0 both iterators equal argv, so the list is empty instead
    // of starting past its end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    gs::sample::ParsedArguments parsed;
    std::string error;
    if (!gs::sample::ParseArguments(args, parsed, error)) {
        std::fprintf(stderr, "gramshift-sample: %s\n\n%s", error.c_str(),
                     gs::sample::UsageText().c_str());
        return 2;
    }
    if (parsed.help) {
        std::fputs(gs::sample::UsageText().c_str(), stdout);
        return 0;
    }
    const gs::sample::SampleOptions& options = parsed.options;
    if (!gs::sample::Generate(options, error)) {
        std::fprintf(stderr, "gramshift-sample: %s\n", error.c_str());
        return 1;
    }
    // The casts match %lld and %llu whatever integer types the options use; the row count printed
    // is the option's value, not a count returned by Generate.
    std::printf("Wrote %lld rows (%s, seed %llu%s) to %s\n", static_cast<long long>(options.rows),
                gs::UnitName(options.unit).c_str(), static_cast<unsigned long long>(options.seed),
                options.anomalies ? ", with anomalies" : "", options.path.c_str());
    return 0;
}
