/*
 * Checks how a button built from a look reports its colours, size, label and taps. Each test adds
 * buttons to a test window, finishes it, and then compares the button's getters with theme tokens
 * or sizes worked out from the look. State carries over from step to step within a test, so the
 * order of the steps is part of what is checked.
 */
#include "app/components/components_test_window.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_icon.h"
#include "app/theme/kv/kv_theme.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <functional>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

using test::Window;

void enter(QWidget* w) {
    // Sent straight to the widget, so hover starts without moving the real cursor, and the handler
    // has run when this returns.
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(w, &e);
}

// Sets no pressed, selectedHover or focused colours, so the tests can see those states fall back.
// The fields must stay in declaration order.
KvButtonLook chipLook() {
    return {.normal = {{}, KvColor::lineStrong, KvColor::inkMuted},
            .hover = KvButtonColors{KvColor::raised, KvColor::accent, KvColor::ink},
            .selected = KvButtonColors{KvColor::accent, KvColor::accent, KvTone::onFill(KvColor::accent)},
            .disabled = KvButtonColors{{}, KvColor::line, KvTone(KvColor::ink).opacity(0.4)},
            .text = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700}),
            .uppercase = true,
            .padX = 10,
            .height = 28};
}

// Each state shows its colours; a state the look leaves out falls back (selected hover → selected).
TEST(KvButtonLook, TheColoursFollowTheState) {
    Window w(600, 300);
    auto* b = w.add(new KvButton(chipLook(), QStringLiteral("Week")));
    w.finish();
    const KvTokens& t = KvTokens::of(b);
    struct Case {
        const char* state;
        std::function<void()> apply;
        QColor fill, border, ink;
    };
    // The rows build on each other: the hover from the second is still on when the third selects
    // the button, which is what makes that row test selected and hovered together.
    const Case cases[] = {
        {"normal", [] {}, Qt::transparent, t.lineStrong, t.inkMuted},
        {"hover", [&] { enter(b); }, t.raised, t.accent, t.ink},
        {"selected, hovered", [&] { b->setSelected(true); }, t.accent, t.accent, t.onFill(t.accent)},
        {"disabled", [&] {
             // Deselects first, so the row checks the plain disabled colours.
             b->setSelected(false);
             b->setActive(false);
         }, Qt::transparent, t.line, withOpacity(t.ink, 0.4)},
    };
    for (const Case& c : cases) {
        c.apply();
        EXPECT_EQ(b->fillColor(), c.fill) << c.state;
        EXPECT_EQ(b->borderColor(), c.border) << c.state;
        EXPECT_EQ(b->contentColor(), c.ink) << c.state;
    }
    EXPECT_EQ(b->shownLabel(), QStringLiteral("WEEK"));
    // The capitals affect the shown text alone; the accessible name keeps the caller's spelling.
    EXPECT_EQ(b->accessibleName(), QStringLiteral("Week"));
}

// The size: the look's height, the label's width and padding, at least minWidth; an icon-only
// button is a square of the height; a busy one shows a spinner and takes no press unless told.
TEST(KvButtonLook, SizeIconOnlyAndBusy) {
    Window w(600, 300);
    KvButtonLook look = chipLook();
    auto* b = w.add(new KvButton(look, QStringLiteral("Export"), KvIcon::material(0xe2c4)));
    // Changes the look for the second button only; the first was built with no minimum width.
    look.minWidth = 300;
    auto* wide = w.add(new KvButton(look, QStringLiteral("Go")));
    w.finish();
    EXPECT_EQ(b->sizeHint().height(), 28);
    EXPECT_EQ(b->sizeHint().width(), b->fullWidth());
    // Two paddings of 10, the default icon of 14 and the default gap of 6 make 40; whatever
    // exceeds that is the label.
    EXPECT_GT(b->fullWidth(), 20 + 14 + 6);
    EXPECT_EQ(wide->sizeHint(), QSize(300, 28));
    b->setIconOnly(true);
    EXPECT_EQ(b->sizeHint(), QSize(28, 28));
    // The full width still counts the label while the button is a square of 28.
    EXPECT_GT(b->fullWidth(), 28);

    QSignalSpy taps(b, &KvButtonBase::tapped);
    // Busy makes the button inactive by default, so the click below must not count as a tap.
    b->setBusy(true);
    EXPECT_FALSE(b->isActive());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(taps.count(), 0);
    b->setBusyDisables(false);
    EXPECT_TRUE(b->isBusy());
    QTest::mouseClick(b, Qt::LeftButton);
    // The spy counts from its creation, so 1 means that only the second click got through.
    EXPECT_EQ(taps.count(), 1);
}

// The variants keep their colours and capitals.
TEST(KvButtonLook, TheVariants) {
    Window w(600, 300);
    // Given no variant, this button must come out as primary.
    auto* primary = w.add(new KvButton(QStringLiteral("Update")));
    auto* ghost = w.add(new KvButton(QStringLiteral("Later"), KvButtonVariant::ghost));
    w.finish();
    const KvTokens& t = KvTokens::of(primary);
    EXPECT_EQ(primary->variant(), KvButtonVariant::primary);
    EXPECT_EQ(primary->fillColor(), t.accent);
    EXPECT_EQ(primary->contentColor(), t.onFill(t.accent));
    EXPECT_EQ(ghost->borderColor(), t.lineStrong);
    EXPECT_EQ(ghost->shownLabel(), QStringLiteral("LATER"));
}

} // namespace
} // namespace kv
