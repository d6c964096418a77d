#include "app/pages/sessions/desktop/components/macos_sessions_list.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/session_figures.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/clock.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <cmath>

namespace kv {

namespace {

constexpr int kListMonthHeader = 40;
constexpr int kListColumnHeader = 32;
constexpr int kListRow = 64;
constexpr int kListGroupGap = 24;
constexpr int kListEndGap = 32;
constexpr int kListInset = 24;
constexpr int kListColumnGap = 14;

const char* const kListMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char* const kListWeekdays[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

std::optional<DateTime> listKeyDate(const SessionModel& s) {
    if (s.start_time) return s.start_time->toLocal();
    if (s.date) return s.date->toLocal();
    return std::nullopt;
}

QString listType(const SessionModel& s) { return s.activity.value_or(QString()).toLower(); }

// Column boxes of one line from left to right: date, type, name, synced, players, load,
// intensity, arrow.
std::array<QRectF, 8> listColumns(double width, double top, double height) {
    const double fixed[] = {56, 90, 0, 90, 80, 70, 100, 24};
    double used = 2 * kListInset + 7 * kListColumnGap;
    for (double f : fixed) used += f;
    const double name = std::max(80.0, width - used);
    std::array<QRectF, 8> out;
    double x = kListInset;
    for (int i = 0; i < 8; ++i) {
        const double w = i == 2 ? name : fixed[i];
        out[size_t(i)] = QRectF(x, top, w, height);
        x += w + kListColumnGap;
    }
    return out;
}

TextStyle listMono(double size, int weight = 600, double spacing = 1.0) {
    return KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = spacing});
}

TextStyle listFigures(double size, int weight = 700) {
    return KvTheme::sansStyle({.fontSize = size, .fontWeight = weight, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

void listDraw(QPainter& p, const QRectF& r, TextStyle style, const QColor& color, const QString& text,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, double scale = 1.0) {
    style.color = color;
    KvText::draw(p, r, style, text, {.alignment = align, .ellipsis = true, .textScale = scale});
}

// A chip or pill: the colour at 12 % fill and 55 % border, the label in the colour; with a dot
// before the label for the intensity pill.
void listChip(QPainter& p, const QRectF& cell, const KvTokens& t, const QString& label, const QColor& color, const QColor& behind,
              bool dot, double scale) {
    const TextStyle style = listMono(10, 700, 0.8);
    const double textW = KvText::measure(style, label, KvText::kUnbounded, {.textScale = scale}).width();
    const double w = std::min(cell.width(), textW + 16 + (dot ? 12 : 0));
    const QRectF chip(cell.left(), cell.center().y() - 11, w, 22);
    KvPaint::box(p, chip, 4, withOpacity(color, 0.12), withOpacity(color, 0.55));
    const QColor fill = mixColor(behind, color, 0.12);
    const QColor ink = t.readable(color, fill);
    QRectF text = chip.adjusted(8, 0, -8, 0);
    if (dot) {
        p.fillRect(QRectF(text.left(), chip.center().y() - 3, 6, 6), color);
        text.adjust(12, 0, 0, 0);
    }
    listDraw(p, text, style, ink, label, dot ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter, scale);
}

} // namespace

QString SessionMonthGroup::monoLabel() const {
    return QString::fromLatin1(kListMonths[std::clamp(month.month(), 1, 12) - 1]) + QLatin1Char(' ') + QString::number(month.year());
}

std::vector<SessionMonthGroup> groupSessionsByMonth(const std::vector<SessionModel>& sessions, const DateTime& now) {
    std::vector<SessionMonthGroup> groups;
    for (const SessionModel& s : sessions) {
        const DateTime key = listKeyDate(s).value_or(now.toLocal());
        const DateTime month = DateTime::local(key.year(), key.month(), 1);
        if (groups.empty() || !(groups.back().month == month)) groups.push_back({month, {}});
        groups.back().sessions.push_back(s);
    }
    return groups;
}

QString formatSessionLoad(std::optional<double> load) {
    if (!load || !(*load > 0)) return {};
    const double l = *load;
    if (l < 1000) return QString::number(std::llround(l));
    const double k = l / 1000;
    return (k < 10 ? QString::number(k, 'f', 1) : QString::number(std::llround(k))) + QLatin1Char('K');
}

KvColor sessionTypeColor(const QString& type) {
    if (type == QLatin1String("match")) return KvColor::red;
    if (type == QLatin1String("training")) return KvColor::amber;
    if (type == QLatin1String("recovery")) return KvColor::green;
    if (type == QLatin1String("trial")) return KvColor::blue;
    return KvColor::lineStrong;
}

std::pair<QString, KvColor> sessionTypeChip(const QString& type) {
    const KvColor c = sessionTypeColor(type);
    if (c != KvColor::lineStrong) return {type.toUpper(), c};
    return {type.isEmpty() ? QStringLiteral("—") : type.toUpper(), KvColor::inkMuted};
}

std::pair<QString, KvColor> sessionIntensityPill(const std::optional<QString>& intensity) {
    const QString v = intensity.value_or(QString()).trimmed().toUpper();
    if (v == QLatin1String("RED") || v == QLatin1String("HIGH")) return {QStringLiteral("RED"), KvColor::red};
    if (v == QLatin1String("AMBER") || v == QLatin1String("MEDIUM")) return {QStringLiteral("AMBER"), KvColor::amber};
    if (v == QLatin1String("GREEN") || v == QLatin1String("LOW")) return {QStringLiteral("GREEN"), KvColor::green};
    return {QStringLiteral("—"), KvColor::inkSubtle};
}

QString sessionRowSubtitle(const SessionModel& s) {
    QStringList parts;
    if (s.session_teams && !s.session_teams->empty() && s.session_teams->front().team)
        parts << s.session_teams->front().team->name.value_or(QString()).toUpper();
    if (!s.session_status.isEmpty()) parts << s.session_status.toUpper();
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral("  ·  "));
}

// ---- canvas ---------------------------------------------------------------------------------

class SessionsListCanvas : public KvWidget {
public:
    struct Entry {
        enum Kind { month, columns, session } kind;
        int top;
        int group;
        int row; // index over all rows (session lines only)
    };

    SessionsListCanvas(std::vector<SessionModel> sessions, MacOSSessionsList::TapAction onTap,
                       MacOSSessionsList::ContextMenuAction onMenu, QWidget* parent)
        : KvWidget(parent), groups_(groupSessionsByMonth(sessions, Clock::instance().now())), onTap_(std::move(onTap)),
          onMenu_(std::move(onMenu)) {
        setObjectName(QStringLiteral("sessionsTable"));
        setAccessibleName(QStringLiteral("Sessions"));
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        int y = 0;
        int rowIndex = 0;
        for (int g = 0; g < int(groups_.size()); ++g) {
            entries_.push_back({Entry::month, y, g, -1});
            y += kListMonthHeader;
            entries_.push_back({Entry::columns, y, g, -1});
            y += kListColumnHeader;
            for (const SessionModel& s : groups_[size_t(g)].sessions) {
                rows_.push_back(&s);
                rowEntry_.push_back(int(entries_.size()));
                entries_.push_back({Entry::session, y, g, rowIndex++});
                y += kListRow;
            }
            y += kListGroupGap;
        }
        height_ = y + kListEndGap;
        setMinimumHeight(height_);
    }

    const std::vector<SessionMonthGroup>& groups() const { return groups_; }
    int rowCount() const { return int(rows_.size()); }
    QRect rowRect(int row) const {
        if (row < 0 || row >= rowCount()) return {};
        return QRect(0, entries_[size_t(rowEntry_[size_t(row)])].top, width(), kListRow);
    }
    int current() const { return current_; }
    int hoveredRow() const { return hovered_; }
    QSize sizeHint() const override { return QSize(700, height_); }
    QSize minimumSizeHint() const override { return QSize(656, height_); }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        const QRect clip = e->rect();
        p.fillRect(clip, t.background);
        for (const Entry& en : entries_) {
            const int h = en.kind == Entry::month ? kListMonthHeader : en.kind == Entry::columns ? kListColumnHeader : kListRow;
            if (en.top + h < clip.top() || en.top > clip.bottom()) continue;
            const QRectF r(0, en.top, width(), h);
            if (en.kind == Entry::month) paintMonth(p, t, r, groups_[size_t(en.group)]);
            else if (en.kind == Entry::columns) paintColumns(p, t, r);
            else paintRow(p, t, r, *rows_[size_t(en.row)], en.row);
        }
    }

    void mouseMoveEvent(QMouseEvent* e) override { setHovered(rowAt(e->position().toPoint())); }
    void leaveEvent(QEvent* e) override {
        setHovered(-1);
        KvWidget::leaveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int row = rowAt(e->position().toPoint());
        if (row < 0) return;
        if (e->button() == Qt::LeftButton && onTap_) onTap_(*rows_[size_t(row)]);
        else if (e->button() == Qt::RightButton && onMenu_) onMenu_(*rows_[size_t(row)], e->globalPosition().toPoint());
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (rows_.empty()) return KvWidget::keyPressEvent(e);
        switch (e->key()) {
        case Qt::Key_Down: return moveTo(current_ < 0 ? 0 : std::min(current_ + 1, rowCount() - 1));
        case Qt::Key_Up: return moveTo(current_ < 0 ? 0 : std::max(current_ - 1, 0));
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current_ >= 0 && onTap_) onTap_(*rows_[size_t(current_)]);
            return;
        case Qt::Key_Menu:
            if (current_ >= 0 && onMenu_) onMenu_(*rows_[size_t(current_)], mapToGlobal(rowRect(current_).center()));
            return;
        case Qt::Key_F10:
            if ((e->modifiers() & Qt::ShiftModifier) && current_ >= 0 && onMenu_) {
                onMenu_(*rows_[size_t(current_)], mapToGlobal(rowRect(current_).center()));
                return;
            }
            break;
        default: break;
        }
        KvWidget::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        if (current_ < 0 && !rows_.empty() && (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason))
            current_ = 0;
        update();
        KvWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        update();
        KvWidget::focusOutEvent(e);
    }

private:
    int rowAt(QPoint pos) const {
        for (int i = 0; i < rowCount(); ++i)
            if (rowRect(i).contains(pos)) return i;
        return -1;
    }
    void setHovered(int row) {
        if (row == hovered_) return;
        hovered_ = row;
        setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    void moveTo(int row) {
        current_ = row;
        update();
        // Keeps the row in view of the scroll area around the canvas.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                const QRect r = rowRect(row);
                area->ensureVisible(r.center().x(), r.center().y(), 0, kListRow);
                break;
            }
    }

    void paintMonth(QPainter& p, const KvTokens& t, const QRectF& r, const SessionMonthGroup& g) {
        p.fillRect(r, t.background);
        KvPaint::hline(p, r.left(), r.right(), r.bottom(), t.line);
        const double scale = textScale();
        const TextStyle style = listMono(11, 700, 1.4);
        const QString label = g.monoLabel();
        const int n = int(g.sessions.size());
        const QString count = QString::number(n) + (n == 1 ? QStringLiteral(" SESSION") : QStringLiteral(" SESSIONS"));
        const double lw = KvText::measure(style, label, KvText::kUnbounded, {.textScale = scale}).width();
        const double cw = KvText::measure(style, count, KvText::kUnbounded, {.textScale = scale}).width();
        const QRectF line = r.adjusted(kListInset, 0, -kListInset, 0);
        listDraw(p, QRectF(line.left(), line.top(), lw + 1, line.height()), style, t.inkSubtle, label, Qt::AlignLeft | Qt::AlignVCenter, scale);
        listDraw(p, QRectF(line.right() - cw - 1, line.top(), cw + 1, line.height()), style, t.inkSubtle, count,
                 Qt::AlignRight | Qt::AlignVCenter, scale);
        KvPaint::hline(p, line.left() + lw + 12, line.right() - cw - 12, line.center().y(), t.line);
    }

    void paintColumns(QPainter& p, const KvTokens& t, const QRectF& r) {
        static const char* const captions[] = {"DATE", "TYPE", "NAME", "SYNCED", "PLAYERS", "LOAD", "INTENSITY", ""};
        const auto cols = listColumns(width(), r.top(), r.height());
        for (int i = 0; i < 8; ++i)
            listDraw(p, cols[size_t(i)], listMono(10, 700, 1.2), t.inkSubtle, QString::fromLatin1(captions[i]),
                     Qt::AlignLeft | Qt::AlignVCenter, textScale());
    }

    void paintRow(QPainter& p, const KvTokens& t, const QRectF& r, const SessionModel& s, int index) {
        const bool hover = index == hovered_;
        const QColor fill = hover ? t.surface : t.background;
        const double scale = textScale();
        p.fillRect(r, fill);
        KvPaint::hline(p, r.left(), r.right(), r.bottom(), t.line);
        const QString type = listType(s);
        if (hover) p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), t.color(sessionTypeColor(type)));
        if (index == current_ && hasFocus()) KvPaint::focusRing(p, r.adjusted(2, 2, -2, -2), 2, t.accent);
        const auto cols = listColumns(width(), r.top(), r.height());

        // Date.
        const std::optional<DateTime> key = listKeyDate(s);
        const QRectF date = cols[0];
        listDraw(p, QRectF(date.left(), date.top() + 10, date.width(), 26), listFigures(20), t.ink,
                 key ? QStringLiteral("%1").arg(key->day(), 2, 10, QLatin1Char('0')) : QStringLiteral("—"),
                 Qt::AlignLeft | Qt::AlignVCenter, scale);
        if (key)
            listDraw(p, QRectF(date.left(), date.top() + 36, date.width(), 16), listMono(10, 600), t.inkSubtle,
                     QString::fromLatin1(kListWeekdays[std::clamp(key->weekday(), 1, 7) - 1]), Qt::AlignLeft | Qt::AlignVCenter, scale);

        // Type.
        const auto [typeLabel, typeColor] = sessionTypeChip(type);
        listChip(p, cols[1], t, typeLabel, t.color(typeColor), fill, false, scale);

        // Name and subtitle.
        const QString name = s.name.value_or(QString()).trimmed();
        const QRectF nameBox = cols[2];
        listDraw(p, QRectF(nameBox.left(), nameBox.top() + 12, nameBox.width(), 20),
                 KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), t.ink, name.isEmpty() ? QStringLiteral("Untitled session") : name,
                 Qt::AlignLeft | Qt::AlignVCenter, scale);
        listDraw(p, QRectF(nameBox.left(), nameBox.top() + 34, nameBox.width(), 16), listMono(10, 600), t.readable(t.inkMuted, fill),
                 sessionRowSubtitle(s), Qt::AlignLeft | Qt::AlignVCenter, scale);

        // Synced.
        // Players with data out of those invited, as the session's details count them.
        const auto [syncedPlayers, players] = SyncedPlayers::of(s);
        const QRectF synced = cols[3];
        if (players == 0) {
            listDraw(p, synced, listFigures(15), t.inkSubtle, QStringLiteral("—"), Qt::AlignLeft | Qt::AlignVCenter, scale);
        } else {
            const QColor tone = syncedPlayers == 0 ? t.inkMuted : syncedPlayers < players ? t.amber : t.green;
            const QString a = QString::number(syncedPlayers);
            const double aw = KvText::measure(listFigures(15), a, KvText::kUnbounded, {.textScale = scale}).width();
            listDraw(p, QRectF(synced.left(), synced.top(), aw + 1, synced.height()), listFigures(15), t.readable(tone, fill), a,
                     Qt::AlignLeft | Qt::AlignVCenter, scale);
            listDraw(p, QRectF(synced.left() + aw + 1, synced.top(), synced.width() - aw - 1, synced.height()), listFigures(15, 500),
                     t.inkSubtle, QStringLiteral("/") + QString::number(players), Qt::AlignLeft | Qt::AlignVCenter, scale);
        }

        // Players and load.
        auto metric = [&](const QRectF& box, const QString& text) {
            const bool none = text.isEmpty();
            listDraw(p, box, listFigures(15), none ? t.inkSubtle : t.ink, none ? QStringLiteral("—") : text,
                     Qt::AlignLeft | Qt::AlignVCenter, scale);
        };
        metric(cols[4], s.session_players ? QString::number(s.session_players->size()) : QString());
        metric(cols[5], formatSessionLoad(s.aggregate_player_load));

        // Intensity.
        const auto [intensity, intensityColor] = sessionIntensityPill(s.session_intensity);
        if (intensityColor == KvColor::inkSubtle)
            listDraw(p, cols[6], listFigures(15), t.inkSubtle, intensity, Qt::AlignLeft | Qt::AlignVCenter, scale);
        else
            listChip(p, cols[6], t, intensity, t.color(intensityColor), fill, true, scale);

        listDraw(p, cols[7], KvTheme::sansStyle({.fontSize = 16, .fontWeight = 600}), hover ? t.readable(t.accent, fill) : t.inkSubtle,
                 QStringLiteral("→"), Qt::AlignRight | Qt::AlignVCenter, scale);
    }

    std::vector<SessionMonthGroup> groups_;
    std::vector<const SessionModel*> rows_;
    std::vector<int> rowEntry_;
    std::vector<Entry> entries_;
    MacOSSessionsList::TapAction onTap_;
    MacOSSessionsList::ContextMenuAction onMenu_;
    int height_ = 0;
    int hovered_ = -1;
    int current_ = -1;
};

MacOSSessionsList::MacOSSessionsList(std::vector<SessionModel> sessions, TapAction onTap, ContextMenuAction onContextMenu,
                                     QWidget* parent)
    : KvScrollArea(new SessionsListCanvas(std::move(sessions), std::move(onTap), std::move(onContextMenu), nullptr), Qt::Vertical, parent),
      canvas_(static_cast<SessionsListCanvas*>(widget())) {
    setObjectName(QStringLiteral("MacOSSessionsList"));
    setFocusProxy(canvas_);
}

MacOSSessionsList::~MacOSSessionsList() = default;

const std::vector<SessionMonthGroup>& MacOSSessionsList::groups() const { return canvas_->groups(); }
int MacOSSessionsList::rowCount() const { return canvas_->rowCount(); }
QRect MacOSSessionsList::rowRect(int row) const { return canvas_->rowRect(row); }
QWidget* MacOSSessionsList::canvas() const { return canvas_; }
int MacOSSessionsList::currentRow() const { return canvas_->current(); }
int MacOSSessionsList::hoveredRow() const { return canvas_->hoveredRow(); }

} // namespace kv
