/*
 * Lists teams in a table with a code chip, texts, counts and a menu icon that fades in on the
 * hovered row. The model turns a team into cell text, and the painting code uses that same text,
 * so what is drawn and what accessibility tools read agree. Column numbers tie widths, headers,
 * sort keys and cells together. Rows arrive through setTeams in the order given, and activation or
 * a menu request leaves as a signal carrying the team itself.
 */
#include "app/pages/teams/desktop/components/macos_teams_table.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/pages/teams/desktop/components/team_code.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QTableView>
#include <QVariantAnimation>

namespace kv {

namespace {

// Outer inset of the table and the gap between columns.
constexpr int kTableInset = 20;
constexpr int kTableGap = 12;
// Fixed column widths; the team column takes the rest.
constexpr int kFixedWidths[TeamsTableModel::columnCount_] = {36, 0, 120, 140, 90, 100, 32};

QString teamsTrimmed(const std::optional<QString>& text) { return text.value_or(QString()).trimmed(); }

// Equal-width digits let the counts line up from row to row.
TextStyle teamsFigures() {
    return KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

KvTableStyle teamsStyle() {
    return {.rowHeight = MacOSTeamsTable::kRowHeight, .inset = kTableInset, .gap = kTableGap, .minRestWidth = 120,
            .onSurface = false, .hoverTint = 0.05, .insetRules = true};
}

// Widths are looked up by column number, so kFixedWidths must keep the order of the model's
// columns.
std::vector<KvTableColumn> teamsColumns() {
    std::vector<KvTableColumn> columns;
    for (int c = 0; c < TeamsTableModel::columnCount_; ++c)
        columns.push_back({TeamsTableModel::headerLabel(c), kFixedWidths[c], TeamsTableModel::sortKeyOf(c)});
    return columns;
}

} // namespace

// ---- model ----------------------------------------------------------------------------------

TeamsTableModel::TeamsTableModel(QObject* parent)
    : KvRowsModel<TeamModel>([](const TeamModel& t) { return t.id.value_or(QString()); }, parent, columnCount_,
                             [](const TeamModel& a, const TeamModel& b) {
                                 // Session count and the generic flag are compared explicitly, so
                                 // two versions of a team that differ in just one of them are not
                                 // taken as equal.
                                 return a == b && a.sessionCount == b.sessionCount && a.is_generic == b.is_generic;
                             }) {}

QString TeamsTableModel::headerLabel(int column) {
    switch (column) {
    case teamColumn: return QStringLiteral("TEAM");
    case sportColumn: return QStringLiteral("SPORT");
    case levelColumn: return QStringLiteral("LEVEL");
    case playersColumn: return QStringLiteral("PLAYERS");
    case sessionsColumn: return QStringLiteral("SESSIONS");
    // The code and actions columns have no caption.
    default: return {};
    }
}

// The keys are those of the sort chip's cycle. Its "newest" has no column here, and the level
// column has a caption but no key.
QString TeamsTableModel::sortKeyOf(int column) {
    switch (column) {
    case teamColumn: return QStringLiteral("name");
    case sportColumn: return QStringLiteral("sport");
    case playersColumn: return QStringLiteral("players");
    case sessionsColumn: return QStringLiteral("sessions");
    default: return {};
    }
}

QString TeamsTableModel::cellText(const TeamModel& team, int column) {
    const QString dash = QStringLiteral("—");
    switch (column) {
    // The code is derived from the untrimmed name, whereas the team column trims it first.
    case codeColumn: return teamCode(team.name);
    case teamColumn: {
        const QString name = teamsTrimmed(team.name);
        return name.isEmpty() ? QStringLiteral("Untitled Team") : name;
    }
    case sportColumn:
    case levelColumn: {
        const QString v = teamsTrimmed(column == sportColumn ? team.sport : team.level);
        // Trimming comes before the test, so a blank text shows the dash, while " u16 " shows
        // "U16".
        return v.isEmpty() ? dash : v.toUpper();
    }
    // An unknown count and a zero stay distinct: none gives the dash, 0 gives "0". The counters
    // above the table add none as 0.
    case playersColumn: return team.playerCount ? QString::number(*team.playerCount) : dash;
    case sessionsColumn: return team.sessionCount ? QString::number(*team.sessionCount) : dash;
    default: return {};
    }
}


QVariant TeamsTableModel::data(const QModelIndex& index, int role) const {
    // An index may be older than the current rows, so its row is checked against the size before
    // use.
    if (!index.isValid() || index.row() >= size()) return {};
    // Accessibility gets the same text as the display; other roles get nothing, since colours and
    // fonts are chosen in paintCell.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return cellText(row(index.row()), index.column());
}

QVariant TeamsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headerLabel(section);
    return {};
}

// ---- table ----------------------------------------------------------------------------------

MacOSTeamsTable::MacOSTeamsTable(QWidget* parent)
    : KvTable(new TeamsTableModel, teamsColumns(), teamsStyle(), parent), model_(static_cast<TeamsTableModel*>(view()->model())),
      fade_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("MacOSTeamsTable"));
    view()->setObjectName(QStringLiteral("teamsTableView"));
    view()->setAccessibleName(QStringLiteral("Teams"));
    header()->setObjectName(QStringLiteral("teamsHeader"));
    connect(this, &KvTable::rowActivated, this, [this](int row) {
        // A copy, because a listener may call setTeams during the signal and so replace the rows.
        const TeamModel chosen = model_->teams()[size_t(row)];
        emit activated(chosen);
    });
    connect(this, &KvTable::rowMenuRequested, this, [this](int row, QPoint at) {
        const TeamModel chosen = model_->teams()[size_t(row)];
        emit menuRequested(chosen, at);
    });

    fade_->setDuration(120);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    // Each animation step repaints the view, as the icon's opacity is read only while painting.
    connect(fade_, &QVariantAnimation::valueChanged, this, [this] { view()->viewport()->update(); });
    connect(this, &KvTable::hoveredRowChanged, this, [this](int row) {
        // Stopping first makes the fade begin again from 0 on every newly hovered row; with no row
        // hovered it stays stopped.
        fade_->stop();
        if (row >= 0) fade_->start();
    });
}

// Only a running fade lowers the value: 60 of its 120 ms in, it is 0.5. A finished or never
// started fade counts as fully opaque, which keeps the icon visible after the animation ends.
double MacOSTeamsTable::moreOpacity() const { return fade_->state() == QAbstractAnimation::Running ? fade_->currentValue().toDouble() : 1.0; }

void MacOSTeamsTable::setTeams(std::vector<TeamModel> teams, const QString& sortKey) {
    // Read before the rows change, because replacing them can clear the view's current index.
    const int current = view()->currentIndex().row();
    model_->setTeams(std::move(teams));
    // Restores the row number, not the team, and only when the view lost its index and that row
    // still exists. With row 4 current and three teams left, nothing becomes current.
    if (current >= 0 && current < model_->rowCount() && !view()->currentIndex().isValid())
        view()->setCurrentIndex(model_->index(current, 0));
    // The arrow points down for every key.
    rowsUpdated(sortKey, false);
}

// The row must lie within the model's teams; it is used as an index without a check.
void MacOSTeamsTable::paintCell(QPainter& p, const KvTokens& t, int row, int column, const Cell& cell) const {
    const TeamModel& team = model_->teams()[size_t(row)];
    const bool hover = cell.hovered;
    const QRect& r = cell.rowRect;
    const QColor& bg = cell.background;
    const QRectF& box = cell.box;
    const QString text = TeamsTableModel::cellText(team, column);
    auto draw = [&](TextStyle style, const QColor& color, const QString& s, const QRectF& at) {
        // The colour is adjusted against the cell's background, hover tint included, so the styles
        // passed in need none of their own.
        style.color = t.readable(color, bg);
        KvText::draw(p, at, style, s, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = cell.textScale});
    };
    switch (column) {
    case TeamsTableModel::codeColumn: {
        const QRectF chip(box.left(), r.center().y() - 17.5, 36, 36);
        const QColor fill = hover ? t.accent : t.raised;
        KvPaint::box(p, chip, 6, fill, hover ? t.accent : t.line);
        TextStyle style = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 800, .letterSpacing = 0.5});
        // On hover the chip is filled with the accent, so its text takes the colour meant for that
        // fill; otherwise ink is adjusted against the raised fill, not the row's background.
        style.color = hover ? t.onFill(t.accent) : t.readable(t.ink, fill);
        KvText::draw(p, chip, style, text, {.alignment = Qt::AlignCenter, .textScale = cell.textScale});
        break;
    }
    case TeamsTableModel::teamColumn: {
        // Tested on the name and not on the cell text, so a team actually named "Untitled Team" is
        // still drawn in full ink.
        const bool untitled = teamsTrimmed(team.name).isEmpty();
        draw(KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), untitled ? t.inkSubtle : t.ink, text, box);
        break;
    }
    case TeamsTableModel::sportColumn:
    case TeamsTableModel::levelColumn:
        // The dash returned by cellText marks a missing value and is drawn fainter; both places
        // must use the same character.
        draw(KvTheme::monoStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 1.0}), text == QStringLiteral("—") ? t.inkSubtle : t.inkMuted,
             text, box);
        break;
    case TeamsTableModel::playersColumn:
    case TeamsTableModel::sessionsColumn: draw(teamsFigures(), text == QStringLiteral("—") ? t.inkSubtle : t.ink, text, box); break;
    case TeamsTableModel::actionsColumn:
        // Other rows leave this cell empty, and at opacity 0, the first moment of the fade, there
        // is nothing to draw.
        if (hover && moreOpacity() > 0) {
            p.setOpacity(moreOpacity());
            // Centres the 20-pixel icon in the cell: in a box 32 wide it starts (32 - 20) / 2 = 6
            // from the left.
            paintKvIcon(p, QRectF(box.left() + (box.width() - 20) / 2, r.center().y() - 10, 20, 20), KvIcon::material(0xe5d3), 20,
                        t.readable(t.inkMuted, bg, 3.0));
        }
        break;
    default: break;
    }
}

} // namespace kv
