/*
 * Loads the help centre's questions and narrows them by search text and category. Building the
 * notifier answers loading and posts the fetch, which later replaces that state with the list or
 * with the failure. The filter functions work only on what they are handed: the search is looked
 * for in question and answers, then the category is taken from the record itself or worked out
 * from keywords in its question. Both sides of a text comparison have to be lower case already.
 */
#include "app/providers/profile/faq_provider.h"
#include "app/providers/graphql_client_provider.h"

#include "app/services/faq_service.h"
#include "platform/base/task_guard.h"

#include <QStringList>
#include <utility>

namespace kv {

const Provider<std::shared_ptr<FaqService>> faqServiceProvider([](Ref& ref) { return std::make_shared<FaqService>(ref.read(graphQLClientProvider)); });

AsyncValue<std::vector<FaqModel>> FaqNotifier::build() {
    const LivenessGuard alive = guard();
    // Posted so that build hands back loading before getData can set a state; the guard covers the
    // notifier being dropped in between.
    ref().container().post([this, alive] {
        if (alive) spawn(getData(), "FaqNotifier._getData");
    });
    return AsyncValue<std::vector<FaqModel>>::loading();
}

QCoro::Task<void> FaqNotifier::getData() {
    const LivenessGuard alive = guard();
    std::shared_ptr<FaqService> service = ref().read(faqServiceProvider);
    std::exception_ptr failure;
    try {
        std::vector<FaqModel> list = co_await service->getFaq();
        // The notifier may be gone when the fetch resumes, so the guard, a local of the coroutine,
        // is asked before any member is touched.
        if (!alive) co_return;
        list_ = list;
        setState(AsyncValue<std::vector<FaqModel>>::data(std::move(list)));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) setState(AsyncValue<std::vector<FaqModel>>::error(failure));
}

const NotifierProvider<FaqNotifier> faqProvider;

namespace faq_filter {

namespace {

struct Keywords {
    const char* category;
    std::vector<const char*> words;
};
// The words must be lower case, since they are sought case-sensitively in lowered text.
const Keywords kKeywords[] = {
    {"Getting Started", {"start", "begin", "first", "setup", "account", "sign up"}},
    {"Features", {"feature", "how to", "session", "metric", "track", "analytics"}},
    {"Teams", {"team", "player", "roster", "invite", "member"}},
    {"Support", {"help", "support", "contact", "issue", "problem"}},
};

bool containsAny(const QString& text, const std::vector<const char*>& words) {
    for (const char* w : words)
        if (text.contains(QLatin1String(w))) return true;
    return false;
}

QString lowered(const std::optional<QString>& text) { return text.value_or(QString()).toLower(); }

} // namespace

const QStringList& categories() {
    static const QStringList list = {QStringLiteral("All"), QStringLiteral("Getting Started"), QStringLiteral("Features"),
                                     QStringLiteral("Teams"), QStringLiteral("Support")};
    return list;
}

bool matchesCategory(const QString& lowerText, const QString& category) {
    for (const Keywords& k : kKeywords)
        if (category == QLatin1String(k.category)) return containsAny(lowerText, k.words);
    return true;
}

std::vector<FaqModel> filter(const std::vector<FaqModel>& list, const QString& search, const QString& category) {
    std::vector<FaqModel> out;
    for (const FaqModel& f : list) {
        const QString question = lowered(f.question);
        if (!search.isEmpty()) {
            QStringList answers;
            if (f.answers)
                for (const FaqAnswerModel& a : *f.answers) answers << lowered(a.answer);
            if (!question.contains(search) && !answers.join(QLatin1Char(' ')).contains(search)) continue;
        }
        if (category != QLatin1String("All")) {
            const bool own = f.category && !f.category->isEmpty();
            // The record's own category wins, compared without regard to case. With none or an
            // empty one the question's keywords decide, so "how to invite a player" shows under
            // both Features and Teams.
            if (own ? f.category->toLower() != category.toLower() : !matchesCategory(question, category)) continue;
        }
        out.push_back(f);
    }
    return out;
}

QString iconKind(const std::optional<QString>& question) {
    const QString q = lowered(question);
    if (containsAny(q, {"start", "begin", "first", "setup"})) return QStringLiteral("start");
    if (containsAny(q, {"team", "player", "roster"})) return QStringLiteral("team");
    if (containsAny(q, {"help", "support", "contact"})) return QStringLiteral("support");
    if (containsAny(q, {"feature", "session", "metric"})) return QStringLiteral("feature");
    return QStringLiteral("help");
}

} // namespace faq_filter

} // namespace kv
