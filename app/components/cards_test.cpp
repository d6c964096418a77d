/*
 * Tests the empty-state notice, the team card and the loading skeleton, partly through their
 * static helpers and partly by sending mouse, key and tooltip events to widgets in a test Window.
 * The small helpers give a team with a fixed id and name, read a label by its object name, and
 * play a drag. Animations are set to a chosen time instead of being waited for, which keeps the
 * results exact. The last test has no expectations of its own and takes snapshots in both themes.
 */
#include "app/components/components_test_window.h"
#include "app/components/empty_state.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/team_card.h"
#include "app/components/team_list_skeleton.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace kv;
using kv::test::Window;

namespace {

// Level and player count are left unset unless given, so a test can reach what the card shows for
// a missing value by leaving them out.
TeamModel cardsTeam(std::optional<QString> sport, std::optional<QString> level = std::nullopt, std::optional<int64_t> players = std::nullopt) {
    TeamModel t;
    t.id = QStringLiteral("t-1");
    t.name = QStringLiteral("U16 Lions");
    t.sport = std::move(sport);
    t.level = std::move(level);
    t.playerCount = players;
    return t;
}

QString cardsText(const QWidget* root, const char* name) {
    auto* l = root->findChild<KvLabel*>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<none>");
}

// Presses, moves in ten equal steps and releases, all at half the widget's height. A drag from 490
// to 150 moves 34 pixels at a time: 456, 422 and so on to 150. The last move lands on toX, so the
// release adds no distance.
void cardsDrag(QWidget* w, double fromX, double toX) {
    const int y = w->height() / 2;
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(int(fromX), y));
    for (int i = 1; i <= 10; ++i) {
        const QPointF at(fromX + (toX - fromX) * i / 10.0, y);
        // Built by hand to carry the left button as held down, with no button as the cause of the
        // event, as in a real drag.
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(int(toX), y));
}

} // namespace

TEST(EmptyState, ReadsTitleAndMessageOrItsSemanticLabel) {
    struct Case {
        std::optional<QString> title;
        std::optional<QString> semantic;
        const char* expected;
    };
    // The message alone, then title and message joined by a full stop, then a semantic label that
    // replaces both.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Nothing here."},
        {QStringLiteral("Empty"), std::nullopt, "Empty. Nothing here."},
        {QStringLiteral("Empty"), QStringLiteral("Said instead."), "Said instead."},
    };
    for (const auto& c : cases) {
        EmptyState e(QStringLiteral("Nothing here."), {.title = c.title, .semanticLabel = c.semantic});
        EXPECT_EQ(e.accessibleName(), QLatin1String(c.expected));
        // No case passes an icon, so this is the default one.
        EXPECT_EQ(e.icon(), KvIcon::material(MaterialIcons::infoOutline));
    }
    EXPECT_EQ(EmptyState::accentOf(EmptyStateTone::neutral), KvColor::inkMuted);
    EXPECT_EQ(EmptyState::accentOf(EmptyStateTone::warning), KvColor::amber);
    EXPECT_EQ(EmptyState::accentOf(EmptyStateTone::info), KvColor::blue);
}

// The named notices come back as plain pointers with no parent, so each is put in a unique_ptr to
// be deleted at the end of the test.
TEST(EmptyState, NamedNotices) {
    std::unique_ptr<EmptyState> noData(EmptyState::noData(QStringLiteral("IMA event")));
    EXPECT_EQ(noData->title(), QStringLiteral("No IMA event data"));
    EXPECT_EQ(noData->message(), QStringLiteral("Nothing has been recorded for this metric yet."));
    EXPECT_TRUE(noData->isCompact());
    EXPECT_EQ(noData->tone(), EmptyStateTone::neutral);
    // 37.6 tells rounding from cutting: the title must say 38, where cutting would give 37.
    std::unique_ptr<EmptyState> gps(EmptyState::indoorGpsQuality(37.6));
    EXPECT_EQ(gps->title(), QStringLiteral("GPS quality low (38%)"));
    // The accessible name is a sentence of its own here, without the percentage in the title.
    EXPECT_EQ(gps->accessibleName(), QStringLiteral("GPS quality is low for this session \u2014 likely an indoor venue."));
    EXPECT_EQ(gps->tone(), EmptyStateTone::warning);
    std::unique_ptr<EmptyState> gyro(EmptyState::gyroNotRecorded());
    // Full size unless true is passed, which the last check of this test does.
    EXPECT_FALSE(gyro->isCompact());
    EXPECT_EQ(gyro->title(), QStringLiteral("Gyroscope not recorded"));
    EXPECT_TRUE(gyro->message().contains(QStringLiteral("gyro signal \u2014 new sessions")));
    EXPECT_TRUE(std::unique_ptr<EmptyState>(EmptyState::gyroNotRecorded(true))->isCompact());
}

TEST(TeamCard, SportColourIconAndTexts) {
    struct Case {
        std::optional<QString> sport;
        KvColor color;
        char32_t icon;
        const char* first;
    };
    // The sport is matched without regard to case, but the text only has its first letter raised:
    // "RUGBY" stays as it is and "nETBALL" becomes "NETBALL". Cricket has its own icon with the
    // ordinary accent; netball and a missing sport get the accent and the group icon. With no
    // sport the line is the level alone, with no bullet.
    const Case cases[] = {
        {QStringLiteral("Football"), KvColor::accent, MaterialIcons::sportsSoccer, "Football \u2022 A"},
        {QStringLiteral("soccer"), KvColor::accent, MaterialIcons::sportsSoccer, "Soccer \u2022 A"},
        {QStringLiteral("RUGBY"), KvColor::violet, MaterialIcons::sportsRugby, "RUGBY \u2022 A"},
        {QStringLiteral("hockey"), KvColor::blue, MaterialIcons::sportsHockey, "Hockey \u2022 A"},
        {QStringLiteral("cricket"), KvColor::accent, MaterialIcons::sportsCricket, "Cricket \u2022 A"},
        {QStringLiteral("netball"), KvColor::accent, MaterialIcons::groups, "Netball \u2022 A"},
        {QStringLiteral("nETBALL"), KvColor::accent, MaterialIcons::groups, "NETBALL \u2022 A"},
        {std::nullopt, KvColor::accent, MaterialIcons::groups, "A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TeamCard::colorFor(c.sport), c.color);
        EXPECT_EQ(TeamCard::iconFor(c.sport), KvIcon::material(c.icon));
        EXPECT_EQ(TeamCard::firstDetailLine(cardsTeam(c.sport, QStringLiteral("A"))), QString::fromUtf8(c.first));
    }
    // The fields are added one at a time: none gives an empty line, the season alone has no
    // bullet, and the age group goes before the season although it is set later.
    TeamModel t = cardsTeam(std::nullopt);
    EXPECT_EQ(TeamCard::secondDetailLine(t), QString());
    t.season = QStringLiteral("2026");
    EXPECT_EQ(TeamCard::secondDetailLine(t), QStringLiteral("2026"));
    t.age_group = QStringLiteral("U16");
    EXPECT_EQ(TeamCard::secondDetailLine(t), QStringLiteral("U16 \u2022 2026"));

    // One player takes the singular. The second detail label is absent, not empty, when there is
    // nothing to put in it.
    TeamCard one(cardsTeam(QStringLiteral("rugby"), std::nullopt, 1));
    EXPECT_EQ(cardsText(&one, "playerCount"), QStringLiteral("1"));
    EXPECT_EQ(cardsText(&one, "playerWord"), QStringLiteral("player"));
    EXPECT_EQ(cardsText(&one, "secondDetail"), QStringLiteral("<none>"));
    // A count that was never set reads as 0, with the plural.
    TeamCard none(cardsTeam(QStringLiteral("rugby")));
    EXPECT_EQ(cardsText(&none, "playerCount"), QStringLiteral("0"));
    EXPECT_EQ(cardsText(&none, "playerWord"), QStringLiteral("players"));
    TeamModel generic = cardsTeam(QStringLiteral("soccer"), std::nullopt, 30);
    generic.id = QStringLiteral("00000000-0000-0000-0000-000000000218");
    generic.name.reset();
    TeamCard g(generic);
    EXPECT_EQ(cardsText(&g, "playerCount"), QStringLiteral("<none>"));
    EXPECT_EQ(cardsText(&g, "teamName"), QStringLiteral("Unnamed Team"));
    bool badge = false;
    // The badge is searched for by its text among all the card's labels, so the test does not
    // depend on an object name for it.
    for (auto* l : g.findChildren<KvLabel*>()) badge = badge || l->text() == QLatin1String("GENERIC");
    EXPECT_TRUE(badge);
    EXPECT_EQ(g.key(), QStringLiteral("00000000-0000-0000-0000-000000000218"));
    // A team without an id gives an empty key.
    TeamModel noId;
    EXPECT_EQ(TeamCard(noId).key(), QString());
}

// A name cut to fit a narrow card gives its whole text as the tooltip; one that fits does not.
TEST(TeamCard, ACutNameShowsWhollyAsItsTooltip) {
    // Wide enough to hold both card widths, 220 and 900, without squeezing the larger.
    Window w(1400, 900);
    for (const int width : {220, 900}) {
        SCOPED_TRACE(width);
        TeamModel team = cardsTeam(QStringLiteral("soccer"), QStringLiteral("Academy"), 8);
        team.name = QStringLiteral("Korvane Academy U16 Development Squad");
        auto* card = w.add(new TeamCard(team));
        card->setFixedWidth(width);
        // Lets the layout apply the new width first; the label's position and isCut() are read
        // from the result.
        QCoreApplication::processEvents();
        auto* name = card->findChild<KvLabel*>(QStringLiteral("teamName"));
        ASSERT_NE(name, nullptr);
        // The application has one tooltip at a time. Hiding it before and after each width keeps
        // the text from the 220 pass from being counted in the 900 pass.
        QToolTip::hideText();
        // As the pointer does: to the widget under it that takes mouse events, then up its parents.
        const QPoint global = name->mapToGlobal(name->rect().center());
        QWidget* under = card->window()->childAt(card->window()->mapFromGlobal(global));
        ASSERT_NE(under, nullptr);
        QHelpEvent help(QEvent::ToolTip, under->mapFromGlobal(global), global);
        QCoreApplication::sendEvent(under, &help);
        // 400 merely parts the two widths: 220 must be cut, 900 must not.
        const bool cut = width < 400;
        EXPECT_EQ(name->isCut(), cut);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), cut ? *team.name : QString());
        QToolTip::hideText();
        delete card;
    }
}

TEST(TeamCard, SwipeFromTheEndAsksForDeleteOnceAndStays) {
    Window w(500, 300);
    auto* card = w.add(new TeamCard(cardsTeam(QStringLiteral("hockey"), QStringLiteral("Premier"), 18)), {});
    w.finish();
    // Both signals are watched, because a swipe must ask for the delete without also counting as a
    // tap.
    QSignalSpy deletes(card, &TeamCard::swipeDeleteRequested);
    QSignalSpy taps(card, &TeamCard::tapped);
    const double wd = card->width();
    // On a card 500 wide this runs from 490 to 150, which is 340 pixels.
    cardsDrag(card, wd - 10, wd * 0.3); // 70 % to the left
    EXPECT_EQ(deletes.count(), 1);
    EXPECT_EQ(taps.count(), 0);
    // Sets the card's animation to 200 ms instead of waiting. The offset and the content's
    // position must both be 0 again, since asking for a delete does not remove the card.
    card->findChild<QVariantAnimation*>()->setCurrentTime(200);
    EXPECT_EQ(card->dragOffset(), 0);
    EXPECT_EQ(card->content()->x(), 0);
    // On a card 500 wide this is 90 pixels, from 490 to 400. Neither this drag nor the next may
    // raise the count of 1.
    cardsDrag(card, wd - 10, wd * 0.8); // short of the threshold
    cardsDrag(card, 10, wd - 10);       // left to right
    EXPECT_EQ(deletes.count(), 1);
    // A press and release in one place is a tap. The total of 1 also shows that none of the three
    // drags was taken for one.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(taps.count(), 1);
    // Key events are for the focused card: Return does what a tap does, and Delete asks for the
    // same thing as the swipe.
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(taps.count(), 2);
    QTest::keyClick(card, Qt::Key_Delete);
    EXPECT_EQ(deletes.count(), 2);

    // With false as the second argument the same click gives no tap.
    auto* still = w.add(new TeamCard(cardsTeam(QStringLiteral("hockey")), false), {});
    QSignalSpy stillTaps(still, &TeamCard::tapped);
    QTest::mouseClick(still, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(stillTaps.count(), 0);
}

TEST(TeamListSkeleton, OneShimmerDrivesEveryCardUntilContentReplacesIt) {
    // The stops lie 0.3 either side of t and are held within 0 to 1. For t = 0.1 the first would
    // be -0.2 and becomes 0; for t = 0.9 the last would be 1.2 and becomes 1.
    for (const auto& [t, stops] : {std::pair{0.1, std::array<double, 3>{0, 0.1, 0.4}}, std::pair{0.9, std::array<double, 3>{0.6, 0.9, 1}}}) {
        const auto got = TeamListSkeleton::stopsFor(t);
        // Compared with a tolerance, as sums such as 0.9 - 0.3 are not exact in doubles.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[size_t(i)], stops[size_t(i)], 1e-12) << t;
    }
    // The second shade is the stronger one on dark, 0.15 against 0.08, and the weaker one on
    // light, 0.04 against 0.08.
    EXPECT_EQ(TeamListSkeleton::shadesFor(KvTokens::dark()), std::make_pair(withOpacity(Qt::white, 0.08), withOpacity(Qt::white, 0.15)));
    EXPECT_EQ(TeamListSkeleton::shadesFor(KvTokens::light()), std::make_pair(withOpacity(Qt::black, 0.08), withOpacity(Qt::black, 0.04)));

    Window w(600, 700);
    // A QPointer turns null when its object is deleted, which the isNull() check further down
    // relies on.
    QPointer<TeamListSkeleton> skeleton = w.add(new TeamListSkeleton(4), {});
    w.finish();
    EXPECT_EQ(skeleton->itemCount(), 4);
    // One animation for four cards; one for each card would give 4 here.
    EXPECT_EQ(skeleton->findChildren<QVariantAnimation*>().size(), 1);
    EXPECT_EQ(skeleton->shimmer()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(skeleton->shimmer()->duration(), 1500);
    // In Qt a loop count of -1 repeats until the animation is stopped.
    EXPECT_EQ(skeleton->shimmer()->loopCount(), -1);
    for (auto* c : skeleton->cards()) EXPECT_EQ(c->height(), 120);
    // 750 of 1500 ms is half a loop, so the value must be 0.5.
    skeleton->shimmer()->setCurrentTime(750);
    EXPECT_NEAR(skeleton->shimmerValue(), 0.5, 1e-9);
    // The teams arrive: the list puts its cards where the skeleton was.
    const int index = w.column->indexOf(skeleton);
    // The index had to be read before this, because deleting the widget also takes it out of the
    // layout.
    delete skeleton;
    EXPECT_TRUE(skeleton.isNull());
    auto* card = new TeamCard(cardsTeam(QStringLiteral("soccer"), QStringLiteral("First"), 22));
    w.column->insertWidget(index, card);
    // A widget put into the layout of a visible window is shown through the event loop, so
    // isVisible() is only asked after this.
    QCoreApplication::processEvents();
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(w.get()->findChildren<TeamListSkeleton*>().isEmpty());
}

TEST(Cards, GalleryInBothThemesAndSizes) {
    // The same content at a wide and a narrower size, so the cut and wrapped texts are seen at
    // both.
    for (const QSize size : {QSize(1400, 900), QSize(1024, 768)}) {
        Window w(size.width(), size.height());
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(16);
        auto* left = new QVBoxLayout;
        left->setSpacing(12);
        // The widgets here are made without a parent; they come to belong to row once the layouts
        // are attached to it.
        left->addWidget(EmptyState::noData(QStringLiteral("IMA event")));
        left->addWidget(EmptyState::indoorGpsQuality(37.6));
        left->addWidget(EmptyState::gyroNotRecorded(true));
        // An action with a title, tone and compact form; the later notice with an action has none
        // of these, so the plain form is covered too.
        left->addWidget(new EmptyState(QStringLiteral("The session could not be loaded."),
                                       {.title = QStringLiteral("Could not load"), .action = KvButton::secondary(QStringLiteral("Retry")),
                                        .tone = EmptyStateTone::info, .compact = true}));
        left->addWidget(EmptyState::gyroNotRecorded(false));
        left->addWidget(new EmptyState(QStringLiteral("Nothing has been recorded yet."),
                                       {.action = KvButton::secondary(QStringLiteral("Retry"))}));
        left->addStretch(1);
        h->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->setSpacing(12);
        TeamModel a = cardsTeam(QStringLiteral("football"), QStringLiteral("Premier"), 24);
        a.age_group = QStringLiteral("U16");
        a.season = QStringLiteral("2026");
        a.location = QStringLiteral("Newlands, Cape Town");
        right->addWidget(new TeamCard(a));
        // One player and a name too long for a column, to show the singular word and the cut name
        // together.
        TeamModel b = cardsTeam(QStringLiteral("rugby"), std::nullopt, 1);
        b.name = QStringLiteral("First XV with a rather long name that has to be cut somewhere");
        right->addWidget(new TeamCard(b));
        // Has the id used for the generic team in the text test, this time with a name and no
        // player count.
        TeamModel g = cardsTeam(QStringLiteral("hockey"), QStringLiteral("Club"));
        g.id = QStringLiteral("00000000-0000-0000-0000-000000000218");
        g.name = QStringLiteral("Generic team");
        right->addWidget(new TeamCard(g));
        auto* skeleton = new TeamListSkeleton(2);
        // Two cards of 120 pixels take 240, so 300 leaves 60 for the space around them.
        skeleton->setFixedHeight(300);
        right->addWidget(skeleton);
        right->addStretch(1);
        h->addLayout(right, 1);
        w.add(row, {});
        w.finish();
        // The size is part of the name, such as cards_1400x900, so the second pass does not
        // overwrite the first.
        w.snapshotBothThemes(w.get(), QStringLiteral("cards_%1x%2").arg(size.width()).arg(size.height()));
    }
}
