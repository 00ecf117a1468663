#pragma once
// Whether a standard stream is a terminal.

#include <cstdio>

namespace gs::cli {

bool IsTerminal(std::FILE* stream);

}  // namespace gs::cli
