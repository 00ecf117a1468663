/*
 * Turns the command line into SampleOptions in one pass from left to right. Each argument is first
 * split at an equals sign if it is a long option, then matched by name, and two small lambdas
 * decide whether a value is fetched or refused. The first problem ends the pass with a message,
 * and when an option is repeated the last value wins.
 */
#include "Arguments.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "conversion/LoadUnits.h"

namespace gs::sample {

namespace {

// Accepts the text only if all of it is one number in the range of T. "12x" parses as 12 but stops
// before the end, so it fails; leading spaces and a plus sign fail as well.
template <typename T>
bool ParseNumber(const std::string& text, T& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

}  // namespace

// The defaults named here are plain text, so a change to those in SampleOptions has to be repeated
// here.
std::string UsageText() {
    return "Usage: gramshift-sample OUT [--rows N] [--unit kg|lb] [--seed S] [--anomalies] "
           "[--force]\n"
           "\n"
           "Writes a sample QEL client database with stored loads in one unit.\n"
           "\n"
           "  OUT            the database file to create\n"
           "  --rows N       rows over the six converted tables (default 1000)\n"
           "  --unit kg|lb   unit of the stored loads and of smart.ini (default kg)\n"
           "  --seed S       random seed; the same seed gives the same content (default 1)\n"
           "  --anomalies    add rows a conversion must leave unchanged (short blobs,\n"
           "                 negative counts, loads beyond the gram range)\n"
           "  --force        replace OUT if it exists\n"
           "  --help         show this text\n";
}

bool ParseArguments(const std::vector<std::string>& args, ParsedArguments& parsed,
                    std::string& error) {
    // Clears what an earlier call left. After a false return the options may be partly filled.
    parsed = ParsedArguments{};
    SampleOptions& options = parsed.options;
    bool havePath = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        // "--rows=5" becomes "--rows" and "5", while a path such as a=b.db stays whole. "--rows="
        // counts as having a value, an empty one, which the number parser then refuses.
        if (name.rfind("--", 0) == 0) {
            const size_t equals = name.find('=');
            if (equals != std::string::npos) {
                value = name.substr(equals + 1);
                name = name.substr(0, equals);
                inlineValue = true;
            }
        }
        // Advances the loop index past a separate value so that it is not read as an argument
        // itself. The next argument is taken whatever it looks like: "--rows --force" complains
        // that '--force' is no number.
        const auto takeValue = [&]() {
            if (inlineValue) return true;
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        // True means there was nothing to refuse; "--force=1" sets the error.
        const auto refuseValue = [&]() {
            if (inlineValue) error = name + " takes no value";
            return !inlineValue;
        };

        if (name == "--help" || name == "-h") {
            if (!refuseValue()) return false;
            parsed.help = true;
        } else if (name == "--force") {
            if (!refuseValue()) return false;
            options.force = true;
        } else if (name == "--anomalies") {
            if (!refuseValue()) return false;
            options.anomalies = true;
        } else if (name == "--rows") {
            if (!takeValue()) return false;
            if (!ParseNumber(value, options.rows) || options.rows < 0 ||
                options.rows > std::numeric_limits<int32_t>::max()) {
                error = "--rows needs a whole number from 0 to 2147483647, not '" + value + "'";
                return false;
            }
        } else if (name == "--unit") {
            if (!takeValue()) return false;
            if (value == "kg") {
                options.unit = Unit::Kilograms;
            } else if (value == "lb") {
                options.unit = Unit::Pounds;
            } else {
                error = "--unit must be kg or lb, not '" + value + "'";
                return false;
            }
        } else if (name == "--seed") {
            if (!takeValue()) return false;
            if (!ParseNumber(value, options.seed)) {
                error = "--seed needs a non-negative whole number, not '" + value + "'";
                return false;
            }
        } else if (!name.empty() && name[0] == '-' && name != "-") {
            // Quotes the argument as typed, including any "=value" already split off. A lone "-"
            // does not come here and is taken as the output path.
            error = "unknown option '" + args[i] + "'";
            return false;
        } else if (havePath) {
            error = "only one output file may be given ('" + options.path + "' and '" + name + "')";
            return false;
        } else {
            options.path = name;
            havePath = true;
        }
    }
    // Help excuses a missing path but no other mistake, since those have already returned from the
    // loop.
    if (!parsed.help && !havePath) {
        error = "no output file given";
        return false;
    }
    return true;
}

}  // namespace gs::sample
