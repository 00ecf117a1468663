// Writes the fuzzers' seed corpora with our own sample generator, so no
// binary file is ever checked in: small client databases, the set-data blobs
// stored in them (in the blob fuzzer's input form), and settings files.
//
//   gramshift-fuzz-seeds <directory>   creates <directory>/{database,blobs,ini}

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "BlobInput.h"
#include "RegressionInputs.h"
#include "SampleDatabase.h"
#include "Schema.h"
#include "database/Statement.h"

namespace fs = std::filesystem;

namespace {

// One test covers opening and writing: a failed open sets the stream's fail bit, and write then
// puts out nothing.
bool WriteBytes(const fs::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool WriteText(const fs::path& path, std::string_view text) {
    // The length comes from the view, not from a terminator, so zero bytes survive: the six-byte
    // regression input that begins with one is written whole.
    return WriteBytes(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Small pages keep a 50-row database at a few kilobytes, which the fuzzer
// mutates far more effectively than the default page size.
bool MakeDatabase(const fs::path& path, const gs::sample::SampleOptions& options, int pageSize,
                  std::string& error) {
    std::error_code ec;
    // An old file would keep its rows and page size. With `ec` passed, a file that is not there
    // yet is no error.
    fs::remove(path, ec);
    gs::db::UniqueConnection db =
        gs::db::OpenConnection(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
    if (!db) return false;
    if (!gs::db::Exec(db.get(), "PRAGMA page_size=" + std::to_string(pageSize) + ";")) {
        error = sqlite3_errmsg(db.get());
        return false;
    }
    return gs::sample::Populate(db.get(), options, error);
}

bool WriteBlobSeeds(const fs::path& database, const fs::path& directory, std::string& error) {
    gs::db::UniqueConnection db =
        gs::db::OpenConnection(database.string(), SQLITE_OPEN_READONLY, &error);
    if (!db) return false;
    struct Source {
        fuzzinput::BlobLayout layout;
        const char* sql;
    };
    // Each query gives the set count as column 0 and its blob as column 1, the order the loop
    // below reads them in. HiExercs appears twice because its rows carry two such pairs, each with
    // its own layout.
    static constexpr Source kSources[] = {
        {fuzzinput::BlobLayout::TrExercsSets, "SELECT NOfSets, ExerciseData FROM TrExercs;"},
        {fuzzinput::BlobLayout::HiExercsSets, "SELECT NOfSets, ExerciseData FROM HiExercs;"},
        {fuzzinput::BlobLayout::HiExercsPerf,
         "SELECT Perf_NOfSets, Perf_ExerciseData FROM HiExercs;"},
    };
    int written = 0;
    for (const Source& source : kSources) {
        gs::db::Statement select(db.get(), source.sql);
        if (!select) {
            error = sqlite3_errmsg(db.get());
            return false;
        }
        // A few rows of each kind are plenty; the fuzzer does the rest.
        for (int row = 0; row < 6 && select.step() == SQLITE_ROW; ++row) {
            for (uint8_t unit : {uint8_t{1}, uint8_t{2}}) {
                const auto input = fuzzinput::EncodeBlobInput(
                    source.layout, unit, select.columnInt(0), select.columnBlob(1));
                const fs::path file = directory / ("blob-" + std::to_string(written++));
                if (!WriteBytes(file, input)) {
                    error = "cannot write " + file.string();
                    return false;
                }
            }
        }
    }
    return true;
}

bool WriteIniSeeds(const fs::path& directory) {
    const std::string kg = gs::sample::SettingsIniText("kg");
    const std::string lb = gs::sample::SettingsIniText("lb");
    // The ini fuzzer reads "section\nkey\n" at the start for its second lookup.
    const std::string variants[] = {
        kg,
        lb,
        "\xEF\xBB\xBF[training program]\nqelloadunits = \"lb\" \n",
        "Printing\nCopies\n" + kg,
        "; comment\r[Training Program]\r;QelLoadUnits=kg\rQelLoadUnits='hg'\r"
        "[Training Program]\rQelLoadUnits=lb\r",
    };
    int index = 0;
    for (const std::string& text : variants) {
        if (!WriteText(directory / ("ini-" + std::to_string(index++)), text)) return false;
    }
    return true;
}

bool WriteRegressionSeeds(const fs::path& root) {
    for (const fuzzinput::RegressionInput& input : fuzzinput::kRegressionInputs) {
        // `fuzzer` must name one of the directories main creates, as opening a file creates none.
        // The only entry now becomes blobs/regression-layout-a-null-blob-no-sets.
        const fs::path file =
            root / std::string(input.fuzzer) / ("regression-" + std::string(input.name));
        if (!WriteText(file, input.bytes)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const fs::path root(argv[1]);
    std::error_code ec;
    for (const char* sub : {"database", "blobs", "ini"}) {
        // Directories left by an earlier run are no error here, so the program can be run again on
        // the same root.
        fs::create_directories(root / sub, ec);
        if (ec) {
            std::fprintf(stderr, "cannot create %s: %s\n", (root / sub).c_str(),
                         ec.message().c_str());
            return 1;
        }
    }

    std::string error;
    gs::sample::SampleOptions kilograms;
    kilograms.rows = 50;
    kilograms.unit = gs::Unit::Kilograms;
    kilograms.seed = 1;
    gs::sample::SampleOptions pounds = kilograms;
    pounds.unit = gs::Unit::Pounds;
    pounds.seed = 2;
    pounds.anomalies = true;

    const fs::path kgDatabase = root / "database" / "sample-kg.s3db";
    const fs::path lbDatabase = root / "database" / "sample-lb-anomalies.s3db";
    // The order matters: the blob seeds are read back from the databases, so both must be complete
    // first. The chain stops at the first failure, and `error` then holds that step's message.
    if (!MakeDatabase(kgDatabase, kilograms, 512, error) ||
        !MakeDatabase(lbDatabase, pounds, 1024, error) ||
        !WriteBlobSeeds(lbDatabase, root / "blobs", error) ||
        !WriteBlobSeeds(kgDatabase, root / "blobs", error)) {
        std::fprintf(stderr, "cannot write the seeds: %s\n", error.c_str());
        return 1;
    }
    if (!WriteIniSeeds(root / "ini") || !WriteRegressionSeeds(root)) {
        std::fprintf(stderr, "cannot write the ini and regression seeds\n");
        return 1;
    }
    return 0;
}
