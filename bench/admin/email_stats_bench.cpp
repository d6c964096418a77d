// The e-mail page's breakdown of a 90-day window: the GetEmailStatsByTemplate reply of 200,000
// message rows parsed and counted per template.
#include "app/models/email_stats.h"
#include "platform/base/json.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kv;

// The template changes on each row and the status after each block of six, so every template meets
// every status and the pattern repeats after 42 rows. Delivered is listed three times to give it
// three shares in seven.
std::string byTemplateReply(int rows) {
    static const char* const kTemplates[] = {"account_invitation", "forgot_password", "sign_up", "sign_in", "weekly_report", nullptr};
    static const char* const kStatuses[] = {"delivered", "delivered", "delivered", "bounced", "complained", "sent", "rejected"};
    Json list = Json::array();
    for (int i = 0; i < rows; ++i) {
        const char* t = kTemplates[i % 6];
        // The null template is tested first because a string cannot be built from a null pointer.
        // Since i * 7 is a multiple of 7, the status index equals i / 6 % 7: rows 0 to 5 are
        // delivered, rows 18 to 23 bounced.
        list.push_back(Json{{"template", t ? Json(t) : Json(nullptr)}, {"status", kStatuses[(i * 7 + i / 6) % 7]}});
    }
    return Json{{"data", {{"email_message", std::move(list)}}}}.dump();
}

void BM_EmailByTemplate(benchmark::State& state) {
    const std::string text = byTemplateReply(int(state.range(0)));
    for (auto _ : state) {
        // Parsed anew in each pass, so the time covers building and freeing the tree as well as
        // the count.
        const Json reply = Json::parse(text);
        std::vector<TemplateBreakdown> kinds = templateBreakdownFrom(reply["data"]);
        benchmark::DoNotOptimize(kinds);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_EmailByTemplate)->Arg(200000)->Unit(benchmark::kMillisecond);

// The count alone, on a reply already parsed.
void BM_EmailByTemplateCountOnly(benchmark::State& state) {
    // Parsed once before the loop; the gap between this time and that of BM_EmailByTemplate is
    // roughly the cost of the JSON.
    const Json reply = Json::parse(byTemplateReply(int(state.range(0))));
    for (auto _ : state) {
        std::vector<TemplateBreakdown> kinds = templateBreakdownFrom(reply["data"]);
        benchmark::DoNotOptimize(kinds);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EmailByTemplateCountOnly)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
