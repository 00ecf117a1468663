#pragma once
// The command line of gramshift-sample.

#include <string>
#include <vector>

#include "SampleDatabase.h"

namespace gs::sample {

struct ParsedArguments {
    SampleOptions options;
    bool help = false;
};

// `args` without the program name. False with a message in `error` for
// anything unknown, missing or malformed.
bool ParseArguments(const std::vector<std::string>& args, ParsedArguments& parsed,
                    std::string& error);

std::string UsageText();

}  // namespace gs::sample
