// The events section: its kinds, severities and order, the rows it shows for a session read
// from the local backend, its header's toggle, the hover, the states in which it shows nothing
// and snapshots.
#include "app/pages/sessions/desktop/components/macos_session_events_section.h"
#include "app/pages/sessions/desktop/components/session_section_header.h"
#include "app/pages/sessions/desktop/components/session_section_list_box.h"

#include "app/components/components_test_window.h"
#include "app/models/session_model.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/service_test_support.h"
#include "platform/testing/readability.h"
#include "platform/testing/run_task.h"

#include <QApplication>
#include <QCoroTimer>
#include <QEnterEvent>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>
#include <stdexcept>

namespace kv {
namespace {

using namespace devserver::test;
using Events = MacOSSessionEventsSection;

// SetUp() ties playerA1 to this user, which is where the "Ann Annson" in the injury row comes
// from.
const std::string kEventsPlayerUser = "0c000000-0000-4000-8000-00000000000c";

// What a widget painted: its texts joined (figures come glyph by glyph), icons as "<U+xxxx>".
QString eventsPainted(QWidget* w) {
    QString out;
    for (const test::PaintedText& t : test::paintedTexts(w)) {
        // The range is Unicode's private use area, where the icon glyphs lie. Just the first
        // character is tested, so a glyph such as 0xe7fd comes out as "<U+e7fd>" and ordinary text
        // passes unchanged.
        const bool icon = !t.text.isEmpty() && t.text.at(0).unicode() >= 0xe000 && t.text.at(0).unicode() < 0xf900;
        out += icon ? QStringLiteral("<U+%1>").arg(t.text.at(0).unicode(), 4, 16, QLatin1Char('0')) : t.text;
    }
    return out;
}

// The page's tab surface under the section.
class EventsSurface : public KvWidget {
public:
    EventsSurface() {
        column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 24);
    }
    QVBoxLayout* column;

protected:
    // Fills with the token that the rows mix their hover tint from, so a row at rest blends into
    // this surface.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().surface);
    }
};

// Sets just the id and the time, which is all the ordering checks look at.
SessionEventModel eventsAt(int64_t seconds, QString id) {
    SessionEventModel e;
    e.id = std::move(id);
    e.event_time_seconds = seconds;
    return e;
}

// A context that stays loading until opened, then answers or fails.
struct EventsGate {
    bool open = false;
    bool fail = false;
};
// One static gate is shared by the test body and the coroutine. It outlives a test, so SetUp()
// resets it.
EventsGate& eventsGate() {
    static EventsGate gate;
    return gate;
}
QCoro::Task<SessionModel> eventsGatedContext(Ref) {
    while (!eventsGate().open) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    // Tested after the wait, so fail has no effect while the gate is closed. A reload runs this
    // function anew, and with the gate still open it reaches this point without waiting.
    if (eventsGate().fail) throw std::runtime_error("context offline");
    SessionModel s;
    s.id = QStringLiteral("gated");
    // Stored out of order.
    s.session_events = std::vector<SessionEventModel>{eventsAt(750, "late"), eventsAt(45, "early")};
    co_return s;
}

TEST(SessionEventsRules, KindsSeveritiesAndOrder) {
    // The expected values are written out rather than taken from the section, and the incident and
    // other icons are given as code points where the section uses named constants. A change on
    // either side then shows up here.
    const struct {
        SessionEventType type;
        const char* label;
        quint32 colour;
        char32_t icon;
    } kinds[] = {
        {SessionEventType::injury, "Injury", 0xFFF44336, 0xe548},
        {SessionEventType::substitution, "Substitution", 0xFF2196F3, 0xe8d4},
        {SessionEventType::waterBreak, "Water Break", 0xFF00BCD4, 0xe798},
        {SessionEventType::timeout, "Timeout", 0xFFFF9800, 0xe1a2},
        {SessionEventType::technicalIssue, "Technical Issue", 0xFF9C27B0, 0xe869},
        {SessionEventType::incident, "Incident", 0xFFFF5252, 0xe002},
        {SessionEventType::other, "Other", 0xFFBDBDBD, 0xe88e},
    };
    for (const auto& k : kinds) {
        const Events::KindStyle s = Events::kindStyle(k.type);
        EXPECT_EQ(s.label.toStdString(), k.label);
        // The label is added to the message because the loop would otherwise not tell which kind
        // failed.
        EXPECT_EQ(s.color, argb(k.colour)) << k.label;
        EXPECT_EQ(s.icon, k.icon) << k.label;
    }
    EXPECT_EQ(Events::severityColor(EventSeverity::minor), argb(0xFFFFC107));
    EXPECT_EQ(Events::severityColor(EventSeverity::moderate), argb(0xFFFF9800));
    EXPECT_EQ(Events::severityColor(EventSeverity::severe), argb(0xFFF44336));

    // Earliest first; events of the same second keep their order.
    const auto sorted = Events::sortedByTime({eventsAt(750, "a"), eventsAt(45, "b"), eventsAt(750, "c"), eventsAt(0, "d")});
    // Comparing the joined ids shows the whole order in a failure. The two events at 750 were
    // passed as a, then c, and have to come out that way after d at 0 and b at 45.
    QStringList ids;
    for (const auto& e : sorted) ids << e.id;
    EXPECT_EQ(ids.join(","), "d,b,a,c");
}

class SessionEventsSectionTest : public test::ServiceBackendTest {
protected:
    // The base fixture comes first because the inserts need its backend, and the user is inserted
    // before the player row that refers to it.
    void SetUp() override {
        ServiceBackendTest::SetUp();
        eventsGate() = {};
        c = std::make_unique<ProviderContainer>();
        insertUser(kEventsPlayerUser, "Ann");
        insertRow("players", {{"id", playerA1}, {"user_id", kEventsPlayerUser}, {"coach_id", coachA}});
        insertRow("sessions", {{"id", sessionA}, {"name", "Derby"}, {"user_id", coachA}, {"activity", "match"}});
    }
    // The window owns the section, so the raw pointer is merely cleared. The window goes before
    // the container because the section holds a reference to the container and closes its
    // subscription on destruction; the backend goes last.
    void TearDown() override {
        section = nullptr;
        window.reset();
        c.reset();
        ServiceBackendTest::TearDown();
    }
    // Takes the type as a string so that a test can store a kind the app does not know, such as
    // "goal". Fields in extra are added to the three basic ones and replace them where the keys
    // match.
    void event(const std::string& type, int seconds, const Json& extra = Json::object()) {
        Json e = {{"session_id", sessionA}, {"event_type", type}, {"event_time_seconds", seconds}};
        e.update(extra);
        insertRow("session_events", e);
    }
    // A second call in the same test replaces the window and destroys the former section with it,
    // so header or row pointers fetched earlier must not be used afterwards.
    Events* show(const std::string& id, bool collapsed = false) {
        window = std::make_unique<test::Window>(1400, 900);
        window->column->setContentsMargins(0, 0, 0, 0);
        auto* surface = new EventsSurface;
        section = new Events(*c, QString::fromStdString(id), collapsed);
        // Plays the host: the section only reports the tap, and without this handler a click would
        // leave the fold as it is. The counter tells a reported tap apart from a direct
        // setCollapsed().
        QObject::connect(section, &Events::collapseToggled, [this] {
            ++toggles;
            section->setCollapsed(!section->isCollapsed());
        });
        // The section is built without a parent and gets one through the layout. The stretch below
        // takes the spare height, which keeps the section at the top.
        surface->column->addWidget(section);
        surface->column->addStretch(1);
        window->column->addWidget(surface, 1);
        surface->show();
        // Keyboard focus needs an active window; the Tab step of the folding test depends on it.
        QApplication::setActiveWindow(window->widget.get());
        test::settle(3);
        return section;
    }
    // The session is loaded asynchronously, so tests wait for rebuild() to set the flag rather
    // than reading it straight after show().
    bool waitShown() { return test::waitUntil([&] { return section->isShown(); }, 15000); }
    QStringList rowTexts() {
        QStringList out;
        for (QWidget* row : section->rows()) out << eventsPainted(row);
        return out;
    }

    std::unique_ptr<ProviderContainer> c;
    std::unique_ptr<test::Window> window;
    Events* section = nullptr;
    int toggles = 0;
};

TEST_F(SessionEventsSectionTest, ListsTheSessionsEventsByTime) {
    // The drill and the period are inserted first because the events below refer to their ids.
    const std::string drill = insertRow("session_drills", {{"id", "5d000000-0000-4000-8000-00000000000d"}, {"session_id", sessionA},
                                                           {"name", "Rondo"}, {"planned_duration_minutes", 10}, {"order_index", 0}});
    const std::string half = insertRow("session_match_periods", {{"id", "5e000000-0000-4000-8000-00000000000e"}, {"session_id", sessionA},
                                                                 {"period_name", "Second half"}, {"period_number", 2},
                                                                 {"planned_duration_minutes", 45}});
    // The events are stored as 3725, 45, 750 and 1800 seconds, so the expected order cannot come
    // from insertion order. 3725 seconds are 62 minutes and 5 seconds, hence "62:05".
    event("injury", 3725, {{"severity", "severe"}, {"player_id", playerA1}, {"drill_id", drill},
                           {"description", "Twisted ankle in a tackle near the touchline; iced and taken off"}});
    event("water_break", 45);
    // The capital in "Moderate" matters: an unrecognised severity turns into MINOR, so the
    // expected MODERATE shows that this spelling is understood.
    event("substitution", 750, {{"severity", "Moderate"}, {"period_id", half}, {"description", ""}});
    event("goal", 1800, {{"severity", "critical"}});
    show(sessionA);
    ASSERT_TRUE(waitShown());
    test::settle(3);
    EXPECT_TRUE(section->isVisibleTo(window->widget.get()));
    EXPECT_EQ(eventsPainted(section->header()).toStdString(), "<U+e5cf>SESSION EVENTS·4");
    const QStringList rows = rowTexts();
    ASSERT_EQ(rows.size(), 4);
    // Only the time chip, the icon and the label when there is nothing else.
    EXPECT_EQ(rows[0].toStdString(), "00:45<U+e798>WATER BREAK");
    EXPECT_EQ(rows[1].toStdString(), "12:30<U+e8d4>SUBSTITUTIONMODERATE<U+e0c8>Period: Second half");
    // An unknown kind is OTHER, an unknown severity MINOR.
    EXPECT_EQ(rows[2].toStdString(), "30:00<U+e88e>OTHERMINOR");
    // Minutes go past 59; the description is behind the bubble at the right.
    EXPECT_EQ(rows[3].toStdString(), "62:05<U+e548>INJURYSEVERE<U+e7fd>Ann Annson<U+e0c8>Drill: Rondo<U+e0cb>");
    QList<QWidget*> marks;
    for (QWidget* row : section->rows())
        if (auto* m = row->findChild<QWidget*>("eventDescription")) marks << m;
    ASSERT_EQ(marks.size(), 1); // an empty description shows no bubble
    EXPECT_EQ(marks[0]->toolTip(), "Twisted ankle in a tackle near the touchline; iced and taken off");
    window->snapshotBothSizes("session_events");

    // The pointer over a row tints it; a click does nothing.
    QWidget* row = section->rows()[1];
    // The event is sent straight to the row, so the check does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(static_cast<KvWidget*>(row)->hovered());
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(toggles, 0);
    EXPECT_EQ(section->rows().size(), 4);
    // Jumps the hover animation to its end, so the snapshot shows the full tint and not some frame
    // on the way.
    for (auto* a : row->findChildren<QVariantAnimation*>()) a->setCurrentTime(a->duration());
    // Returns to the size used in show() after the snapshots at both sizes.
    window->widget->resize(1400, 900);
    test::settle(2);
    window->snapshotBothThemes(window->widget.get(), "session_events_hover");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(static_cast<KvWidget*>(row)->hovered());
}

TEST_F(SessionEventsSectionTest, TheHeaderFoldsTheListAndKeepsItsCount) {
    event("timeout", 600);
    event("incident", 60, {{"severity", "minor"}});
    show(sessionA);
    ASSERT_TRUE(waitShown());
    test::settle(3);
    SessionSectionHeader* header = section->header();
    // Clicks 10 px from the right edge, away from title and chevron, to show that the header
    // reacts over its width.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 10, header->height() / 2));
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(section->isCollapsed());
    // isVisibleTo() asks about the list relative to the section, so the answer does not depend on
    // the window being on screen.
    EXPECT_FALSE(section->list()->isVisibleTo(section));
    test::settle(3);
    // Painting the whole section, not just the header, also shows that no row text is left while
    // the count stays at 2.
    EXPECT_EQ(eventsPainted(section).toStdString(), "<U+e5cf>SESSION EVENTS·2");
    window->snapshotBothThemes(window->widget.get(), "session_events_collapsed");
    // Tab reaches the header; Enter and Space fold it back and forth.
    window->widget->setFocus();
    // Focus was put on the window first, so that Tab starts from a known place.
    QTest::keyClick(window->widget.get(), Qt::Key_Tab);
    ASSERT_TRUE(header->hasFocus());
    QTest::keyClick(header, Qt::Key_Return);
    EXPECT_FALSE(section->isCollapsed());
    EXPECT_TRUE(section->list()->isVisibleTo(section));
    QTest::keyClick(header, Qt::Key_Space);
    EXPECT_TRUE(section->isCollapsed());

    // Opened collapsed: the header only, chevron turned.
    show(sessionA, true);
    ASSERT_TRUE(waitShown());
    EXPECT_TRUE(section->header()->isFolded());
    // Read without settling: rebuild() folds a new header directly, so the final angle is there as
    // soon as the section is shown.
    EXPECT_DOUBLE_EQ(section->header()->chevronAngle(), -90.0);
    EXPECT_FALSE(section->list()->isVisibleTo(section));
}

TEST_F(SessionEventsSectionTest, ShowsNothingWithoutEventsAndWhileReloading) {
    // No events: no section, not even the header.
    show(sessionA);
    // Waits for the loaded value, not for the section. While loading the section is hidden as
    // well, so an earlier check would pass without proving anything about an empty session.
    ASSERT_TRUE(test::waitUntil([&] { return c->read(sessionContextProvider(QString::fromStdString(sessionA))).hasValue(); }, 15000));
    test::settle(3);
    EXPECT_FALSE(section->isShown());
    EXPECT_EQ(section->header(), nullptr);
    EXPECT_FALSE(section->isVisibleTo(window->widget.get()));

    // A new event shows after the holder reloads; while it reloads the section shows nothing.
    event("technical_issue", 95);
    // The event went straight into the backend, and the provider keeps its old value until it is
    // invalidated.
    c->invalidate(sessionContextProvider(QString::fromStdString(sessionA)));
    test::settle(1, 0);
    EXPECT_FALSE(section->isShown());
    ASSERT_TRUE(waitShown());
    test::settle(3);
    EXPECT_TRUE(section->isVisibleTo(window->widget.get()));
    EXPECT_EQ(rowTexts(), QStringList{"01:35<U+e869>TECHNICAL ISSUE"});
    c->invalidate(sessionContextProvider(QString::fromStdString(sessionA)));
    // There is no settling in between, so this also checks that the listener reacts during
    // invalidate(). The section has to vanish although it had an event to show a moment ago.
    EXPECT_FALSE(section->isShown());
    EXPECT_FALSE(section->isVisibleTo(window->widget.get()));
    ASSERT_TRUE(waitShown());
    EXPECT_EQ(section->events().size(), 1u);
}

TEST_F(SessionEventsSectionTest, NothingWhileLoadingOrAfterAFailureAndEventsSortedByTime) {
    const QString gated = QStringLiteral("gated");
    // The override has to be in place before show(), since the section reads and watches the
    // provider in its constructor.
    c->overrideWith(sessionContextProvider(gated), FutureProvider<SessionModel>([](Ref r) { return eventsGatedContext(std::move(r)); }));
    show("gated");
    // Gives the load time to finish if it could; with the gate closed it stays pending, so the
    // section must remain empty.
    test::settle(5);
    EXPECT_FALSE(section->isShown());
    EXPECT_EQ(section->header(), nullptr);
    // Stored out of order, listed by time.
    eventsGate().open = true;
    ASSERT_TRUE(waitShown());
    QStringList ids;
    for (const auto& e : section->events()) ids << e.id;
    EXPECT_EQ(ids.join(","), "early,late");
    test::settle(3);
    const QStringList rows = rowTexts();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("00:45"));
    EXPECT_TRUE(rows[1].startsWith("12:30"));
    // A failed reload hides the section.
    eventsGate() = {.open = true, .fail = true};
    c->invalidate(sessionContextProvider(gated));
    // Waits for the error itself. The section is already hidden during the reload, so its flag
    // could not tell a failure from a reload still under way.
    ASSERT_TRUE(test::waitUntil([&] { return c->read(sessionContextProvider(gated)).hasError(); }, 15000));
    test::settle(2);
    EXPECT_FALSE(section->isShown());
    EXPECT_FALSE(section->isVisibleTo(window->widget.get()));
}

} // namespace
} // namespace kv
