#pragma once
// The command line's exit codes; --help and the README list the same.

namespace gs::cli {

enum ExitCode : int {
    kExitOk = 0,         // done / proven / inspected
    kExitFailed = 1,     // conversion, backup or verification failed
    kExitUsage = 2,      // usage error, missing or unreadable file, nothing to do
    kExitConverted = 3,  // the database is already converted
    kExitAborted = 4,    // stopped by the user; rolled back
};

inline constexpr char kExitCodesHelp[] =
    "Exit codes:\n"
    "  0  done (inspect: the file was read; convert: converted; verify: proven;\n"
    "     restore: restored)\n"
    "  1  the conversion, the backup or the verification failed, restore refused\n"
    "     (the file changed since its conversion, or no sound backup of it) or\n"
    "     failed, or another program held the file longer than --wait\n"
    "  2  usage error, missing or unreadable file, no terminal to confirm on\n"
    "     (convert needs --yes then), or nothing to convert\n"
    "  3  the database is already converted\n"
    "  4  aborted by the user (Ctrl-C, or no to the question); the conversion\n"
    "     or the restore was rolled back\n";

}  // namespace gs::cli
