// A whole run on a damaged client database: the input bytes become the file,
// the preparation runs as the window does, then the backup and, when the file
// is readable and not converted yet, a real conversion.
// Besides "no crash, hang or leak" it checks the product's promise: a
// conversion that did not complete leaves the file byte for byte as it was,
// and one that did leaves the file marked as converted.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "conversion/Converter.h"
#include "conversion/LoadUnits.h"
#include "conversion/Preparation.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "database fuzzer: %s\n", what.c_str());
    std::abort();
}

// A directory of this process's own, so parallel fuzzers never share files.
class WorkDirectory {
public:
    WorkDirectory() {
        std::string pattern = (fs::temp_directory_path() / "gramshift-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create a temporary directory");
        m_path = pattern;
    }
    ~WorkDirectory() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

    // Empties the directory: no journal or WAL of an earlier input may leak in.
    void Clear() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_path, ec)) fs::remove_all(entry, ec);
    }

private:
    fs::path m_path;
};

const WorkDirectory& Work() {
    static const WorkDirectory directory;
    return directory;
}

void WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) Fail("cannot write " + path.string());
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Listens to nothing: the fuzzer judges the file, not the lines.
class Quiet : public gs::ConversionObserver {
public:
    void Progress(const gs::ConversionProgress&) override {}
    void StatusLine(const std::string&) override {}
    void EngineError(const std::string&) override {}
    bool StopRequested() const override { return false; }
};

ConversionOutcome Convert(const std::shared_ptr<CaQelDatabase>& database, int32_t totalRows,
                          gs::Unit unit) {
    Quiet quiet;
    gs::Converter converter(*database, unit, totalRows);
    converter.Run(quiet, {.progressInterval = std::chrono::milliseconds(0)});
    return converter.Outcome();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const WorkDirectory& work = Work();
    work.Clear();
    const fs::path path = work.path() / "client.s3db";
    WriteFile(path, data, size);

    ConversionOutcome outcome = ConversionOutcome::NotRun;
    {
        gs::PreparedDatabase prepared = gs::PrepareDatabase(path.string(), nullptr);
        if (!prepared.exists) Fail("the written file was not found");
        if (!prepared.readable || prepared.alreadyConverted) return 0;

        std::string error;
        gs::MakeBackup(prepared.database->GetHandle(), gs::BackupPathFor(path.string()), error);
        // A unit the settings spell in no known way is chosen by the user; kilograms here.
        const gs::Unit settings = prepared.settings.unit;
        const gs::Unit unit = settings == gs::Unit::Unknown ? gs::Unit::Kilograms : settings;
        outcome = Convert(prepared.database, prepared.counts.total, unit);
        if (outcome == ConversionOutcome::NotRun || outcome == ConversionOutcome::Aborted)
            Fail("a conversion nobody stopped did not end as completed or failed");
    }  // the file is closed here, so what is read below is what stays on disk

    if (outcome == ConversionOutcome::Completed) {
        const gs::PreparedDatabase again = gs::PrepareDatabase(path.string(), nullptr);
        if (again.readable && !again.alreadyConverted)
            Fail("a completed conversion left the file unmarked");
    } else {
        const std::vector<uint8_t> after = ReadFile(path);
        if (after != std::vector<uint8_t>(data, data + size))
            Fail("a failed conversion changed the file");
    }
    return 0;
}
