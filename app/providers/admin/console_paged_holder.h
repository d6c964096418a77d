#pragma once
// What the console's paged lists share (accounts, teams, sessions): one page of rows with the
// search in force, where only the newest load's reply or failure applies, and the paging steps.
// The state derives from ConsolePageFields and has `pageCount()`, `hasNextPage()`, a `Patch`
// (a ConsolePagePatch of its rows) and `copyWith(Patch)`.

#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace kv {

// What every paged state holds besides its rows.
struct ConsolePageFields {
    int64_t totalCount = 0;
    int currentPage = 0;
    QString searchQuery; // as typed
    bool isLoading = false;
    std::optional<QString> error;
};

// A change to a paged state; the error is cleared unless given.
template <typename Row>
struct ConsolePagePatch {
    std::optional<std::vector<Row>> rows = std::nullopt;
    std::optional<int64_t> totalCount = std::nullopt;
    std::optional<int> currentPage = std::nullopt;
    std::optional<QString> searchQuery = std::nullopt;
    std::optional<bool> isLoading = std::nullopt;
    std::optional<QString> error = std::nullopt;
};

// The state with the patch applied; `rows` names the state's list.
template <typename State, typename Row>
State consolePageCopy(State s, ConsolePagePatch<Row> p, std::vector<Row> State::*rows) {
    if (p.rows) s.*rows = std::move(*p.rows);
    if (p.totalCount) s.totalCount = *p.totalCount;
    if (p.currentPage) s.currentPage = *p.currentPage;
    if (p.searchQuery) s.searchQuery = *p.searchQuery;
    if (p.isLoading) s.isLoading = *p.isLoading;
    s.error = std::move(p.error);
    return s;
}

// ceil(total / pageSize).
inline int consolePageCount(int64_t total, int pageSize) { return int((total + pageSize - 1) / pageSize); }

// The search as the backend takes it: none for an empty text, so nothing is filtered out.
inline std::optional<QString> consoleSearchText(const QString& typed) {
    if (typed.isEmpty()) return std::nullopt;
    return typed;
}

template <typename State>
class ConsolePagedHolder : public Notifier<State> {
public:
    using Patch = typename State::Patch;

    QCoro::Task<void> nextPage() {
        if (!this->state().hasNextPage()) co_return;
        this->setState(this->state().copyWith({.currentPage = this->state().currentPage + 1}));
        co_await loadPage();
    }
    QCoro::Task<void> previousPage() {
        if (this->state().currentPage <= 0) co_return;
        this->setState(this->state().copyWith({.currentPage = this->state().currentPage - 1}));
        co_await loadPage();
    }

protected:
    // The rows and the total of the page the state asks for; throws on failure.
    virtual QCoro::Task<Patch> fetchPage(State asked) = 0;

    // Never throws. A reply that is not the newest load's, or comes after the holder went, is dropped.
    QCoro::Task<void> loadPage() {
        const LivenessGuard alive = this->guard();
        const uint64_t mine = ++generation_;
        this->setState(this->state().copyWith({.isLoading = true}));
        std::optional<Patch> reply;
        std::exception_ptr failure;
        try {
            reply = co_await fetchPage(this->state());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive.alive() || mine != generation_) co_return;
        if (failure) {
            this->setState(this->state().copyWith({.isLoading = false, .error = friendlyGraphQLError(failure)}));
            co_return;
        }
        reply->isLoading = false;
        this->setState(this->state().copyWith(std::move(*reply)));
    }

    // From the first page, with the text as typed.
    QCoro::Task<void> searchNow(QString text) {
        this->setState(this->state().copyWith({.currentPage = 0, .searchQuery = std::move(text)}));
        co_await loadPage();
    }

    // The first load, once the holder is built.
    void loadWhenBuilt(const char* what) {
        const Ref r = this->ref();
        ConsolePagedHolder* self = this;
        r.container().post([r, self, what] {
            if (r.mounted()) spawn(self->loadPage(), what);
        });
    }

private:
    uint64_t generation_ = 0;
};

} // namespace kv
