/*
 * Turns the record of a finished conversion into two files next to the database: a JSON file with
 * the facts, and an HTML page that carries the same JSON and draws itself from it by script.
 * WriteConversionReport first settles the backup's digest and size, then has ReportJson build the
 * text once, so both files state the same facts. That text goes into the page between two fixed
 * halves, with one character escaped on the way. ReportJson and the page's script depend on each
 * other through the JSON key names.
 */
#include "ConversionReport.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "conversion/PassTable.h"
#include "platform/DateTime.h"
#include "platform/DurableText.h"
#include "platform/Sha256.h"
#include "platform/Utf8Path.h"

namespace gs {

namespace {

// The page shows the JSON object below it; every value reaches the page
// through textContent, so no stored text is ever read as markup.
constexpr char kPageStart[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>QEL Gramshift conversion report</title>
<style>
body { font-family: system-ui, "Segoe UI", sans-serif; margin: 2em; color: #111; }
h1 { font-size: 1.4em; } h2 { font-size: 1.1em; margin-top: 1.6em; }
table { border-collapse: collapse; margin-top: .5em; }
th, td { border: 1px solid #bbb; padding: .25em .6em; text-align: left; vertical-align: top; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
.ok { color: #05620f; font-weight: 600; } .warn { color: #8a4b00; font-weight: 600; }
code { word-break: break-all; }
@media print { body { margin: 0; } }
</style>
</head>
<body>
<h1>QEL Gramshift conversion report</h1>
<noscript><p>This page needs JavaScript to show the report; the same facts are in the .json file beside it.</p></noscript>
<div id="report"></div>
<script type="application/json" id="data">)";

// The script reads the keys ReportJson writes, so a key renamed there must be renamed here. Only
// backup and a row's name may be null, and both are tested before use. The keys rows,
// rowsLeftUnchanged and actions must be present even when empty, because the script calls methods
// on them and would stop with the page half drawn. A kept row with columns A and B shows its
// reason followed by "(A, B)"; with no columns the brackets are left out.
constexpr char kPageEnd[] = R"(</script>
<script>
(function () {
  const r = JSON.parse(document.getElementById('data').textContent);
  const root = document.getElementById('report');
  const el = (tag, text, cls) => { const e = document.createElement(tag); if (text !== undefined) e.textContent = String(text); if (cls) e.className = cls; return e; };
  const table = (head, rows) => {
    const t = el('table');
    if (head) { const tr = el('tr'); head.forEach(h => tr.appendChild(el('th', h))); t.appendChild(tr); }
    rows.forEach(cells => { const row = el('tr'); cells.forEach(c => row.appendChild(el('td', c.text, c.cls))); t.appendChild(row); });
    return t;
  };
  const facts = [
    ['Database', r.database], ['Converted', r.finishedAt], ['Loads were stored in', r.unit + ' (' + r.unitSource + ')'],
    ['Rows visited', r.rowsVisited.toLocaleString()], ['Took', r.seconds.toFixed(1) + ' s'],
    ['Backup', r.backup ? r.backup.path : 'none was made'],
  ];
  if (r.backup) { facts.push(['Backup size', r.backup.bytes.toLocaleString() + ' bytes']); facts.push(['Backup SHA-256', r.backup.sha256]); }
  root.appendChild(table(null, facts.map(f => [{text: f[0]}, {text: f[1]}])));
  root.appendChild(el('p', r.proven ? 'The result was proven against the backup before it was committed.'
                                    : 'No backup was made, so the result was not proven against one.', r.proven ? 'ok' : 'warn'));
  root.appendChild(el('h2', 'Rows per table'));
  root.appendChild(table(['Table', 'Rows'], Object.entries(r.rows).map(([t, n]) => [{text: t}, {text: n.toLocaleString(), cls: 'n'}])));
  root.appendChild(el('h2', 'Rows to look at (' + r.rowsLeftUnchanged.length.toLocaleString() + ')'));
  if (r.rowsLeftUnchanged.length === 0) root.appendChild(el('p', 'Every row was converted.', 'ok'));
  else {
    root.appendChild(el('p', 'These rows kept some or all of their loads as stored, in ' + r.unit + '; a person should look at them.', 'warn'));
    const kept = table(['Table', 'Row', 'Name', 'Kept', 'Why'], r.rowsLeftUnchanged.map(k =>
      [{text: k.table}, {text: k.rowid, cls: 'n'}, {text: k.name === null ? '' : k.name},
       {text: k.partly ? 'part of the row' : 'the whole row'},
       {text: k.reason + (k.columns.length ? ' (' + k.columns.join(', ') + ')' : '')}]));
    kept.id = 'kept-rows';
    root.appendChild(kept);
  }
  root.appendChild(el('h2', 'What the conversion said'));
  const list = el('ol'); r.actions.forEach(a => list.appendChild(el('li', a))); root.appendChild(list);
})();
</script>
</body>
</html>
)";

// Now in local time, as `format` (strftime) says.
std::string LocalNow(const char* format, const char* unknown) {
    std::tm local{};
    if (!platform::LocalTime(std::time(nullptr), local)) return unknown;
    // strftime returns 0 when the text does not fit and leaves the buffer unspecified, so
    // `unknown` is returned instead. The two formats used in this file need 19 and 15 characters,
    // well within 80; a much longer one would need a bigger buffer.
    char text[80];
    return std::strftime(text, sizeof text, format, &local) > 0 ? text : unknown;
}

// Indents by two spaces and leaves non-ASCII text as UTF-8. The replace handler puts U+FFFD in
// place of bytes that are not valid UTF-8, where the library's default would throw, so one badly
// encoded name cannot cost the whole report.
std::string Dump(const nlohmann::ordered_json& json) {
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string LocalTimeText() {
    return LocalNow("%Y-%m-%d %H:%M:%S", "unknown");
}

// Opens no file itself: the digest and size come from the caller and are used only when the record
// has a backup path. The ordered JSON type keeps keys in the order they are inserted, which is
// also the order the page lists the tables in.
std::string ReportJson(const ConversionRecord& record, const std::string& backupSha256,
                       uintmax_t backupBytes) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::object();
    int64_t visited = 0;
    // Counts are matched to table names by position, so rowsPerTable must follow the order of
    // kConvertedTables. A table with no rows is still listed, with 0. Counts of 10, 0 and 5 give
    // 15 visited.
    for (size_t i = 0; i < kConvertedTables.size(); ++i) {
        rows[kConvertedTables[i]] = record.rowsPerTable[i];
        visited += record.rowsPerTable[i];
    }
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    for (const KeptRow& row : record.keptRows) {
        // A row without a name gets an explicit null, which the script tests for and shows as an
        // empty cell.
        nlohmann::ordered_json name = nullptr;
        if (row.name) name = *row.name;
        kept.push_back({{"table", row.table},
                        {"rowid", row.rowid},
                        {"name", name},
                        {"partly", row.partly},
                        {"reason", row.reason},
                        {"columns", row.columns}});
    }
    // Staying null is how the page learns that no backup was made: it then says so and leaves out
    // the size and digest lines.
    nlohmann::ordered_json backup = nullptr;
    if (record.backupPath)
        backup = {{"path", *record.backupPath}, {"bytes", backupBytes}, {"sha256", backupSha256}};
    return Dump({{"product", "QEL Gramshift"},
                 {"database", record.databasePath},
                 {"finishedAt", record.finishedAt},
                 {"unit", record.unit},
                 {"unitSource", record.unitSource},
                 {"backup", backup},
                 {"proven", record.proven},
                 {"seconds", record.seconds},
                 {"rowsVisited", visited},
                 {"rows", rows},
                 {"rowsLeftUnchanged", kept},
                 {"actions", record.actions}});
}

std::optional<WrittenReport> WriteConversionReport(const ConversionRecord& record,
                                                   std::string& error) {
    std::string sha256;
    uintmax_t bytes = 0;
    if (record.backupPath) {
        sha256 = record.backupSha256;
        // An empty digest in the record means the backup has to be read here. If that fails, the
        // function returns before either report file is written, with `error` having been passed
        // to the hashing call.
        if (sha256.empty()) {
            const std::optional<std::string> digest =
                platform::Sha256OfFile(*record.backupPath, error);
            if (!digest) return std::nullopt;
            sha256 = *digest;
        }
        std::error_code ec;
        bytes = std::filesystem::file_size(platform::PathFromUtf8(*record.backupPath), ec);
    }
    const std::string json = ReportJson(record, sha256, bytes);
    // Inside a script element only "</" could end it early; '<' appears in
    // JSON only inside strings, where \u003c is the same character.
    std::string embedded;
    // Only the page gets the escaped copy; the .json file keeps each '<' as it is. The reserved
    // size is a starting point, since every '<' grows from one character to six.
    embedded.reserve(json.size());
    for (const char c : json) embedded += c == '<' ? std::string("\\u003c") : std::string(1, c);

    // Both files share one base name, so they sort together and are recognisable as a pair. If the
    // local time is unavailable, C.db gives C.db.gramshift-00000000-000000.html and the matching
    // .json.
    const std::string base =
        record.databasePath + ".gramshift-" + LocalNow("%Y%m%d-%H%M%S", "00000000-000000");
    WrittenReport written{base + ".html", base + ".json"};
    // The JSON goes first, and a failure there skips the page, so no page is written whose
    // noscript text points to a JSON file that could not be saved.
    if (!platform::WriteFileFlushed(written.jsonPath, json, error) ||
        !platform::WriteFileFlushed(written.htmlPath, kPageStart + embedded + kPageEnd, error))
        return std::nullopt;
    return written;
}

}  // namespace gs
