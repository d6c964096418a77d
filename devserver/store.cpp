/*
 * Runs SQL over one SQLite connection and gives it two LIKE functions that treat text as Unicode.
 * A query takes its statement from a cache keyed by the SQL text, binds by position, steps to the
 * end and copies the rows out, so a result does not depend on the statement. Matching tries a
 * plain substring search first and falls back to a backtracking matcher over code points. The
 * progress callback and the matcher read the same deadline, so it can stop a long statement or a
 * long match.
 */
#include "devserver/store.h"

#include <QList>
#include <QString>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::devserver {

namespace {

[[noreturn]] void storeRaise(sqlite3* db, int rc) {
    throw SqlError(db ? sqlite3_extended_errcode(db) : rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// The patterns lists send by the thousand, matched without Unicode folding: only "%" (any
// text), or "%text%" of plain ASCII on plain ASCII without other wildcards or escapes.
std::optional<bool> likeQuick(std::string_view value, std::string_view pattern, bool ci) {
    if (!pattern.empty() && pattern.find_first_not_of('%') == std::string_view::npos) return true;
    // An empty pattern also ends here and goes to the full matcher, where it matches only empty
    // text. "%ab%" goes on with mid "ab", while "ab%" is left to the full matcher.
    if (pattern.size() < 3 || pattern.front() != '%' || pattern.back() != '%') return std::nullopt;
    const std::string_view mid(pattern.data() + 1, pattern.size() - 2);
    const auto ascii = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    // Folding can turn a non-ASCII character into an ASCII one (the Kelvin sign folds to k), so
    // both sides must be plain ASCII before single bytes are compared.
    if (mid.find_first_of("%_\\") != std::string_view::npos || !ascii(mid) || !ascii(value)) return std::nullopt;
    const auto lowerEq = [ci](char a, char b) {
        return ci ? std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)) : a == b;
    };
    return std::search(value.begin(), value.end(), mid.begin(), mid.end(), lowerEq) != value.end();
}

void storeLikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool ci) {
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text call comes before the byte count: it may turn a number into UTF-8, and the count
    // then belongs to that form.
    const char* v = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string_view valueView(v, size_t(sqlite3_value_bytes(argv[0])));
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const std::string_view patternView(p, size_t(sqlite3_value_bytes(argv[1])));
    if (auto quick = likeQuick(valueView, patternView, ci)) {
        sqlite3_result_int(ctx, *quick ? 1 : 0);
        return;
    }
    const std::string value(valueView), pattern(patternView);
    const auto* store = static_cast<const Store*>(sqlite3_user_data(ctx));
    auto match = likeMatchBounded(value, pattern, ci, kLikeMaxSteps, [store] { return store->pastDeadline(); });
    // No answer has two causes, so the deadline is asked again: past it the statement ends with
    // the code of an interrupted one, otherwise with the too-much-work text.
    if (!match) {
        if (store->pastDeadline()) sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
        else sqlite3_result_error(ctx, kLikeTooMuchWork, -1);
        return;
    }
    sqlite3_result_int(ctx, *match ? 1 : 0);
}

// Called by SQLite every few thousand steps of a statement: non-zero interrupts it.
int storeProgress(void* store) { return static_cast<const Store*>(store)->pastDeadline() ? 1 : 0; }

// The store's file is made owner-only before SQLite opens it; its WAL and shared-memory files
// take the same mode from it. Files left readable by an earlier version are closed up too.
void storeMakeOwnerOnly(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::chmod((path + suffix).c_str(), 0600);
}

} // namespace

bool likeMatch(const std::string& valueText, const std::string& patternText, bool ci) {
    return *likeMatchBounded(valueText, patternText, ci, -1);
}

std::optional<bool> likeMatchBounded(const std::string& valueText, const std::string& patternText, bool ci,
                                     int64_t maxSteps, const std::function<bool()>& stop) {
    if (auto quick = likeQuick(valueText, patternText, ci)) return quick;
    QString v = QString::fromUtf8(valueText.data(), qsizetype(valueText.size()));
    QString p = QString::fromUtf8(patternText.data(), qsizetype(patternText.size()));
    if (ci) {
        v = v.toCaseFolded();
        p = p.toCaseFolded();
    }
    const auto vu = v.toUcs4();
    std::u32string value(vu.begin(), vu.end());
    // Pattern tokens: a code point, or -1 for any one, -2 for any run.
    std::vector<int64_t> pat;
    auto pu = p.toUcs4();
    for (qsizetype i = 0; i < pu.size(); ++i) {
        char32_t c = pu[i];
        // An escaped code point is stored as itself, so \% gives 0x25 and not -2. A backslash at
        // the very end has nothing to escape and stands for itself.
        if (c == U'\\' && i + 1 < pu.size()) pat.push_back(int64_t(pu[++i]));
        else if (c == U'%') pat.push_back(-2);
        else if (c == U'_') pat.push_back(-1);
        else pat.push_back(int64_t(c));
    }
    // Greedy matching that remembers only the latest %: starP is its place in the pattern, starV
    // where the text behind it was last tried. On a mismatch that % takes in one more character
    // and matching resumes behind it. For %ab on aab, b fails against the second a, starV moves
    // from 0 to 1, and ab then matches to the end.
    size_t vi = 0, pi = 0, starP = std::string::npos, starV = 0;
    int64_t steps = 0;
    while (vi < value.size()) {
        if (maxSteps >= 0 && ++steps > maxSteps) return std::nullopt;
        // The mask keeps the question rare: with a limit set, stop is asked once in 1,048,576
        // steps, about 190 times on the way to 200,000,000.
        if (stop && (steps & 0xFFFFF) == 0 && stop()) return std::nullopt;
        if (pi < pat.size() && (pat[pi] == -1 || (pat[pi] >= 0 && char32_t(pat[pi]) == value[vi]))) {
            ++vi;
            ++pi;
        } else if (pi < pat.size() && pat[pi] == -2) {
            starP = pi++;
            starV = vi;
        } else if (starP != std::string::npos) {
            pi = starP + 1;
            vi = ++starV;
        } else {
            return false;
        }
    }
    while (pi < pat.size() && pat[pi] == -2) ++pi;
    return pi == pat.size();
}

Store::Store(const std::string& path) {
    if (!path.empty()) storeMakeOwnerOnly(path);
    int rc = sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open can still leave a handle to close, and the destructor does not run when the
    // constructor throws. The message is copied first because it belongs to the handle.
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqlError(rc, "cannot open the store: " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    if (!path.empty()) exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA foreign_keys=ON");
    exec("PRAGMA synchronous=NORMAL");
    sqlite3_create_function(db_, "kv_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, this,
                            [](sqlite3_context* c, int n, sqlite3_value** v) { storeLikeFunction(c, n, v, false); }, nullptr,
                            nullptr);
    sqlite3_create_function(db_, "kv_ilike", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, this,
                            [](sqlite3_context* c, int n, sqlite3_value** v) { storeLikeFunction(c, n, v, true); }, nullptr,
                            nullptr);
    sqlite3_progress_handler(db_, 1000, storeProgress, this);
}

Store::~Store() {
    // sqlite3_close refuses a connection that still has statements, so the cache is finalized
    // first.
    for (auto& [sql, st] : cache_) sqlite3_finalize(st);
    sqlite3_close(db_);
}

void Store::exec(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqlError(sqlite3_extended_errcode(db_), msg);
    }
}

sqlite3_stmt* Store::prepare(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) storeRaise(db_, rc);
    // The check comes before the insert, so the cache grows to 2001 statements and the next new
    // text empties it. The new statement is not in the map yet and survives.
    if (cache_.size() > 2000) {
        for (auto& [s, old] : cache_) sqlite3_finalize(old);
        cache_.clear();
    }
    cache_[sql] = st;
    return st;
}

Store::Result Store::query(const std::string& sql, const std::vector<SqlValue>& params) {
    sqlite3_stmt* st = prepare(sql);
    // A cached statement still carries its last run: it is reset before binding, and cleared so
    // that a parameter left out reads as NULL and not as an old value.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (size_t i = 0; i < params.size(); ++i) {
        const SqlValue& p = params[i];
        int idx = int(i) + 1;
        switch (p.kind) {
        case SqlValue::Kind::null: sqlite3_bind_null(st, idx); break;
        case SqlValue::Kind::integer: sqlite3_bind_int64(st, idx, p.i); break;
        case SqlValue::Kind::real: sqlite3_bind_double(st, idx, p.d); break;
        case SqlValue::Kind::text: sqlite3_bind_text(st, idx, p.s.data(), int(p.s.size()), SQLITE_TRANSIENT); break;
        }
    }
    ++statementsRun_;
    Result r;
    int n = sqlite3_column_count(st);
    while (true) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            // Code and message are taken before the reset, which ends the failed statement so that
            // it does not stay open in the cache.
            int ext = sqlite3_extended_errcode(db_);
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_reset(st);
            throw SqlError(ext, msg);
        }
        std::vector<SqlValue> row(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: row[size_t(c)] = SqlValue::integer(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: row[size_t(c)] = SqlValue::real(sqlite3_column_double(st, c)); break;
            case SQLITE_NULL: break;
            default:
                row[size_t(c)] = SqlValue::text(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                             size_t(sqlite3_column_bytes(st, c))));
            }
        }
        r.rows.push_back(std::move(row));
    }
    sqlite3_reset(st);
    return r;
}

int64_t Store::changes() const { return sqlite3_changes64(db_); }

// IMMEDIATE takes the write lock at the start, so the wait for another writer happens here and not
// at the first write inside the transaction.
void Store::begin(bool write) { exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
void Store::commit() { exec("COMMIT"); }
void Store::rollback() {
    // SQLite ends the transaction itself after some errors, and ROLLBACK with none open would
    // fail; a non-zero autocommit means none is open.
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
}

} // namespace kv::devserver
