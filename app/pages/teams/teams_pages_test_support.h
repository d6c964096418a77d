#pragma once
// Fixture of the team page tests: the team holders' backend (two teams of the coach, one of
// another coach, the generic team) with sports and age groups, and a themed window.

#include "app/components/components_test_window.h"
#include "app/components/kv_dialog.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/teams/teams_test_support.h"
#include "platform/base/task_guard.h"

#include <QStringList>
#include <memory>

namespace kv::test {

// The team pages' pushes with records count among the plain ones unless kept apart.
class TeamPagesNavigator : public RecordingNavigator {
public:
    void pushWith(const QString& location, std::any extra) override {
        if (keepsExtras) RecordingNavigator::pushWith(location, std::move(extra));
        else push(location);
    }
    bool keepsExtras = false;
};

class TeamPagesTest : public TeamsBackendTest {
protected:
    void SetUp() override {
        TeamsBackendTest::SetUp();
        for (const auto& [value, title] : {std::pair{"rugby", "Rugby"}, {"soccer", "Soccer"}, {"hockey", "Hockey"}})
            insertRow("sports_enum", {{"value", value}, {"title", title}});
        int order = 0;
        for (const char* code : {"U14", "U16", "Senior"})
            insertRow("playing_categories", {{"code", code}, {"label", code}, {"sort_order", ++order}, {"is_active", true}});
        signInHolder(devserver::test::coachA);
    }
    void TearDown() override {
        window.reset();
        TeamsBackendTest::TearDown();
    }
    KvNavigator& navigation() { return nav; }
    template <typename W>
    W* open(W* w, int width = 1400, int height = 900) {
        window = std::make_unique<PageWindow>(w, width, height);
        c->attachTo(window->window.get());
        return w;
    }
    void bothSizes(const QString& name) {
        for (QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
            window->window->resize(size);
            settle(4);
            window->snapshots(name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()));
        }
        window->window->resize(1400, 900);
        settle(3);
    }
    QString snack() {
        auto* m = SnackbarMessenger::of(window->window.get());
        return m && m->current() ? m->current()->message() : QString();
    }
    bool waitSnack(const QString& text, int timeoutMs = 10000) {
        return waitUntil([&] { return snack() == text; }, timeoutMs);
    }
    // The dialog shown (its route still open), or null.
    KvDialog* dialog() {
        for (KvDialog* d : window->window->findChildren<KvDialog*>()) {
            OverlayRoute* r = OverlayRoute::of(d);
            if (d->isVisible() && (!r || !r->isClosed())) return d;
        }
        return nullptr;
    }
    void hideSnack() {
        if (auto* m = SnackbarMessenger::of(window->window.get())) m->hideCurrent();
        settle(5, 20);
    }
    bool waitDialog() { return waitUntil([&] { return dialog() != nullptr; }); }
    bool waitNoDialog() { return waitUntil([&] { return dialog() == nullptr; }); }
    // Whether the team's row is marked deleted (or gone).
    bool teamGone(const std::string& id) {
        const Json row = adminRow("teams", id, "deleted_at");
        return row.is_null() || !row["deleted_at"].is_null();
    }
    void preferSports(std::initializer_list<const char*> sports) {
        for (const char* s : sports) insertRow("user_preferred_sports", {{"user_id", devserver::test::coachA}, {"sport_value", s}});
    }

    TeamPagesNavigator nav;
    QStringList& pushed = nav.pushed;
    QStringList& went = nav.went;
    int& backs = nav.backs;
    std::unique_ptr<PageWindow> window;
};

} // namespace kv::test
