#pragma once
// Fixture of the player screen tests: the roster holders' backend with the seeded sports, a
// themed window and the snack bar and dialog shown in it.

#include "app/components/components_test_window.h"
#include "app/components/page_window_shots.h"
#include "app/components/kv_dialog.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/teams/teams_test_support.h"
#include "platform/base/task_guard.h"

#include <memory>

namespace kv::test {

class PlayerScreensTest : public TeamsBackendTest {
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
    template <typename W>
    W* open(W* w, int width = 1400, int height = 900) {
        return openPageWindow(window, *c, w, width, height);
    }
    // Snapshots of the window in both themes at both sizes.
    void bothSizes(const QString& name) {
        snapshotsBothSizes(*window, name);
        window->window->resize(1400, 900);
        settle(3);
    }
    QString snack() { return shownSnack(*window); }
    // The style of the bar on screen (info when none).
    SnackbarType snackType() {
        KvSnackBar* bar = SnackbarMessenger::of(window->window.get())->current();
        return bar ? bar->type() : SnackbarType::info;
    }
    bool waitSnack(const QString& text, int timeoutMs = 10000) {
        return waitUntil([&] { return snack() == text; }, timeoutMs);
    }
    void hideSnack() {
        if (auto* m = SnackbarMessenger::of(window->window.get())) m->hideCurrent();
        settle(5, 20);
    }
    // The dialog shown (its route still open), or null.
    KvDialog* dialog() {
        for (KvDialog* d : window->window->findChildren<KvDialog*>()) {
            OverlayRoute* r = OverlayRoute::of(d);
            if (d->isVisible() && (!r || !r->isClosed())) return d;
        }
        return nullptr;
    }
    bool waitDialog() { return waitUntil([&] { return dialog() != nullptr; }); }
    bool waitNoDialog() { return waitUntil([&] { return dialog() == nullptr; }); }

    std::unique_ptr<PageWindow> window;
};

} // namespace kv::test
