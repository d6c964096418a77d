/*
 * Turns mail replies in JSON into totals, a count per template and summaries of single messages.
 * The two statistics readers accept a reply that is no object and answer with zeros or an empty
 * list. EmailMessageSummary::fromMap is stricter, since it requires an id.
 */
#include "app/models/email_stats.h"
#include "platform/base/json.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace kv {

namespace {

// Walks alias, "aggregate", "count": {"sent":{"aggregate":{"count":12}}} read with "sent" gives
// 12, and a level that is not there gives 0.
int64_t emailCount(const Json& data, const char* alias) {
    if (!data.is_object()) return 0;
    const Json* a = row::optObject(data, alias);
    if (!a) return 0;
    const Json* agg = row::optObject(*a, "aggregate");
    if (!agg) return 0;
    return row::optIntLoose(*agg, "count").value_or(0);
}

} // namespace

EmailStats EmailStats::fromMap(const Json& data) {
    EmailStats s;
    s.sent = emailCount(data, "sent");
    s.delivered = emailCount(data, "delivered");
    s.bounced = emailCount(data, "bounced");
    s.complained = emailCount(data, "complained");
    s.opened = emailCount(data, "opened");
    s.clicked = emailCount(data, "clicked");
    return s;
}

// The early return keeps the division off zero, and also means complaints don't count while
// nothing was sent. The bounce limit is exclusive: 5 of 100 is still fine, 6 of 100 needs
// attention.
bool EmailStats::needsAttention() const {
    if (sent <= 0) return false;
    return double(bounced) / double(sent) > 0.05 || complained > 0;
}

QString emailTemplateLabel(const QString& templateName) {
    if (templateName == QLatin1String("account_invitation")) return QStringLiteral("Account invitation");
    QString label = templateName;
    return label.replace(QLatin1Char('_'), QLatin1Char(' '));
}

std::vector<TemplateBreakdown> templateBreakdownFrom(const Json& data) {
    std::vector<TemplateBreakdown> out;
    if (!data.is_object()) return out;
    auto list = data.find("email_message");
    if (list == data.end() || !list->is_array()) return out;
    // Few templates, many rows: count by the raw text and convert each template once.
    struct Tally {
        int64_t sent = 0;
        int64_t bounced = 0;
    };
    // The keys are views into strings owned by data or kUnknown, which both outlive this map. The
    // values are positions in tallies, not pointers, because tallies may reallocate as it grows.
    std::unordered_map<std::string_view, size_t> index;
    std::vector<std::pair<std::string_view, Tally>> tallies;
    static const std::string kUnknown = "unknown";
    for (const Json& r : *list) {
        std::string_view name = kUnknown;
        bool bounced = false;
        // A row that is no object still counts as one sent mail under "unknown", as do rows
        // without a template.
        if (r.is_object()) {
            // get_ref avoids a temporary string, which would leave name dangling after this
            // statement.
            if (auto t = r.find("template"); t != r.end() && t->is_string()) name = t->get_ref<const std::string&>();
            if (auto s = r.find("status"); s != r.end() && s->is_string()) bounced = s->get_ref<const std::string&>() == "bounced";
        }
        auto [it, fresh] = index.try_emplace(name, tallies.size());
        if (fresh) tallies.push_back({name, Tally{}});
        Tally& t = tallies[it->second].second;
        ++t.sent;
        if (bounced) ++t.bounced;
    }
    out.reserve(tallies.size());
    for (const auto& [name, t] : tallies)
        out.push_back({QString::fromUtf8(name.data(), qsizetype(name.size())), t.sent, t.bounced});
    // Stable, so templates with equal counts stay in the order of their first rows.
    std::stable_sort(out.begin(), out.end(), [](const TemplateBreakdown& a, const TemplateBreakdown& b) { return a.sent > b.sent; });
    return out;
}

EmailMessageSummary EmailMessageSummary::fromMap(const Json& r) {
    EmailMessageSummary m;
    m.id = row::reqString(r, "id");
    if (auto t = row::optString(r, "template")) m.templateName = *t;
    if (auto t = row::optString(r, "recipient")) m.recipient = *t;
    if (auto t = row::optString(r, "status")) m.status = *t;
    m.createdAt = row::tryDateTime(r, "created_at");
    if (const Json* events = row::optArray(r, "events")) {
        for (const Json& e : *events) {
            if (!e.is_object()) continue;
            const QString type = row::optString(e, "event_type").value_or(QString());
            if (!type.isEmpty()) m.events << type;
        }
    }
    return m;
}

} // namespace kv
