#pragma once
// SHA-256 of a file, so a report can name the exact backup it describes and
// a later restore can tell that backup from any other file.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace gs::platform {

// Lower-case hex digest of `bytes`.
std::string Sha256Hex(std::string_view bytes);
// The same, never with the processor's SHA instructions (which the others
// use where there are any), so tests see both ways agree.
std::string Sha256HexPortable(std::string_view bytes);
bool Sha256UsesCpuInstructions();

// Lower-case hex digest of the file at `path` (UTF-8); nullopt with `error`
// when it cannot be read, or once `stop` is requested.
std::optional<std::string> Sha256OfFile(const std::string& path, std::string& error,
                                        const std::stop_token& stop = {});

}  // namespace gs::platform
