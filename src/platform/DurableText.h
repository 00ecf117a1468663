#pragma once
// Writing a small file whole or not at all: a crash leaves either no file or
// the complete one, never a torn report.

#include <string>
#include <string_view>

namespace gs::platform {

// Writes `contents` into `path` (UTF-8) through a scratch file beside it that
// is flushed to the disk and then renamed into place.
bool WriteFileFlushed(const std::string& path, std::string_view contents, std::string& error);

}  // namespace gs::platform
