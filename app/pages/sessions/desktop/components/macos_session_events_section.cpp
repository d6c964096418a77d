/*
 * Shows one session's events as a foldable list that follows the session's async state. The
 * constructor and the provider listener both lead to rebuild(), which re-reads the state, sorts
 * the events into events_ and replaces header and rows wholesale instead of patching them. A row
 * copies what it needs from its event when constructed and afterwards paints from those members,
 * so it holds no reference into events_. Folding just hides the list box. A tap on the header is
 * passed on as collapseToggled, and the fold changes once someone answers with setCollapsed().
 */
#include "app/pages/sessions/desktop/components/macos_session_events_section.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/components/session_section_header.h"
#include "app/pages/sessions/desktop/components/session_section_list_box.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr char32_t kEventsPerson = 0xe7fd, kEventsPlace = 0xe0c8, kEventsBubble = 0xe0cb;

// Tabular figures have one common width, so times of equal length get equally wide chips and the
// text columns of neighbouring rows line up; a time with one more digit moves its own row's column
// to the right.
TextStyle eventsTimeStyle() {
    return KvTheme::monoStyle({.fontSize = 12, .fontWeight = 800, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}
TextStyle eventsKindStyle() { return KvTheme::monoStyle({.fontSize = 12, .fontWeight = 700, .letterSpacing = 1.0}); }
TextStyle eventsSeverityStyle() { return KvTheme::monoStyle({.fontSize = 9, .fontWeight = 700, .letterSpacing = 1.0}); }
TextStyle eventsDetailStyle() { return KvTheme::sansStyle({.fontSize = 12, .fontWeight = 400}); }

// Rounds up and leaves a spare pixel: a measured 41.2 becomes 43. It measures at the widget's text
// scale because paintBody() draws at that scale; with a different one the boxes would not fit
// their text.
double eventsTextWidth(const KvWidgetCore* w, const TextStyle& style, const QString& text) {
    return std::ceil(KvText::measure(style, text, KvText::kUnbounded, {.textScale = w->textScale()}).width()) + 1;
}

// The tone as text on a tint of itself over the given background.
QColor eventsTintText(const KvTokens& t, const QColor& tone, const QColor& bg, double fill) {
    // The mix is the opaque counterpart of a box painted with withOpacity(tone, fill), so fill has
    // to equal that box's opacity: 0.10 for the time chip, 0.12 for the severity chip.
    return t.readable(tone, mixColor(bg, tone, fill));
}

// The speech bubble at a row's right end; its tooltip is the whole description.
class EventDescriptionMark : public KvWidget {
public:
    EventDescriptionMark(const QString& description, QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("eventDescription"));
        // The bubble paints no text, so the description is also its accessible name.
        setAccessibleName(description);
        setToolTip(description);
        // SessionEventRow repeats this 28 in resizeEvent() and rightReserve(); a new size has to
        // be changed there too.
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        KvPaint::box(p, QRectF(rect()), 4, t.raised, t.line);
        paintKvIcon(p, QRectF(rect()), KvIcon::material(kEventsBubble), 15, t.readable(t.inkMuted, t.raised, 3.0));
    }
};

// One event: time chip, kind icon, then its kind, severity, player and drill or period.
class SessionEventRow : public KvWidget {
public:
    // A missing name or context and an empty one both leave the member string empty, and emptiness
    // is what the painting and height code test. The strings are set here once, so the row's
    // height does not change later.
    explicit SessionEventRow(const SessionEventModel& event, QWidget* parent) : KvWidget(parent) {
        const MacOSSessionEventsSection::KindStyle kind = MacOSSessionEventsSection::kindStyle(event.event_type);
        time_ = event.formattedTime();
        label_ = kind.label.toUpper();
        color_ = kind.color;
        icon_ = kind.icon;
        if (event.severity) {
            severity_ = kv::label(*event.severity).toUpper();
            severityColor_ = MacOSSessionEventsSection::severityColor(*event.severity);
        }
        if (auto name = event.playerName(); name && !name->isEmpty()) player_ = *name;
        if (auto context = event.contextName(); context && !context->isEmpty()) context_ = *context;
        // Events with the same formatted time share this name, so it does not identify a row
        // uniquely.
        setObjectName(QStringLiteral("eventRow:") + time_);
        setAccessibleName(label_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        trackHover(150);
        if (event.description && !event.description->isEmpty()) description_ = new EventDescriptionMark(*event.description, this);
    }
    // Leaves the text column 160 px. With a 54 px chip the column starts at 120, which makes the
    // hint 294 wide, or 334 with a bubble.
    QSize sizeHint() const override { return QSize(int(columnX() + 160 + rightReserve()), rowHeight()); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        KvWidget::resizeEvent(e);
        if (description_) description_->move(width() - 14 - 28, (height() - 28) / 2);
    }
    void paintBody(QPainter& p, const KvTokens& t) override {
        // The hover tint is part of the background, so it is worked out first and the contrast
        // calls below take bg rather than t.surface.
        const QColor bg = mixColor(t.surface, t.accent, 0.05 * hoverValue());
        p.fillRect(rect(), bg);
        const double midY = height() / 2.0;
        const KvText::Options left{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()};

        // Time chip and kind icon.
        const QRectF chip(14, midY - 12, chipWidth(), 24);
        KvPaint::box(p, chip, 4, withOpacity(color_, 0.10), withOpacity(color_, 0.40));
        KvText::draw(p, chip, eventsTimeStyle().copyWith({.color = eventsTintText(t, color_, bg, 0.10)}), time_,
                     {.alignment = Qt::AlignCenter, .textScale = textScale()});
        // QRectF::right() is x plus width, so this square ends 14 px before columnX(). The offsets
        // here and the sum in columnX() have to change together.
        const QRectF square(chip.right() + 10, midY - 14, 28, 28);
        KvPaint::box(p, square, 4, withOpacity(color_, 0.10), withOpacity(color_, 0.30));
        paintKvIcon(p, square, KvIcon::material(icon_), 16, t.readable(color_, mixColor(bg, color_, 0.10), 3.0));

        // The column: kind and severity, then player and context.
        const double x = columnX();
        // In a row narrower than its fixed parts the difference is negative; the clamp keeps the
        // text rectangles from getting a negative width.
        const double w = std::max(0.0, width() - rightReserve() - x);
        double y = (height() - columnHeight()) / 2.0;
        const double labelW = std::min(w, eventsTextWidth(this, eventsKindStyle(), label_));
        KvText::draw(p, QRectF(x, y, labelW, 22), eventsKindStyle().copyWith({.color = t.readable(t.ink, bg)}), label_, left);
        if (!severity_.isEmpty()) {
            const QRectF sev(x + labelW + 8, y + 2, eventsTextWidth(this, eventsSeverityStyle(), severity_) + 12, 18);
            // The severity chip is left out whole rather than cut. In a column of 160, a label of
            // 110 and a chip of 50 need 110 + 8 + 50 = 168, so the chip is dropped.
            if (sev.right() <= x + w) {
                KvPaint::box(p, sev, 3, withOpacity(severityColor_, 0.12), withOpacity(severityColor_, 0.40));
                KvText::draw(p, sev, eventsSeverityStyle().copyWith({.color = eventsTintText(t, severityColor_, bg, 0.12)}), severity_,
                             {.alignment = Qt::AlignCenter, .textScale = textScale()});
            }
        }
        y += 22;
        // Advances the captured y by 2 + 18 = 20, the amount columnHeight() counts for a detail
        // line. Without a player the context therefore moves up into the first place.
        const auto detail = [&](char32_t icon, const QString& text) {
            y += 2;
            paintKvIcon(p, QRectF(x, y + 2, 14, 14), KvIcon::material(icon), 14, t.readable(t.inkMuted, bg, 3.0));
            KvText::draw(p, QRectF(x + 20, y, std::max(0.0, w - 20), 18), eventsDetailStyle().copyWith({.color = t.readable(t.inkMuted, bg)}),
                         text, left);
            y += 18;
        };
        if (!player_.isEmpty()) detail(kEventsPerson, player_);
        if (!context_.isEmpty()) detail(kEventsPlace, context_);
    }
    void hoverChanged() override { update(); }

private:
    double chipWidth() const { return eventsTextWidth(this, eventsTimeStyle(), time_) + 16; }
    double columnX() const { return 14 + chipWidth() + 10 + 28 + 14; }
    double rightReserve() const { return description_ ? 14 + 28 + 12 : 14; }
    // Has to match what paintBody() uses up, or the column is no longer centred. A label alone is
    // 22, giving a row of 28 + 24 = 52; with player and context it is 62, giving 86.
    double columnHeight() const { return 22 + (player_.isEmpty() ? 0 : 20) + (context_.isEmpty() ? 0 : 20); }
    int rowHeight() const { return int(std::max(28.0, columnHeight()) + 24); }

    QString time_, label_, severity_, player_, context_;
    QColor color_, severityColor_;
    char32_t icon_ = 0;
    EventDescriptionMark* description_ = nullptr;
};

} // namespace

// The `other` case leaves the switch, so it shares the final return with a value outside the enum.
// There is no default, which lets the compiler warn when a new enumerator is not handled.
MacOSSessionEventsSection::KindStyle MacOSSessionEventsSection::kindStyle(SessionEventType type) {
    switch (type) {
    case SessionEventType::injury: return {label(type), argb(0xFFF44336), 0xe548};
    case SessionEventType::substitution: return {label(type), argb(0xFF2196F3), 0xe8d4};
    case SessionEventType::waterBreak: return {label(type), argb(0xFF00BCD4), 0xe798};
    case SessionEventType::timeout: return {label(type), argb(0xFFFF9800), 0xe1a2};
    case SessionEventType::technicalIssue: return {label(type), argb(0xFF9C27B0), 0xe869};
    case SessionEventType::incident: return {label(type), argb(0xFFFF5252), MaterialIcons::warning};
    case SessionEventType::other: break;
    }
    return {label(SessionEventType::other), argb(0xFFBDBDBD), MaterialIcons::info};
}

// Minor takes the return after the switch, as does a value that is not listed.
QColor MacOSSessionEventsSection::severityColor(EventSeverity severity) {
    switch (severity) {
    case EventSeverity::moderate: return argb(0xFFFF9800);
    case EventSeverity::severe: return argb(0xFFF44336);
    case EventSeverity::minor: break;
    }
    return argb(0xFFFFC107);
}

std::vector<SessionEventModel> MacOSSessionEventsSection::sortedByTime(const std::vector<SessionEventModel>& events) {
    std::vector<SessionEventModel> sorted = events;
    std::stable_sort(sorted.begin(), sorted.end(), [](const SessionEventModel& a, const SessionEventModel& b) {
        return a.event_time_seconds < b.event_time_seconds;
    });
    return sorted;
}

// The container is kept by reference and has to outlive the section.
MacOSSessionEventsSection::MacOSSessionEventsSection(ProviderContainer& container, QString sessionId, bool isCollapsed, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), collapsed_(isCollapsed) {
    setObjectName(QStringLiteral("MacOSSessionEventsSection"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    // The callback captures this, and rebuild() uses column_, so the layout is created first. The
    // direct call below draws the state as it is now, while the listener covers later changes.
    contextWatch_ = container_.listen(sessionContextProvider(sessionId_), [this](const AsyncValue<SessionModel>&) { rebuild(); });
    rebuild();
}

// Ends the subscription before the members go, so that a late change cannot call rebuild() on a
// destroyed section.
MacOSSessionEventsSection::~MacOSSessionEventsSection() { contextWatch_.close(); }

QList<QWidget*> MacOSSessionEventsSection::rows() const { return list_ ? list_->rows() : QList<QWidget*>{}; }

// With nothing shown, header_ and list_ are null and just the flag is kept; the next rebuild()
// applies it. No signal is emitted, so a host can call this from its collapseToggled handler
// without a loop.
void MacOSSessionEventsSection::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) return;
    collapsed_ = collapsed;
    if (header_) header_->setFolded(collapsed, true);
    if (list_) list_->setVisible(!collapsed);
    updateGeometry();
}

void MacOSSessionEventsSection::rebuild() {
    const AsyncValue<SessionModel>& state = container_.read(sessionContextProvider(sessionId_));
    // Nothing while the session loads or reloads, after a failure, or without events.
    const SessionModel* session = state.isLoading() || state.hasError() ? nullptr : state.valueOrNull();
    events_ = session && session->session_events ? sortedByTime(*session->session_events) : std::vector<SessionEventModel>{};
    shown_ = !events_.empty();

    // takeAt() hands over the layout item, hence the delete. The widgets are hidden at once
    // because deleteLater() waits for the event loop, and it is deferred since a signal from the
    // old header may still be running.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old widgets are still waiting for deletion; clearing the pointers keeps setCollapsed()
    // and rows() away from them.
    header_ = nullptr;
    list_ = nullptr;
    if (!shown_) {
        // An explicit hide also holds when the parent is shown later, so an empty section takes no
        // room in the layout.
        hide();
        return;
    }
    header_ = infoSectionHeader(QStringLiteral("SESSION EVENTS"), int(events_.size()), this);
    header_->setObjectName(QStringLiteral("eventsHeader"));
    header_->setFolded(collapsed_, false);
    connect(header_, &KvButtonBase::tapped, this, &MacOSSessionEventsSection::collapseToggled);
    column_->addWidget(header_);
    list_ = new SessionSectionListBox(this);
    for (const SessionEventModel& e : events_) list_->addRow(new SessionEventRow(e, nullptr));
    list_->setVisible(!collapsed_);
    column_->addWidget(list_);
    // Undoes an earlier hide(). Without a parent, show() would open the section as a window of its
    // own.
    if (parentWidget()) show();
}

} // namespace kv
