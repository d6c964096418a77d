/*
 * Checks the weight sheet from its text rules to what ends up in the database. The fixture sets a
 * coach as the user, shows a window attached to its provider container and opens the sheet through
 * a spawned task, so the test body can type and save while that task waits for the sheet to close.
 * What the sheet returns reaches the test through a shared Outcome, and stored values are read
 * back with admin queries. Each open replaces the Outcome, so a test has to finish with one sheet
 * before it opens the next.
 */
#include "app/pages/sessions/sheets/set_weight_sheet.h"

#include "app/components/analytics/analytics_momentum_card.h"
#include "app/components/analytics/analytics_test_support.h"
#include "app/components/components_test_window.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/auth_providers.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/services/session_data_test_support.h"
#include "platform/base/task_guard.h"
#include "platform/storage/preferences_store.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>

namespace kv {
namespace {

QString weightTestText(const std::string& s) { return QString::fromStdString(s); }

// The cases fix the order of the checks: blank text first, then text that is no number above 0,
// then the range. "0" and "-1" lie outside 20-200 too, but get the message for an invalid weight
// because that check comes before the range. Both bounds are accepted: 20 and 200 pass, 19.9 and
// 200.1 do not.
TEST(SetWeightSheet, ValidationInOrder) {
    const struct {
        const char* text;
        const char* message; // null: valid
    } cases[] = {{"", "Please enter weight"},
                 {"   ", "Please enter weight"},
                 {"19.9", "Weight should be between 20-200 kg"},
                 {"20", nullptr},
                 {"200", nullptr},
                 {"200.1", "Weight should be between 20-200 kg"},
                 {"0", "Please enter a valid weight"},
                 {"-1", "Please enter a valid weight"},
                 {"abc", "Please enter a valid weight"},
                 {"nan", "Please enter a valid weight"},
                 {"inf", "Please enter a valid weight"}};
    for (const auto& c : cases) {
        const auto m = SetWeightSheet::validateWeight(QString::fromUtf8(c.text));
        // An absent message becomes "<valid>", so a case that wrongly passes shows up as a
        // readable mismatch.
        if (c.message) EXPECT_EQ(m.value_or(QStringLiteral("<valid>")), QLatin1String(c.message)) << c.text;
        else EXPECT_FALSE(m.has_value()) << c.text;
    }
}

class SetWeightSheetTest : public test::SessionBackendTest {
protected:
    void SetUp() override {
        SessionBackendTest::SetUp();
        seed("mutation { update_players(where: {}, _set: {is_managed: true}) { affected_rows } }");
        container.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                             [s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; },
                                                             Lifetime::keepAlive));
        UserModel u;
        u.id = weightTestText(coach);
        container.notifier(userStateProvider).set(u);
        window = std::make_unique<test::Window>(1400, 900);
        container.attachTo(window->get());
    }
    void TearDown() override {
        // The widgets go before the base class teardown runs, and so before the container member
        // is destroyed.
        window.reset();
        SessionBackendTest::TearDown();
    }
    SetWeightRequest request(const std::string& row, double maxSpeed, std::optional<double> weight = std::nullopt, bool withSession = true) {
        return {weightTestText(playerA), QStringLiteral("Ann"), weightTestText(row), maxSpeed,
                withSession ? std::optional<QString>(weightTestText(session)) : std::nullopt, weight};
    }
    // Opens the sheet; its result lands in `outcome` when it closes.
    SetWeightSheet* open(SetWeightRequest r) {
        // A new Outcome for each open: a second sheet in the same test would otherwise start with
        // closed already true from the first.
        outcome = std::make_shared<Outcome>();
        spawn(openInto(window->get(), &container, std::move(r), outcome), "test.openSetWeight");
        SetWeightSheet* sheet = shownSheet();
        // Waits for the entry animation to stop, so typing and snapshots meet the sheet at rest. A
        // missing route or animation counts as not ready yet.
        EXPECT_TRUE(test::waitUntil([&] {
            const OverlayRoute* route = OverlayRoute::of(sheet);
            const auto* enter = route ? route->findChild<QVariantAnimation*>() : nullptr;
            return enter && enter->state() == QAbstractAnimation::Stopped;
        }));
        return sheet;
    }
    // The sheet of the open route, once there.
    SetWeightSheet* shownSheet() {
        SetWeightSheet* found = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            // A closed route may still have its sheet among the window's children, so such sheets
            // are skipped; without that check a second open could return the first sheet.
            for (auto* s : window->get()->findChildren<SetWeightSheet*>())
                if (const OverlayRoute* route = OverlayRoute::of(s); route && !route->isClosed()) found = s;
            return found != nullptr;
        }));
        return found;
    }
    // Kept by the waiting task too: a sheet still open when the test ends completes after it.
    struct Outcome {
        std::optional<double> result;
        bool closed = false;
    };
    // The arguments are pointers or values, not references, since the coroutine stays suspended
    // long after the call that started it has returned.
    static QCoro::Task<void> openInto(QWidget* context, ProviderContainer* c, SetWeightRequest r, std::shared_ptr<Outcome> out) {
        out->result = co_await SetWeightSheet::open(context, *c, std::move(r));
        out->closed = true;
    }
    void type(SetWeightSheet* sheet, const QString& text) {
        auto* line = qobject_cast<QLineEdit*>(sheet->weightField()->editor());
        // Selecting all first makes the keys replace a prefilled weight instead of adding to it.
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    QString message() const {
        KvSnackBar* bar = SnackbarMessenger::of(window->get())->current();
        return bar ? bar->message() : QString();
    }
    Json row(const std::string& id) {
        return adminQuery("query($id: uuid!) { session_data_by_pk(id: $id) { momentum_peak } }", {{"id", id}})["session_data_by_pk"];
    }
    Json weightOf(const std::string& player) {
        return adminQuery("query($id: uuid!) { players_by_pk(id: $id) { weight_kg } }", {{"id", player}})["players_by_pk"]["weight_kg"];
    }

    std::shared_ptr<InMemoryPreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    ProviderContainer container;
    std::unique_ptr<test::Window> window;
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
};

TEST_F(SetWeightSheetTest, StoresWeightAndMomentumOnThatRowOnly) {
    const std::string target = sessionDataRow(playerA, {{"max_speed_ms", 8.5}});
    const std::string training = insert("sessions", {{"name", "Training"}, {"user_id", coach}, {"date", "2024-06-03T10:00:00Z"}});
    // The same player in another session. Had the save reached this row too, it would hold a
    // momentum, 80 x 7.0 = 560 if worked out from its own speed; it has to stay null.
    const std::string other = insert("session_data", {{"session_id", training}, {"player_id", playerA}, {"max_speed_ms", 7.0}});
    SetWeightSheet* sheet = open(request(target, 8.5));
    EXPECT_EQ(sheet->momentumCard(), nullptr);
    type(sheet, QStringLiteral("80"));
    ASSERT_NE(sheet->momentumCard(), nullptr);
    EXPECT_EQ(sheet->momentumCard()->findChild<KvLabel*>(QStringLiteral("momentumValue"))->text(), QStringLiteral("680 kg\u00B7m/s"));
    EXPECT_EQ(sheet->momentumCard()->findChild<KvLabel*>(QStringLiteral("momentumFormula"))->text(), QStringLiteral("80.0 kg \u00D7 8.5 m/s"));
    window->snapshotBothSizes(QStringLiteral("set_weight_sheet"));
    sheet->handleSave();
    ASSERT_TRUE(test::waitUntil([&] { return outcome->closed; }));
    // 80 x 8.5 = 680, and both factors have exact binary values, so plain equality holds.
    EXPECT_EQ(outcome->result, 680.0);
    EXPECT_EQ(weightOf(playerA).get<double>(), 80.0);
    EXPECT_EQ(row(target)["momentum_peak"].get<double>(), 680.0);
    EXPECT_TRUE(row(other)["momentum_peak"].is_null());
    EXPECT_EQ(message(), QStringLiteral("Weight saved: 80.0 kg \u00B7 Momentum: 680 kg\u00B7m/s"));
}

TEST_F(SetWeightSheetTest, OpensWithTheWeightAtOneDecimalAndSavesWithoutASession) {
    const std::string target = sessionDataRow(playerA, {{"max_speed_ms", 5.0}});
    // 72.36 is shown as 72.4, and saving takes the text: the stored weight is 72.4 and the
    // momentum 72.4 x 5.0 = 362, where 72.36 would have given 361.8.
    SetWeightSheet* sheet = open(request(target, 5.0, 72.36, false));
    EXPECT_EQ(sheet->weightField()->text(), QStringLiteral("72.4"));
    sheet->handleSave();
    ASSERT_TRUE(test::waitUntil([&] { return outcome->closed; }));
    EXPECT_EQ(weightOf(playerA).get<double>(), 72.4);
    EXPECT_DOUBLE_EQ(row(target)["momentum_peak"].get<double>(), 362.0);
}

TEST_F(SetWeightSheetTest, InvalidWeightOrNoTopSpeedStoresNothing) {
    const std::string target = sessionDataRow(playerA);
    SetWeightSheet* sheet = open(request(target, 8.5));
    type(sheet, QStringLiteral("19.9"));
    sheet->handleSave();
    EXPECT_EQ(sheet->weightField()->shownError().value_or(QString()), QStringLiteral("Weight should be between 20-200 kg"));
    EXPECT_FALSE(sheet->isSaving());
    closeRouteOf(sheet);
    // The first sheet's task has to finish here, because the next open swaps in another Outcome.
    ASSERT_TRUE(test::waitUntil([&] { return outcome->closed; }));
    EXPECT_FALSE(outcome->result.has_value());

    // 80 is a valid weight, but a top speed of 0 gives no momentum, so the save stops with a snack
    // bar instead of a field error, and the weight is not stored either.
    SetWeightSheet* still = open(request(target, 0));
    type(still, QStringLiteral("80"));
    EXPECT_EQ(still->momentumCard(), nullptr);
    still->handleSave();
    EXPECT_EQ(message(), QStringLiteral("Unable to calculate momentum"));
    EXPECT_FALSE(still->isSaving());
    EXPECT_TRUE(weightOf(playerA).is_null());
}

TEST_F(SetWeightSheetTest, ARefusedRowUpdateKeepsTheWeightAndTheSheet) {
    // The id belongs to no row this test creates, so the momentum update is refused while the
    // weight update for playerA goes through. The two writes are separate, and the weight is not
    // taken back.
    SetWeightSheet* sheet = open(request("00000000-0000-4000-8000-000000000000", 8.5));
    type(sheet, QStringLiteral("81"));
    sheet->handleSave();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isSaving(); }));
    EXPECT_TRUE(message().startsWith(QStringLiteral("Weight saved, but this session's momentum could not be stored."))) << message().toStdString();
    EXPECT_FALSE(outcome->closed);
    EXPECT_EQ(weightOf(playerA).get<double>(), 81.0);
    EXPECT_EQ(sheet->saveButton()->label(), QStringLiteral("Save Weight"));
}

// The momentum card of a player without weight offers the sheet; once saved it shows the value.
TEST_F(SetWeightSheetTest, MomentumCardMovesToItsValueStateAfterTheSheetSaves) {
    const std::string id = sessionDataRow(playerA, {{"max_speed_ms", 8.5}, {"total_distance_m", 4000}});
    SessionDataModel r;
    r.id = weightTestText(id);
    r.session_id = weightTestText(session);
    r.player_id = weightTestText(playerA);
    r.max_speed_ms = 8.5;
    ProviderSubscription density = container.listen(playerAnalyticsUIProvider, [](const AnalyticsUIState&) {});
    // The card gets the sheet's open as a callback, so this test goes through the card's own
    // button and finds the sheet with shownSheet; the fixture's Outcome plays no part.
    auto* card = window->add(new AnalyticsMomentumCard(
        container, r, std::nullopt, weightTestText(playerA), QStringLiteral("Ann"),
        [this](QWidget* context, SetWeightRequest req) { return SetWeightSheet::open(context, container, std::move(req)); }));
    ASSERT_FALSE(card->inValueState());
    EXPECT_EQ(card->findChild<KvLabel*>(QStringLiteral("momentumNotSetTitle"))->text(), QStringLiteral("MOMENTUM NOT SET"));
    EXPECT_EQ(card->frame()->identity().badge, QStringLiteral("NEW"));
    card->findChild<KvButtonBase*>(QStringLiteral("setWeightButton"))->activate();
    SetWeightSheet* sheet = shownSheet();
    ASSERT_NE(sheet, nullptr);
    type(sheet, QStringLiteral("80"));
    sheet->handleSave();
    // The test never hands the card the new weight: the card has to leave its unset state by
    // itself after the save.
    ASSERT_TRUE(test::waitUntil([&] { return card->inValueState(); }, 10000));
    EXPECT_EQ(card->findChild<KvLabel*>(QStringLiteral("momentumValue"))->text(), QStringLiteral("680"));
    EXPECT_EQ(card->findChild<KvLabel*>(QStringLiteral("weightValue"))->text(), QStringLiteral("80.0 kg"));
    EXPECT_FALSE(card->frame()->identity().badge.has_value());
}

} // namespace
} // namespace kv
