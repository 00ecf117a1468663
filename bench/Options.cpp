/*
 * Turns the command-line arguments into an Options, starting from the defaults the caller's object
 * holds. ParseOptions walks the arguments once from left to right, and small parsers check numbers
 * and comma-separated lists. A later option overrides an earlier one for the same field: --full
 * followed by --sizes 500 leaves the single size 500. Parsing stops at the first error, and by
 * then the fields set before it have already changed.
 */
#include "Options.h"

#include <charconv>
#include <sstream>

namespace gs::bench {

namespace {

// The whole text must be a number: "10k" stops at the k and is refused. Empty text and values
// beyond 64 bits give an error code, and `value` then keeps what it had.
bool ParseNumber(const std::string& text, int64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Replaces the list instead of adding to it. "10000,,5" fails on the empty item in the middle, but
// "10000," is accepted as one size because nothing follows the last comma. Empty text yields no
// item and fails at the end.
bool ParseSizes(const std::string& text, std::vector<int64_t>& sizes) {
    sizes.clear();
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        int64_t size = 0;
        if (!ParseNumber(item, size) || size < 1) return false;
        sizes.push_back(size);
    }
    return !sizes.empty();
}

// Keeps order and repeats, so "kg,kg" gives two entries. The names are matched exactly, in lower
// case and without spaces.
bool ParseUnits(const std::string& text, std::vector<Unit>& units) {
    units.clear();
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        if (item == "kg") {
            units.push_back(Unit::Kilograms);
        } else if (item == "lb") {
            units.push_back(Unit::Pounds);
        } else {
            return false;
        }
    }
    return !units.empty();
}

}  // namespace

// `error` must be empty on entry: a non-empty one is the sign of failure after each option that
// takes a value.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a mistake further along is still reported.
            options.help = true;
            continue;
        }
        if (arg == "--full") {
            options.sizes = kFullSizes;
            continue;
        }
        // The options without a value are dealt with above, so what is left needs a following
        // argument. As the last argument, a known name lacks its value and another one is unknown.
        if (i + 1 >= args.size()) {
            error = arg == "--sizes" || arg == "--units" || arg == "--rounds" || arg == "--dir" ||
                            arg == "--cpu" || arg == "--cli"
                        ? arg + " needs a value"
                        : "unknown argument " + arg;
            return false;
        }
        // Takes the next argument whatever it looks like: "--dir --full" names a directory called
        // --full.
        const std::string& value = args[++i];
        int64_t number = 0;
        if (arg == "--sizes") {
            if (!ParseSizes(value, options.sizes))
                error = "--sizes wants numbers like 10000,100000";
        } else if (arg == "--units") {
            if (!ParseUnits(value, options.units)) error = "--units wants kg, lb or kg,lb";
        } else if (arg == "--rounds") {
            if (!ParseNumber(value, number) || number < 1 || number > 100)
                error = "--rounds wants a number from 1 to 100";
            // Also runs for a refused number, but the check at the end of the loop then returns
            // false.
            options.rounds = static_cast<int>(number);
        } else if (arg == "--dir") {
            options.directory = value;
        } else if (arg == "--cli") {
            options.cli = value;
        } else if (arg == "--cpu") {
            // "any" is the way to kAnyCpu. Negative numbers are refused, so the special values -1
            // and -2 cannot be typed in; 4095 is the highest number accepted.
            if (value == "any") {
                options.cpu = kAnyCpu;
            } else if (ParseNumber(value, number) && number >= 0 && number < 4096) {
                options.cpu = static_cast<int>(number);
            } else {
                error = "--cpu wants a processor number or any";
            }
        } else {
            error = "unknown argument " + arg;
        }
        if (!error.empty()) return false;
    }
    return true;
}

std::string UsageText() {
    // The defaults in this text are written out by hand. They have to follow the initial values in
    // Options and kFullSizes when those change.
    return "Usage: gramshift-bench [--full | --sizes N,N,...] [--units kg,lb] [--rounds R]\n"
           "                       [--dir DIR] [--cpu N|any] [--cli PATH]\n"
           "\n"
           "Times gramshift-cli convert (the default run with backup and proof, and\n"
           "--no-backup) and the engine's conversion against SQLite's row-loop and\n"
           "set-based floors, and the backup, the preparation and verify, on sample\n"
           "databases of each size and unit. Rounds are interleaved; every write runs\n"
           "on a fresh copy of the sample.\n"
           "\n"
           "  --full    sizes 10000,100000,1000000 (the per-row and memory targets need\n"
           "            the million rows)\n"
           "  --sizes   rows per sample (default 10000,100000)\n"
           "  --units   units of the samples (default kg,lb)\n"
           "  --rounds  rounds per size and unit (default 5)\n"
           "  --dir     where samples and working copies go (default /tmp/gramshift-bench)\n"
           "  --cli     the gramshift-cli to time (default: the one built with the bench)\n"
           "  --cpu     the processor all measurements run on, or any (default: the\n"
           "            highest-numbered one available; on a shared machine processors\n"
           "            can differ in speed by a third)\n";
}

}  // namespace gs::bench
