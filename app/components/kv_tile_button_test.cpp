/*
 * Builds tiles with different looks in a test window, drives them with synthetic hover, mouse and
 * key input, and compares the colours, rectangles and tap counts they report. tileRow lays a tile
 * out before returning it, so a test can read its geometry at once, and tileHover stands in for
 * the cursor. Expected colours are taken from KvTokens instead of being written as literals, so
 * the checks follow the theme. Steps within a test build on one another: hover, selection and
 * counters carry over from one check to the next.
 */
#include "app/components/components_test_window.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using kv::test::Window;

namespace {

KvTileButton* tileRow(Window& w, KvTileLook look, const QString& title) {
    // The tile starts without a parent; adding it to the window's column gives it one, and that
    // parent then owns it.
    auto* b = new KvTileButton(std::move(look));
    b->setTitle(title);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFixedHeight(48);
    w.column->addWidget(b);
    b->show();
    // Runs the pending layout and show events, so that size and visibility are settled before the
    // caller measures or clicks.
    QCoreApplication::processEvents();
    return b;
}

void tileHover(QWidget* w, bool in) {
    if (in) {
        // The event carries the point both in the widget's coordinates and on the screen.
        // sendEvent delivers it before returning, so an event on the stack is enough and the
        // caller can check the result straight away.
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
}

} // namespace

TEST(KvTileButton, TonesFollowTheStateInTheLooksOrder) {
    Window w;
    const KvTokens& t = KvTokens::of(w.get());
    // Gives the states checked below different tones, so a wrong precedence between two states
    // shows up as a wrong colour.
    KvTileLook look{.fill = kvTone(KvColor::surface),
                    .hoverFill = kvTone(KvColor::raised),
                    .pressedFill = kvTone(KvColor::raised2),
                    .selectedFill = kvTone(KvColor::accent, 0.1),
                    .disabledFill = kvTone(KvColor::background),
                    .border = kvTone(KvColor::line),
                    .selectedBorder = kvTone(KvColor::accent),
                    .focusBorder = kvTone(KvColor::amber),
                    .focus = KvTileFocus::border};
    KvTileButton* b = tileRow(w, look, QStringLiteral("Row"));
    EXPECT_EQ(b->fillColor(), t.surface);
    EXPECT_EQ(b->borderColor(), t.line);
    tileHover(b, true);
    EXPECT_EQ(b->fillColor(), t.raised);
    // The tile is still hovered here, so this shows that pressed wins over hover.
    b->setDown(true);
    EXPECT_EQ(b->fillColor(), t.raised2);
    b->setDown(false);
    b->setSelected(true);
    EXPECT_EQ(b->fillColor(), withOpacity(t.accent, 0.1)) << "selected and hovered shows the selected tone";
    EXPECT_EQ(b->borderColor(), t.accent);
    // Selection and hover are cleared first, so that the amber border below can be put down to
    // focus alone.
    b->setSelected(false);
    tileHover(b, false);
    b->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(b->borderColor(), t.amber);
    b->setActive(false);
    EXPECT_EQ(b->fillColor(), t.background);
    // Hover arrives after the tile went inactive, which checks the order opposite to a tile that
    // is hovered first and then switched off.
    tileHover(b, true);
    EXPECT_EQ(b->fillColor(), t.background) << "an inactive tile shows no hover";
}

TEST(KvTileButton, ToneResolvesRolesOpacityMixesAndReadableText) {
    const KvTokens& t = KvTokens::dark();
    struct Case {
        KvTone tone;
        QColor expected;
    };
    // Pairs a tone with the colour it must resolve to. The first case is a default tone, which has
    // to come out transparent; the later ones cover a plain role, opacity, a mix of two roles,
    // text made readable on a ground, and text on a fill.
    const Case cases[] = {
        {{}, QColor(Qt::transparent)},
        {kvTone(KvColor::accent), t.accent},
        {kvTone(KvColor::accent, 0.5), withOpacity(t.accent, 0.5)},
        {kvMix(KvColor::surface, KvColor::accent, 0.12), mixColor(t.surface, t.accent, 0.12)},
        {kvReadable(KvColor::inkMuted, KvColor::raised), t.readable(t.inkMuted, t.raised)},
        {kvOnFill(KvColor::accent), t.onFill(t.accent)},
    };
    // No widget is passed, so these tones must resolve from the given tokens alone. EXPECT lets
    // the loop go on after a mismatch.
    for (const Case& c : cases) EXPECT_EQ(c.tone.resolve(nullptr, t), c.expected);
}

TEST(KvTileButton, TapsOnClickAndKeysAndTheTrailingActionInstead) {
    Window w;
    KvTileButton* b = tileRow(w, KvTileLooks::listRow(), QStringLiteral("Row"));
    // Fixes the width the click points rely on: with a 40 wide trailing area at the right, x = 290
    // falls inside it (260 to 300) and x = 20 well outside. It follows tileRow because the layout
    // has set its own width by then.
    b->resize(300, 48);
    int actions = 0;
    b->setTrailingAction(40, [&] { ++actions; }, true);
    QSignalSpy taps(b, &KvButtonBase::tapped);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 24));
    EXPECT_EQ(taps.count(), 1);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(290, 24));
    EXPECT_EQ(taps.count(), 1) << "a release on the trailing area is not a tap";
    EXPECT_EQ(actions, 1);
    b->setFocus(Qt::TabFocusReason);
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_EQ(taps.count(), 2);
    // Delete is the keyboard's way to the trailing action, as Space is to the tap, so the action
    // count rises and the tap count stays.
    QTest::keyClick(b, Qt::Key_Delete);
    EXPECT_EQ(actions, 2);
    // Width 0 switches the action off for mouse and keyboard alike: the same point at x = 290 now
    // taps, and Delete no longer reaches the callback.
    b->setTrailingActionWidth(0);
    EXPECT_TRUE(b->trailingActionRect().isEmpty());
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(290, 24));
    EXPECT_EQ(taps.count(), 3) << "switched off, the whole tile taps";
    QTest::keyClick(b, Qt::Key_Delete);
    EXPECT_EQ(actions, 2);
}

TEST(KvTileButton, SelectedTextAndBorderWidthAndHostedLayout) {
    Window w;
    const KvTokens& t = KvTokens::of(w.get());
    KvTileLook look = KvTileLooks::choice();
    look.selectedBorderWidth = 2;
    KvTileButton* b = tileRow(w, look, QStringLiteral("Match"));
    EXPECT_EQ(b->titleColor(), t.ink);
    // The box is inset by half the border width so that the stroke stays inside the widget: 0.5 on
    // each side here, and 1 once the selected width of 2 applies.
    EXPECT_EQ(b->boxRect(), QRectF(b->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    b->setSelected(true);
    EXPECT_EQ(b->titleColor(), t.onFill(t.accent));
    EXPECT_EQ(b->boxRect(), QRectF(b->rect()).adjusted(1, 1, -1, -1));
    EXPECT_FALSE(b->isChecked()) << "selection is the look's state, not Qt's checked state";

    KvTileLook hosted = KvTileLooks::card();
    hosted.padding = QMargins(14, 8, 14, 8);
    auto* card = new KvTileButton(hosted);
    auto* h = card->hostLayout<QHBoxLayout>();
    h->addWidget(new KvLabel(QStringLiteral("Inside"), KvTheme::sansStyle({.fontSize = 13}), KvColor::ink, card));
    // The first hostLayout call made the layout; asking again must return that same one, with the
    // look's padding as its margins.
    EXPECT_EQ(card->hostLayout<QHBoxLayout>(), h);
    EXPECT_EQ(h->contentsMargins(), QMargins(14, 8, 14, 8));
    card->setSizeHint(QSize(200, 60));
    EXPECT_EQ(card->sizeHint(), QSize(200, 60));
    w.add(card);
    w.finish();
    // Puts the first tile back in its unselected state before the snapshots are taken.
    b->setSelected(false);
    w.snapshotBothThemes(w.get(), QStringLiteral("kv_tile_button"));
}

TEST(KvTileButton, BareLookLeavesKeysHeightAndPaintingToTheTile) {
    Window w;
    KvTileButton* b = tileRow(w, KvTileLooks::bare(), QStringLiteral("Bare"));
    EXPECT_EQ(b->fillColor().alpha(), 0);
    EXPECT_EQ(b->borderColor().alpha(), 0);
    int painted = 0;
    // The painter runs during painting, and repaint() paints at once, so the counter can be read
    // on the next line. The check asks for more than zero because the number of paint passes isn't
    // fixed.
    b->setPainter([&painted](QPainter&, const KvTileButton&) { ++painted; });
    b->repaint();
    EXPECT_GT(painted, 0);
    int handled = 0;
    b->setKeyHandler([&handled](QKeyEvent* e) {
        // Returning false hands the key back to the tile, which is how Space still presses it;
        // returning true for Left uses the key up.
        if (e->key() != Qt::Key_Left) return false;
        ++handled;
        return true;
    });
    QSignalSpy taps(b, &KvButtonBase::tapped);
    b->setFocus(Qt::TabFocusReason);
    QTest::keyClick(b, Qt::Key_Left);
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(taps.count(), 1) << "keys the handler leaves still press";
    EXPECT_FALSE(b->hasHeightForWidth());
    b->setHeightForWidth([](const KvTileButton&, int width) { return width / 2; });
    EXPECT_TRUE(b->hasHeightForWidth());
    // The callback gets the proposed width, so 300 gives 300 / 2 = 150. Before it was set, the
    // tile reported no height for width at all.
    EXPECT_EQ(b->heightForWidth(300), 150);
}
