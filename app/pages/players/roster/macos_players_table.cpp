/*
 * Turns coach roster items into cell texts and paints them as a table. The static cellText words
 * every cell: data() serves it to views and accessibility, paintCell draws it, and the row
 * comparison uses it to decide whether a player's figures changed. The model holds the distance
 * unit, so served and painted text agree. setPlayers passes on the unit, then the rows, then the
 * sort key, and row events of the base table go out as signals that carry the player.
 */
#include "app/pages/players/roster/macos_players_table.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/models/player_performance.h"
#include "app/pages/players/roster/macos_players_page.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/domain_display.h"

#include <QPainter>
#include <QTableView>
#include <algorithm>
#include <utility>

namespace kv {

namespace {

constexpr int kRosterInset = 20;
constexpr int kRosterGap = 12;
// Fixed column widths; the player column takes the rest.
constexpr int kRosterWidths[PlayersTableModel::columnCount_] = {0, 130, 60, 130, 90, 110, 32};

KvTableStyle rosterStyle() {
    return {.rowHeight = MacOSPlayersTable::kRowHeight, .inset = kRosterInset, .gap = kRosterGap, .minRestWidth = 160,
            .onSurface = false, .hoverTint = 0.06, .insetRules = true, .swallowDoubleClick = true};
}

std::vector<KvTableColumn> rosterColumns() {
    std::vector<KvTableColumn> columns;
    // Label, width and sort key are looked up by the same number, so kRosterWidths must keep the
    // order of the Column enum. The 0 at playerColumn marks the column that takes the rest.
    for (int c = 0; c < PlayersTableModel::columnCount_; ++c)
        columns.push_back({PlayersTableModel::headerLabel(c), kRosterWidths[c], PlayersTableModel::sortKeyOf(c)});
    return columns;
}

// Compares what the cells would say, not the raw fields, so a change that no cell shows counts as
// no change. Both sides use the default metres; a change of unit is therefore invisible here and
// setDistanceUnit announces it itself.
bool rosterSameFigures(const CoachPlayerListItem& a, const CoachPlayerListItem& b) {
    for (int c = 0; c < PlayersTableModel::columnCount_; ++c)
        if (PlayersTableModel::cellText(a, c) != PlayersTableModel::cellText(b, c)) return false;
    return true;
}

} // namespace

// ---- model ----------------------------------------------------------------------------------

PlayersTableModel::PlayersTableModel(QObject* parent)
    : KvRowsModel<CoachPlayerListItem>([](const CoachPlayerListItem& p) { return p.player.id.value_or(QString()); }, parent, columnCount_,
                                       &rosterSameFigures) {}

QString PlayersTableModel::headerLabel(int column) {
    switch (column) {
    case playerColumn: return QStringLiteral("PLAYER");
    case positionColumn: return QStringLiteral("POS");
    case ageColumn: return QStringLiteral("AGE");
    case lastSessionColumn: return QStringLiteral("LAST SESSION");
    case sessionsColumn: return QStringLiteral("SESSIONS");
    case distanceColumn: return QStringLiteral("TOTAL DIST");
    // The actions column has no label.
    default: return {};
    }
}

QString PlayersTableModel::sortKeyOf(int column) {
    if (column == playerColumn) return QStringLiteral("name");
    if (column == lastSessionColumn) return QStringLiteral("last_session");
    // The empty key marks a column that does not sort.
    return {};
}

void PlayersTableModel::setDistanceUnit(DistanceUnit unit) {
    if (unit == distanceUnit_) return;
    distanceUnit_ = unit;
    // Without rows, size() - 1 would be -1 and give an invalid index.
    if (size() > 0) emit dataChanged(index(0, 0), index(size() - 1, columnCount_ - 1));
}

QString PlayersTableModel::cellText(const CoachPlayerListItem& item, int column, DistanceUnit distanceUnit) {
    const QString dash = QStringLiteral("—");
    const PlayerModel& p = item.player;
    switch (column) {
    case playerColumn: return p.displayName();
    // A missing position stays blank, while a missing age or last session shows a dash.
    case positionColumn: return p.position.value_or(QString()).toUpper();
    case ageColumn: {
        const std::optional<int> age = chronologicalAgeYears(p.date_of_birth);
        return age ? QString::number(*age) : dash;
    }
    case lastSessionColumn: return item.lastSessionDate ? MacOSPlayersPage::_relativeLabel(*item.lastSessionDate).toUpper() : dash;
    // The count of the performance record wins over the player's own; with neither, the cell says
    // 0 and not a dash.
    case sessionsColumn:
        if (item.performance) return QString::number(item.performance->sessionCount);
        return QString::number(p.session_count.value_or(0));
    case distanceColumn: return MacOSPlayersPage::totalDistanceText(p.total_distance_m, distanceUnit);
    default: return {};
    }
}


QVariant PlayersTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size()) return {};
    // Both roles give the same string, so a screen reader says what the cell shows.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return cellText(row(index.row()), index.column(), distanceUnit_);
}

QVariant PlayersTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headerLabel(section);
    return {};
}

// ---- table ----------------------------------------------------------------------------------

MacOSPlayersTable::MacOSPlayersTable(QWidget* parent)
    : KvTable(new PlayersTableModel, rosterColumns(), rosterStyle(), parent), model_(static_cast<PlayersTableModel*>(view()->model())) {
    setObjectName(QStringLiteral("MacOSPlayersTable"));
    view()->setObjectName(QStringLiteral("playersTableView"));
    view()->setAccessibleName(QStringLiteral("Players"));
    header()->setObjectName(QStringLiteral("playersHeader"));
    connect(this, &KvTable::rowActivated, this, [this](int row) {
        // A copy, because a receiver may call setPlayers while the signal runs, and a reference
        // into the model's rows would then dangle.
        const CoachPlayerListItem chosen = model_->players()[size_t(row)];
        emit activated(chosen);
    });
    connect(this, &KvTable::rowMenuRequested, this, [this](int row, QPoint at) {
        const CoachPlayerListItem chosen = model_->players()[size_t(row)];
        emit menuRequested(chosen, at);
    });
}

void MacOSPlayersTable::setPlayers(std::vector<CoachPlayerListItem> players, const QString& sortKey, DistanceUnit distanceUnit) {
    // The unit goes first, so the new rows are already worded in it when they are announced.
    model_->setDistanceUnit(distanceUnit);
    model_->setPlayers(std::move(players));
    // The roster's arrow points down for either key.
    rowsUpdated(sortKey, false);
}

void MacOSPlayersTable::paintCell(QPainter& p, const KvTokens& t, int row, int column, const Cell& cell) const {
    const CoachPlayerListItem& item = model_->players()[size_t(row)];
    const bool hover = cell.hovered;
    const QRect& r = cell.rowRect;
    const QColor& bg = cell.background;
    const QRectF& box = cell.box;
    // Uses the model's unit, as data() does; the default argument would paint metres whatever the
    // user chose.
    const QString text = PlayersTableModel::cellText(item, column, model_->distanceUnit());
    // Takes the style by value, since each call sets its own colour, adjusted to read on the
    // cell's background.
    auto draw = [&](TextStyle style, const QColor& color, const QString& s, const QRectF& at) {
        style.color = t.readable(color, bg);
        KvText::draw(p, at, style, s, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = cell.textScale});
    };
    const TextStyle mono = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 1.0});
    const TextStyle figures =
        KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
    switch (column) {
    case PlayersTableModel::playerColumn: {
        // QRect::center() rounds down: in a row 52 px high from y 0 it gives 25, so the 28 px
        // square runs from 11.5 to 39.5.
        const QRectF square(box.left(), r.center().y() - 13.5, 28, 28);
        const QColor fill = hover ? t.accent : t.raised;
        KvPaint::box(p, square, 4, fill, hover ? t.accent : t.line);
        TextStyle initials = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 800, .letterSpacing = 0.5});
        // The initials stand on the square's fill, so their colour is matched to that and not to
        // the row background.
        initials.color = hover ? t.onFill(t.accent) : t.readable(t.ink, fill);
        KvText::draw(p, square, initials, MacOSPlayersPage::_initials(text), {.alignment = Qt::AlignCenter, .textScale = cell.textScale});
        // The name starts 40 px in: the 28 px square and a gap of 12.
        draw(KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), t.ink, text, box.adjusted(40, 0, 0, 0));
        break;
    }
    case PlayersTableModel::positionColumn:
    // The dash literal must stay the same character that cellText returns, or missing values lose
    // their quieter colour.
    case PlayersTableModel::lastSessionColumn: draw(mono, text == QStringLiteral("—") ? t.inkSubtle : t.inkMuted, text, box); break;
    case PlayersTableModel::ageColumn:
    case PlayersTableModel::sessionsColumn:
    case PlayersTableModel::distanceColumn: draw(figures, text == QStringLiteral("—") ? t.inkSubtle : t.ink, text, box); break;
    case PlayersTableModel::actionsColumn:
        // Painted only under the pointer. In a box 32 px wide the 20 px icon starts 6 px in.
        // cellText has no text for this column.
        if (hover)
            paintKvIcon(p, QRectF(box.left() + (box.width() - 20) / 2, r.center().y() - 10, 20, 20), KvIcon::material(0xe5d3), 20,
                        t.readable(t.inkMuted, bg, 3.0));
        break;
    default: break;
    }
}

} // namespace kv
