#pragma once
// Renaming a file so that a crash or a kill at any moment leaves each name
// holding one whole file, and the rename survives a power cut.

#include <string>

namespace gs::platform {

// Puts `from` in the place of `to` in one step (rename, or on Windows a move
// that replaces and writes through), then flushes the folder.
bool ReplaceFileFlushed(const std::string& from, const std::string& to, std::string& error);

}  // namespace gs::platform
