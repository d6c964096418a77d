#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kv::devserver {

struct SqlValue {
    enum class Kind { null, integer, real, text };
    Kind kind = Kind::null;
    int64_t i = 0;
    double d = 0;
    std::string s;

    static SqlValue null() { return {}; }
    static SqlValue integer(int64_t v) { SqlValue x; x.kind = Kind::integer; x.i = v; return x; }
    static SqlValue real(double v) { SqlValue x; x.kind = Kind::real; x.d = v; return x; }
    static SqlValue text(std::string v) { SqlValue x; x.kind = Kind::text; x.s = std::move(v); return x; }
    bool isNull() const { return kind == Kind::null; }
    bool operator==(const SqlValue& o) const {
        return kind == o.kind && i == o.i && d == o.d && s == o.s;
    }
    bool operator<(const SqlValue& o) const {
        if (kind != o.kind) return kind < o.kind;
        if (i != o.i) return i < o.i;
        if (d != o.d) return d < o.d;
        return s < o.s;
    }
};

// A failure of the store, with SQLite's extended result code and message.
class SqlError : public std::runtime_error {
public:
    SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// One SQLite connection (WAL, foreign keys on) with a cache of prepared statements.
// Text matching functions: kv_like(value, pattern) and kv_ilike(value, pattern) with the
// wildcards % and _ and the escape character \.
class Store {
public:
    // An empty path opens a private in-memory store.
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    struct Result {
        std::vector<std::vector<SqlValue>> rows;
    };

    void exec(const std::string& sql);
    Result query(const std::string& sql, const std::vector<SqlValue>& params);
    int64_t changes() const;
    int64_t statementsRun() const { return statementsRun_; }

    void begin(bool write);
    void commit();
    void rollback();

    // After the deadline every running statement is interrupted (SqlError with SQLITE_INTERRUPT)
    // and the text matching functions stop; nullopt: no deadline.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { deadline_ = deadline; }
    bool pastDeadline() const { return deadline_ && std::chrono::steady_clock::now() >= *deadline_; }

private:
    sqlite3_stmt* prepare(const std::string& sql);

    sqlite3* db_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::map<std::string, sqlite3_stmt*> cache_;
    int64_t statementsRun_ = 0;
};

// Postgres-style LIKE over Unicode text: % any run, _ any one character, \ escapes.
bool likeMatch(const std::string& value, const std::string& pattern, bool caseInsensitive);

// The same with a bound on the work: nullopt when matching would take more than maxSteps
// steps, or when stop() (asked now and then) says to give up.
std::optional<bool> likeMatchBounded(const std::string& value, const std::string& pattern, bool caseInsensitive,
                                     int64_t maxSteps, const std::function<bool()>& stop = {});

// Steps one match of a text function may take (about a second of work).
inline constexpr int64_t kLikeMaxSteps = 200'000'000;

// The error text of a match that took too much work.
inline constexpr const char* kLikeTooMuchWork = "the pattern needs too much work to match";

} // namespace kv::devserver
