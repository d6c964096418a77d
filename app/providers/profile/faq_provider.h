#pragma once
// The help centre's questions and the rules that narrow them.

#include "app/models/faq_model.h"
#include "platform/state/async_value.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <vector>

namespace kv {

class FaqService;

// A new FaqService each time it is made; dropped when nobody reads it.
extern const Provider<std::shared_ptr<FaqService>> faqServiceProvider;

// Loading, then the questions in the backend's order (or the failure). Loads once when first
// watched; dropped when nothing watches it, so the next watcher loads again.
class FaqNotifier : public Notifier<AsyncValue<std::vector<FaqModel>>> {
public:
    AsyncValue<std::vector<FaqModel>> build() override;
    const std::vector<FaqModel>& list() const { return list_; }

private:
    QCoro::Task<void> getData();
    std::vector<FaqModel> list_;
};
extern const NotifierProvider<FaqNotifier> faqProvider;

namespace faq_filter {
// The chips in order: "All", "Getting Started", "Features", "Teams", "Support".
const QStringList& categories();
// Whether the lower-cased text holds one of the category's keywords (an unknown category: true).
bool matchesCategory(const QString& lowerText, const QString& category);
// search is taken as it stands (already lower case, not trimmed); the search narrows first,
// then the category.
std::vector<FaqModel> filter(const std::vector<FaqModel>& list, const QString& search, const QString& category);
// The question's icon kind: "start", "team", "support", "feature" or "help".
QString iconKind(const std::optional<QString>& question);
} // namespace faq_filter

} // namespace kv
