/*
 * Lays out one row of badges per theme and compares each with expectations worked out from its
 * table entry. The expected base colour is derived here from the window's own tokens, then fill,
 * border, contrast and size are checked against it. The window must be shown before actual heights
 * are compared, and the text change comes last because it alters the first badge.
 */
#include "app/design_system/kv_badge.h"
#include "app/theme/kv/themed_test_window.h"
#include "platform/testing/test_output.h"

#include <QHBoxLayout>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// An empty role and an empty colour leave the tone in charge; a colour wins over a role.
struct BadgeCase {
    const char* text;
    KvBadgeTone tone;
    std::optional<KvColor> role;
    std::optional<QColor> color;
    KvBadgeSize size;
    bool outline;
};

} // namespace

// Each badge's colours come from its tone (or the role or colour in its place): filled in it with
// a text that reads on it, or outlined on a tint of it; its height is its size's and it is never
// narrower than high. Every text reads in both themes.
TEST(KvBadge, ColoursFollowToneAndOutlineAndSizeSetsTheHeight) {
    // The violet case has a neutral tone on purpose: its role must turn off the strong neutral
    // line and give a tinted border. The single figure tests the least width, and the fixed colour
    // must beat the accent tone.
    const BadgeCase cases[] = {
        {"ACCENT", KvBadgeTone::accent, {}, {}, KvBadgeSize::regular, false},
        {"WARNING", KvBadgeTone::warning, {}, {}, KvBadgeSize::regular, false},
        {"DANGER", KvBadgeTone::danger, {}, {}, KvBadgeSize::regular, true},
        {"SUCCESS", KvBadgeTone::success, {}, {}, KvBadgeSize::small, true},
        {"neutral", KvBadgeTone::neutral, {}, {}, KvBadgeSize::small, true},
        {"VIOLET ROLE", KvBadgeTone::neutral, KvColor::violet, {}, KvBadgeSize::small, true},
        {"FIXED", KvBadgeTone::accent, {}, QColor(0xF4, 0x43, 0x36), KvBadgeSize::regular, false},
        {"7", KvBadgeTone::accent, {}, {}, KvBadgeSize::regular, false},
    };
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        test::ThemedWindow window(900, 80, mode);
        auto* row = new QHBoxLayout(window.get());
        QList<KvBadge*> badges;
        for (const BadgeCase& c : cases) {
            // Created without a parent; adding it to the window's layout makes it a child of the
            // window, which then deletes it.
            auto* b = new KvBadge(QString::fromUtf8(c.text), c.tone, c.size, c.outline);
            b->setRole(c.role);
            b->setColor(c.color);
            row->addWidget(b);
            badges << b;
        }
        // Takes the spare width, so the badges stay together at the left.
        row->addStretch(1);
        window.show();
        const KvTokens& t = KvTokens::of(window.get());
        for (int i = 0; i < badges.size(); ++i) {
            const BadgeCase& c = cases[i];
            const KvBadge* b = badges[i];
            SCOPED_TRACE(c.text);
            const QColor base = c.color ? *c.color : c.role ? t.color(*c.role) : KvBadge::toneColor(t, c.tone);
            EXPECT_EQ(b->text(), QString::fromUtf8(c.text));
            EXPECT_EQ(b->baseColor(), base);
            if (c.outline) {
                EXPECT_EQ(b->fillColor(), mixColor(t.surface, base, 0.12));
                EXPECT_EQ(b->borderColor(), c.tone == KvBadgeTone::neutral && !c.role ? t.lineStrong : mixColor(t.surface, base, 0.55));
            } else {
                EXPECT_EQ(b->fillColor(), base);
                EXPECT_EQ(b->borderColor(), base);
            }
            // Checked for filled and outlined badges alike, each against its own fill.
            EXPECT_GE(KvTokens::contrast(b->textColor(), b->fillColor()), 4.5);
            EXPECT_EQ(b->sizeHint().height(), c.size == KvBadgeSize::small ? 20 : 22);
            EXPECT_GE(b->sizeHint().width(), b->sizeHint().height());
            EXPECT_EQ(b->badgeSize(), c.size);
            // The window is 80 high, yet the fixed size policy must hold a regular badge at 22 and
            // a small one at 20.
            EXPECT_EQ(b->height(), b->sizeHint().height());
        }
        // A longer text widens the badge; the height stays.
        const QSize before = badges[0]->sizeHint();
        badges[0]->setText(QStringLiteral("ACCENT AND MORE"));
        // sizeHint() measures the text at each call, so the new width can be read at once, without
        // waiting for a layout pass.
        EXPECT_GT(badges[0]->sizeHint().width(), before.width());
        EXPECT_EQ(badges[0]->sizeHint().height(), before.height());
        // A name per theme keeps the second pass from overwriting the first picture.
        test::saveSnapshot(window.get(), mode == ThemeMode::dark ? QStringLiteral("kv_badges_dark") : QStringLiteral("kv_badges_light"));
    }
}
