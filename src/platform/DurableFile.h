#pragma once
// Copying and replacing files so that a crash or a kill at any moment leaves
// each name holding one whole file: copies are flushed to the disk before
// they are renamed over another file, and the rename is flushed too.

#include <functional>
#include <string>

namespace platform {

// Copies `from` to `to` (made or emptied first; UTF-8 paths) and flushes
// it to the disk. `betweenChunks`, when set, is called after each chunk.
bool CopyFileFlushed(const std::string& from, const std::string& to, std::string& error,
                     const std::function<void()>& betweenChunks = {});

// Puts `from` in the place of `to` in one step (rename, or on Windows a move
// that replaces and writes through), then flushes the folder.
bool ReplaceFileFlushed(const std::string& from, const std::string& to, std::string& error);

}  // namespace platform
