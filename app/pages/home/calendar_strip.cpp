/*
 * Shows one week as seven tappable day cells and keeps them in step with the dashboard's state.
 * The week, its sessions and the picked day come from three providers, and a change in one of them
 * runs refresh(), which rebuilds the label, the cell data and the cell painters together. Taps do
 * not alter the strip directly: they go to the dashboard controller, and the strip redraws when a
 * watched provider notifies. cells_ and dayTargets_ run in parallel, so index i is the same day in
 * both.
 */
#include "app/pages/home/calendar_strip.h"

#include "app/components/kv_label.h"
#include "app/controllers/dashboard_controller.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/pages/home/home_card.h"
#include "app/pages/home/session_row_format.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/clock.h"
#include "platform/base/date_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {
// Both sides are turned into local time before the dates are compared, because a session belongs
// to the day the user sees. At two hours ahead of UTC, 23:30 UTC on the 2nd counts as the 3rd.
bool sameDay(const DateTime& a, const DateTime& b) {
    const DateTime x = a.toLocal(), y = b.toLocal();
    return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}

// The tip doubles as the accessible name, since the bare glyph says nothing to a screen reader.
// The fixed width leaves the rest of the line to the week label between the two buttons.
KvTileButton* weekButton(const QString& glyph, const QString& tip, QWidget* parent) {
    auto* b = homeTapTarget(
        [glyph](QPainter& p, const QRectF& r, const KvTokens& t, double hover) {
            if (hover > 0) KvPaint::box(p, r, 6, withOpacity(t.accent, 0.08 * hover));
            TextStyle s = KvTheme::sansStyle({.fontSize = 22, .fontWeight = 600});
            s.color = t.readable(t.inkMuted, t.surface);
            KvText::draw(p, r.adjusted(0, -2, 0, -2), s, glyph, {.alignment = Qt::AlignCenter});
        },
        QSize(36, 32), parent);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFixedWidth(36);
    return b;
}
} // namespace

QString formatWeekLabel(const DateTime& start, const DateTime& end) {
    // Comparing the month names is enough for a week, as its two ends lie in the same month or in
    // neighbouring ones. The year is left out, so a week over New Year reads "DEC 29 — JAN 4".
    const QString a = formatDatePattern(start.toLocal(), u"MMM"), b = formatDatePattern(end.toLocal(), u"MMM");
    const QString label = a == b ? QStringLiteral("%1 %2 — %3").arg(a).arg(start.toLocal().day()).arg(end.toLocal().day())
                                 : QStringLiteral("%1 %2 — %3 %4").arg(a).arg(start.toLocal().day()).arg(b).arg(end.toLocal().day());
    return label.toUpper();
}

// Only exactly one takes the singular, so an empty day reads "0 sessions".
QString dayCellLabel(const DateTime& day, int sessions) {
    return weekdayName(day, false) + QLatin1Char(' ') + formatDate(day, DateForm::shortWithoutYear) + QStringLiteral(", ") + QString::number(sessions) +
           (sessions == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"));
}

KvColor CalendarStrip::_colorFor(const CalendarSession& s) {
    // Completed is tested before in progress and wins if both hold. Blue is what remains for a
    // session that is neither.
    if (s.isCompleted()) return KvColor::green;
    if (s.isInProgress()) return KvColor::amber;
    return KvColor::blue;
}

CalendarStrip::CalendarStrip(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("CalendarStrip"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new HomeCard(this, QMargins(12, 12, 12, 14));
    outer->addWidget(card);
    auto* nav = new QHBoxLayout();
    previous_ = weekButton(QStringLiteral("‹"), QStringLiteral("Previous week"), card);
    next_ = weekButton(QStringLiteral("›"), QStringLiteral("Next week"), card);
    label_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 800, .letterSpacing = 1.2}), KvColor::ink, card);
    label_->setAlignment(Qt::AlignCenter);
    nav->addWidget(previous_);
    nav->addWidget(label_, 1);
    nav->addWidget(next_);
    card->column()->addLayout(nav);
    ProviderContainer* c = &container_;
    // The handler captures the container and not the strip, as it needs nothing else. No label or
    // cell is touched here; that is left to refresh().
    connect(previous_, &KvButtonBase::tapped, this, [c] { spawn(c->notifier(dashboardControllerProvider).previousWeek(), "CalendarStrip.previousWeek"); });
    connect(next_, &KvButtonBase::tapped, this, [c] { spawn(c->notifier(dashboardControllerProvider).nextWeek(), "CalendarStrip.nextWeek"); });

    auto* days = new QHBoxLayout();
    days->setSpacing(6);
    // Sized before the first refresh(), which writes into the cells by index. The loop below adds
    // the seven matching tap targets.
    cells_.resize(7);
    for (int i = 0; i < 7; ++i) {
        auto* cell = homeTapTarget({}, QSize(60, 78), card);
        cell->setObjectName(QStringLiteral("dayCell%1").arg(i));
        connect(cell, &KvButtonBase::tapped, this, [this, i] { tapDay(i); });
        dayTargets_.push_back(cell);
        days->addWidget(cell, 1);
    }
    card->column()->addLayout(days);

    // One handler for all three subscriptions; the delivered value is ignored and refresh() reads
    // all three providers again.
    auto again = [this](const auto&) { refresh(); };
    watches_.push_back(container_.listen(dashboardSelectedWeekProvider, again));
    watches_.push_back(container_.listen(dashboardCalendarSessionsProvider, again));
    watches_.push_back(container_.listen(dashboardSelectedDayProvider, again));
    refresh();
}

CalendarStrip::~CalendarStrip() {
    for (auto& w : watches_) w.close();
}

QString CalendarStrip::weekLabel() const { return label_->text(); }

void CalendarStrip::tapDay(int i) {
    const Cell& cell = cells_[size_t(i)];
    // Tapping the selected day sends an empty value, which clears the pick. The date is passed as
    // a copy, so it stays valid even if the call leads to a refresh() that replaces the cell while
    // it runs.
    container_.notifier(dashboardControllerProvider).selectDay(cell.selected ? std::nullopt : std::optional<DateTime>(cell.date));
}

void CalendarStrip::refresh() {
    const DateTime week = container_.read(dashboardSelectedWeekProvider);
    const auto& state = container_.read(dashboardCalendarSessionsProvider);
    // Gives the reference below something lasting to bind to when there is no list to show. During
    // loading or after an error the week is therefore still drawn with its dates, only without
    // dots.
    static const std::vector<CalendarSession> none;
    const std::vector<CalendarSession>& sessions = state.isLoading() || state.hasError() || !state.valueOrNull() ? none : *state.valueOrNull();
    const std::optional<DateTime> picked = container_.read(dashboardSelectedDayProvider);
    // Read once before the loop, so that all seven cells are compared with the same moment.
    const DateTime now = Clock::instance().now();
    // Each day from the week's local date, so a daylight-saving change keeps every date.
    label_->setText(formatWeekLabel(week, _localDayPlus(week, 6)));
    for (int i = 0; i < 7; ++i) {
        Cell cell;
        cell.date = _localDayPlus(week, i);
        for (const CalendarSession& s : sessions)
            if (sameDay(s.date, cell.date)) cell.sessions.push_back(s);
        cell.selected = picked && sameDay(*picked, cell.date);
        cell.today = sameDay(now, cell.date);
        KvTileButton* target = dayTargets_[size_t(i)];
        target->setAccessibleName(dayCellLabel(cell.date, int(cell.sessions.size())));
        // Only the dots stop at three: a day with five sessions shows three dots, while its
        // accessible name says "5 sessions". On a selected day the dots take the accent colour in
        // place of the status colours.
        for (size_t k = 0; k < cell.sessions.size() && k < 3; ++k) cell.dots.push_back(cell.selected ? KvColor::accent : _colorFor(cell.sessions[k]));
        // The painter outlives this loop and the cell is moved away at its end, so the values it
        // draws are copied into locals first.
        const std::vector<KvColor> dots = cell.dots;
        const QString weekday = weekdayName(cell.date, true);
        const int dayNumber = cell.date.toLocal().day();
        const bool selected = cell.selected, today = cell.today;
        setHomePainter(target, [target, weekday, dayNumber, selected, today, dots](QPainter& p, const QRectF& r, const KvTokens& t, double hover) {
            const double scale = target->textScale();
            if (hover > 0) KvPaint::box(p, r, 8, withOpacity(t.accent, 0.06 * hover));
            TextStyle wd = KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.8});
            wd.color = t.readable(selected ? t.accent : t.inkSubtle, t.surface);
            KvText::draw(p, QRectF(r.left(), r.top() + 4, r.width(), 16), wd, weekday, {.alignment = Qt::AlignCenter, .textScale = scale});
            const QRectF box(r.center().x() - 17, r.top() + 24, 34, 34);
            TextStyle num = KvTheme::sansStyle({.fontSize = 16, .fontWeight = selected || today ? 800 : 500,
                                                .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
            // Selected takes precedence over today: a selected today is filled and loses its
            // outline. The bold number is shared by both.
            if (selected) {
                KvPaint::box(p, box, 4, t.accent);
                num.color = t.onAccent();
            } else {
                if (today) KvPaint::box(p, box.adjusted(0.5, 0.5, -0.5, -0.5), 8, Qt::transparent, t.accent, 1.5);
                num.color = t.ink;
            }
            KvText::draw(p, box, num, QString::number(dayNumber), {.alignment = Qt::AlignCenter, .textScale = scale});
            const double d = 6, gap = 4;
            // Centres the row of dots: three take 3 * 6 + 2 * 4 = 26, so the first starts 13 left
            // of the middle. The size is unsigned, and without the check for an empty list, 0 - 1
            // would wrap round to a huge number.
            double x = r.center().x() - (double(dots.size()) * d + double(dots.size() > 0 ? dots.size() - 1 : 0) * gap) / 2;
            p.setPen(Qt::NoPen);
            for (KvColor c : dots) {
                p.setBrush(t.color(c));
                p.drawEllipse(QRectF(x, r.top() + 64, d, d));
                x += d + gap;
            }
        });
        cells_[size_t(i)] = std::move(cell);
    }
}

} // namespace kv
