// The users page's client side per page of 20 among 50,000 users: the reply's text read into
// rows, and the rows handed to the list's model with a selection.
#include "app/pages/admin/users/user_screen.h"
#include "app/services/admin_service.h"
#include "platform/base/json.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace kv;

// One AdminUsers reply: a page of 20 and the count of 50,000.
std::string usersPageReply(int page) {
    Json rows = Json::array();
    const DateTime start = DateTime::utc(2026, 1, 1, 9);
    for (int i = 0; i < 20; ++i) {
        // Row numbers run on across pages: page 1234 holds 24680 to 24699, so no two pages share
        // an id or an e-mail address.
        const int n = page * 20 + i;
        // Adding n to 100000000000 keeps the last group of the id at twelve digits without
        // padding: n = 24680 gives 100000024680. Rows with n divisible by 3 have an empty
        // last_sign_in_at, so the reader meets both cases. Both branches there are Json because a
        // conditional needs one common type.
        rows.push_back(Json{{"id", "5a000000-0000-4000-8000-" + std::to_string(100000000000LL + n)},
                            {"name", "User" + std::to_string(n)},
                            {"surname", "Surname"},
                            {"email", "user" + std::to_string(n) + "@example.com"},
                            {"role_id", 1 + n % 4},
                            {"disabled", false},
                            {"is_demo", n % 7 == 0},
                            {"created_at", start.add(Duration::fromSeconds(n)).toIso8601String().toStdString()},
                            {"last_sign_in_at", n % 3 ? Json(start.add(Duration::fromSeconds(2 * n)).toIso8601String().toStdString()) : Json()},
                            {"role", {{"id", 1 + n % 4}, {"name", "Coach"}, {"tag", "coach"}}},
                            {"teams_aggregate", {{"aggregate", {{"count", n % 5}}}}},
                            {"sessions_aggregate", {{"aggregate", {{"count", n % 11}}}}}});
    }
    // Returned as text, not as a Json value, so that a caller can time the parsing too.
    return Json{{"data", {{"user", std::move(rows)}, {"user_aggregate", {{"aggregate", {{"count", 50000}}}}}}}}.dump();
}

// The text is made once outside the loop. Each pass then pays for the parse, the 20 row
// conversions and the release of both the tree and the rows.
void BM_AdminUsersPageParse(benchmark::State& state) {
    const std::string text = usersPageReply(1234);
    for (auto _ : state) {
        const Json reply = Json::parse(text);
        std::vector<AdminUserRow> rows;
        rows.reserve(20);
        for (const Json& r : reply["data"]["user"]) rows.push_back(AdminUserRow::fromMap(r));
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel("20 rows of 50,000");
}
BENCHMARK(BM_AdminUsersPageParse)->Unit(benchmark::kMicrosecond);

void BM_AdminUsersPageModel(benchmark::State& state) {
    std::vector<std::vector<AdminUserRow>> pages(2);
    for (int p = 0; p < 2; ++p) {
        // The reply is held in a named variable because the row loop walks references into it; a
        // temporary could be gone before the first row is read.
        const Json reply = Json::parse(usersPageReply(p));
        for (const Json& r : reply["data"]["user"]) pages[size_t(p)].push_back(AdminUserRow::fromMap(r));
    }
    UserListModel model;
    int p = 0;
    for (auto _ : state) {
        // Pages 0 and 1 have no ids in common (0 to 19 against 20 to 39), so each pass hands over
        // a wholly different set of rows.
        model.setRows(pages[size_t(p)]);
        // The selected ids come from the page just set and need at least eight rows in it: numbers
        // 3 and 7 on page 0, 23 and 27 on page 1.
        model.setSelection(QStringList{pages[size_t(p)][3].id, pages[size_t(p)][7].id});
        for (int i = 0; i < model.rowCount(); ++i) benchmark::DoNotOptimize(userRowDetails(model.row(i)));
        p ^= 1;
    }
    state.SetLabel("a new page of 20, its selection and row texts");
}
BENCHMARK(BM_AdminUsersPageModel)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Created before the benchmarks run, since their bodies construct the model.
    QCoreApplication app(argc, argv); // the model's signals
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
