#include "UpdateTriggers.h"

#include <algorithm>
#include <optional>

#include "TableNames.h"
#include "TableRows.h"

namespace gs::proof {

namespace {

enum class TokenKind { Word, QuotedName, Literal, Symbol };

struct Token {
    TokenKind kind;
    std::string text;  // without its quotes
};

bool IsNameByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || byte >= 0x80;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Just enough of the engine's tokenizer for a CREATE TRIGGER text: a name or
// keyword quoted or not, a literal, or one other character; comments dropped.
// A keyword inside a literal, a quoted name or a comment is thereby no keyword.
std::vector<Token> Tokens(const std::string& sql) {
    std::vector<Token> tokens;
    size_t at = 0;
    while (at < sql.size()) {
        const char c = sql[at];
        if (IsBlank(c)) {
            ++at;
        } else if (sql.compare(at, 2, "--") == 0) {
            at = std::min(sql.find('\n', at), sql.size());
        } else if (sql.compare(at, 2, "/*") == 0) {
            const size_t end = sql.find("*/", at + 2);
            at = end == std::string::npos ? sql.size() : end + 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            std::string text;
            size_t end = at + 1;
            for (; end < sql.size(); ++end) {
                if (sql[end] != close) {
                    text += sql[end];
                } else if (close != ']' && end + 1 < sql.size() && sql[end + 1] == close) {
                    text += close;  // a doubled quote stands for itself
                    ++end;
                } else {
                    break;
                }
            }
            tokens.push_back({c == '\'' ? TokenKind::Literal : TokenKind::QuotedName, text});
            at = end + 1;
        } else if (IsNameByte(c)) {
            size_t end = at;
            while (end < sql.size() && IsNameByte(sql[end])) ++end;
            tokens.push_back({TokenKind::Word, sql.substr(at, end - at)});
            at = end;
        } else {
            tokens.push_back({TokenKind::Symbol, std::string(1, c)});
            ++at;
        }
    }
    return tokens;
}

// What the text of an AFTER trigger says: the event it follows and the tables
// its body's statements insert rows into (INSERT, INSERT OR ..., REPLACE) and
// delete rows from.
struct AfterTrigger {
    std::string event;  // INSERT, UPDATE or DELETE as written
    std::vector<std::string> inserted;
    std::vector<std::string> deleted;
};

// Nothing for a trigger of another kind (BEFORE, INSTEAD OF).
std::optional<AfterTrigger> ReadAfterTrigger(const std::string& sql) {
    const std::vector<Token> tokens = Tokens(sql);
    size_t at = 0;
    const auto isWord = [&](const char* keyword) {
        return at < tokens.size() && tokens[at].kind == TokenKind::Word &&
               SameName(tokens[at].text, keyword);
    };
    const auto isSymbol = [&](const char* symbol) {
        return at < tokens.size() && tokens[at].kind == TokenKind::Symbol &&
               tokens[at].text == symbol;
    };
    const auto skip = [&](const char* keyword) {
        if (!isWord(keyword)) return false;
        ++at;
        return true;
    };
    // CREATE [TEMP] TRIGGER [IF NOT EXISTS] [schema.]name AFTER event [OF columns] ON ...
    if (!skip("CREATE")) return std::nullopt;
    if (!skip("TEMP")) skip("TEMPORARY");
    if (!skip("TRIGGER")) return std::nullopt;
    if (skip("IF") && !(skip("NOT") && skip("EXISTS"))) return std::nullopt;
    ++at;
    if (isSymbol(".")) at += 2;
    if (!skip("AFTER") || at >= tokens.size()) return std::nullopt;
    AfterTrigger trigger{tokens[at].text, {}, {}};
    while (at < tokens.size() && !isWord("BEGIN")) ++at;

    bool statementStart = true;
    for (++at; at < tokens.size(); ++at) {
        if (isSymbol(";")) {
            statementStart = true;
            continue;
        }
        if (!statementStart) continue;
        statementStart = false;
        std::vector<std::string>* tables = nullptr;
        if (skip("INSERT")) {
            if (skip("OR")) ++at;  // the conflict clause's word
            if (skip("INTO")) tables = &trigger.inserted;
        } else if (skip("REPLACE")) {
            if (skip("INTO")) tables = &trigger.inserted;
        } else if (skip("DELETE")) {
            if (skip("FROM")) tables = &trigger.deleted;
        }
        if (tables == nullptr || at >= tokens.size()) continue;
        if (at + 2 < tokens.size() && tokens[at + 1].kind == TokenKind::Symbol &&
            tokens[at + 1].text == ".")
            at += 2;  // a schema name before the table
        if (tokens[at].kind == TokenKind::Word || tokens[at].kind == TokenKind::QuotedName)
            tables->push_back(tokens[at].text);
    }
    return trigger;
}

struct SchemaTrigger {
    std::string name;
    std::string table;  // the table it is on
    AfterTrigger text;
};

// The schema's AFTER triggers in name order.
std::vector<SchemaTrigger> AfterTriggers(sqlite3* db, const std::string& schema) {
    std::vector<SchemaTrigger> triggers;
    db::Statement select(db, "SELECT name, tbl_name, sql FROM " + QuoteName(schema) +
                                 ".sqlite_master WHERE type = 'trigger' ORDER BY name;");
    while (select && select.step() == SQLITE_ROW) {
        if (std::optional<AfterTrigger> text = ReadAfterTrigger(select.columnText(2)))
            triggers.push_back({select.columnText(0), select.columnText(1), std::move(*text)});
    }
    return triggers;
}

bool Names(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return SameName(n, name); });
}

}  // namespace

std::vector<TriggerFilledTable> TablesFilledOnUpdate(sqlite3* db, const std::string& schema) {
    const std::vector<std::string> tableNames = TableNames(db, schema);
    const std::vector<SchemaTrigger> triggers = AfterTriggers(db, schema);
    std::vector<TriggerFilledTable> filled;
    // In the conversion's order of the updated tables.
    for (const ConversionPass& pass : kPasses) {
        for (const SchemaTrigger& trigger : triggers) {
            if (!SameName(trigger.table, pass.table) || !SameName(trigger.text.event, "UPDATE"))
                continue;
            for (const std::string& inserted : trigger.text.inserted) {
                const auto table =
                    std::find_if(tableNames.begin(), tableNames.end(),
                                 [&](const std::string& name) { return SameName(name, inserted); });
                if (table == tableNames.end() || IsConversionTable(*table)) continue;
                auto entry =
                    std::find_if(filled.begin(), filled.end(),
                                 [&](const TriggerFilledTable& f) { return f.table == *table; });
                if (entry == filled.end()) entry = filled.insert(filled.end(), {*table, {}, {}});
                if (entry->updatedTables.empty() || entry->updatedTables.back() != pass.table)
                    entry->updatedTables.emplace_back(pass.table);
            }
        }
    }
    for (TriggerFilledTable& entry : filled) {
        for (const SchemaTrigger& trigger : triggers) {
            if (SameName(trigger.table, entry.table) && SameName(trigger.text.event, "INSERT") &&
                Names(trigger.text.deleted, entry.table))
                entry.cleanupTriggers.push_back(trigger.name);
        }
    }
    std::sort(
        filled.begin(), filled.end(),
        [](const TriggerFilledTable& a, const TriggerFilledTable& b) { return a.table < b.table; });
    return filled;
}

}  // namespace gs::proof
