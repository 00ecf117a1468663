#pragma once
// A yes/no question on a console.

#include <istream>
#include <ostream>
#include <string>

namespace gs::cli {

// Writes "text [y/N] " to `out` and reads a line from `in`; only an answer
// starting with y or Y is a yes (an end of input is a no).
bool AskYesNo(std::istream& in, std::ostream& out, const std::string& text);

}  // namespace gs::cli
