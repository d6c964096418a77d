#include "app/pages/teams/desktop/components/macos_teams_table.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/pages/teams/desktop/components/team_code.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace kv {

namespace {

// Outer inset of the table and the gap between columns.
constexpr int kTableInset = 20;
constexpr int kTableGap = 12;
// Fixed column widths; the team column takes the rest.
constexpr int kFixedWidths[TeamsTableModel::columnCount_] = {36, 0, 120, 140, 90, 100, 32};

QString teamsTrimmed(const std::optional<QString>& text) { return text.value_or(QString()).trimmed(); }

TextStyle teamsFigures() {
    return KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

// The content box of a cell: its section less the gap after it (and the insets at the ends).
QRectF teamsCellBox(const QRect& section, int column) {
    QRectF r(section);
    if (column == TeamsTableModel::codeColumn) r.adjust(kTableInset, 0, 0, 0);
    if (column == TeamsTableModel::actionsColumn) r.adjust(0, 0, -kTableInset, 0);
    else r.adjust(0, 0, -kTableGap, 0);
    return r;
}

} // namespace

// ---- model ----------------------------------------------------------------------------------

void TeamsTableModel::setTeams(std::vector<TeamModel> teams) {
    if (teams.size() != teams_.size()) {
        beginResetModel();
        teams_ = std::move(teams);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < teams.size(); ++i) {
        if (teams[i] == teams_[i] && teams[i].sessionCount == teams_[i].sessionCount && teams[i].is_generic == teams_[i].is_generic)
            continue;
        teams_[i] = std::move(teams[i]);
        emit dataChanged(index(int(i), 0), index(int(i), columnCount_ - 1));
    }
}

QString TeamsTableModel::headerLabel(int column) {
    switch (column) {
    case teamColumn: return QStringLiteral("TEAM");
    case sportColumn: return QStringLiteral("SPORT");
    case levelColumn: return QStringLiteral("LEVEL");
    case playersColumn: return QStringLiteral("PLAYERS");
    case sessionsColumn: return QStringLiteral("SESSIONS");
    default: return {};
    }
}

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
    case codeColumn: return teamCode(team.name);
    case teamColumn: {
        const QString name = teamsTrimmed(team.name);
        return name.isEmpty() ? QStringLiteral("Untitled Team") : name;
    }
    case sportColumn:
    case levelColumn: {
        const QString v = teamsTrimmed(column == sportColumn ? team.sport : team.level);
        return v.isEmpty() ? dash : v.toUpper();
    }
    case playersColumn: return team.playerCount ? QString::number(*team.playerCount) : dash;
    case sessionsColumn: return team.sessionCount ? QString::number(*team.sessionCount) : dash;
    default: return {};
    }
}

int TeamsTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(teams_.size()); }
int TeamsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant TeamsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(teams_.size())) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return cellText(teams_[size_t(index.row())], index.column());
}

QVariant TeamsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headerLabel(section);
    return {};
}

// ---- header ---------------------------------------------------------------------------------

TeamsHeaderView::TeamsHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("teamsHeader"));
    setFixedHeight(34);
    setMouseTracking(true);
    setSectionsClickable(false);
    setHighlightSections(false);
}

void TeamsHeaderView::setSortKey(QString key) {
    key_ = std::move(key);
    viewport()->update();
}

void TeamsHeaderView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    const KvTokens& t = KvTokens::of(this);
    p.fillRect(viewport()->rect(), t.background);
    p.end();
    QHeaderView::paintEvent(e);
    QPainter line(viewport());
    line.fillRect(QRect(kTableInset, height() - 1, width() - 2 * kTableInset, 1), t.line);
}

void TeamsHeaderView::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const {
    const KvTokens& t = KvTokens::of(this);
    p->save();
    p->fillRect(rect, t.background);
    const QString label = TeamsTableModel::headerLabel(logicalIndex);
    if (!label.isEmpty()) {
        const QString key = TeamsTableModel::sortKeyOf(logicalIndex);
        const QRectF box = teamsCellBox(rect, logicalIndex);
        if (key.isEmpty()) {
            TextStyle style = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.2});
            style.color = t.readable(t.inkSubtle, t.background);
            KvText::draw(*p, box, style, label, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
        } else {
            paintTeamSortHeader(*p, box, t, t.background, label, key == key_, hovered_ == logicalIndex, 1.0);
        }
    }
    p->restore();
}

void TeamsHeaderView::mouseMoveEvent(QMouseEvent* e) {
    const int section = logicalIndexAt(e->position().toPoint());
    const bool sortable = section >= 0 && !TeamsTableModel::sortKeyOf(section).isEmpty();
    setCursor(sortable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (section != hovered_) {
        hovered_ = section;
        viewport()->update();
    }
}

void TeamsHeaderView::leaveEvent(QEvent*) {
    hovered_ = -1;
    viewport()->update();
}

void TeamsHeaderView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int section = logicalIndexAt(e->position().toPoint());
    if (section < 0) return;
    const QString key = TeamsTableModel::sortKeyOf(section);
    if (!key.isEmpty()) emit sortRequested(key);
}

// ---- rows -----------------------------------------------------------------------------------

namespace {

class TeamsRowDelegate : public QStyledItemDelegate {
public:
    explicit TeamsRowDelegate(MacOSTeamsTable* table) : QStyledItemDelegate(table), table_(table) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(100, MacOSTeamsTable::kRowHeight); }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const TeamsTableModel*>(index.model());
        const TeamModel& team = model->teams()[size_t(index.row())];
        const KvTokens& t = KvTokens::of(table_);
        const bool hover = table_->hoveredRow() == index.row();
        const bool current = table_->view()->hasFocus() && table_->view()->currentIndex().row() == index.row();
        const QRect r = option.rect;
        const QColor bg = hover ? mixColor(t.background, t.accent, 0.05) : t.background;
        const double scale = table_->textScale();
        const int column = index.column();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, bg);
        const int lineLeft = column == TeamsTableModel::codeColumn ? r.left() + kTableInset : r.left();
        const int lineRight = column == TeamsTableModel::actionsColumn ? r.right() - kTableInset : r.right();
        p->fillRect(QRect(lineLeft, r.bottom(), lineRight - lineLeft + 1, 1), t.line);
        if (current && column == TeamsTableModel::codeColumn) p->fillRect(QRect(r.left() + kTableInset - 8, r.top() + 8, 2, r.height() - 16), t.ink);
        if (hover && column == TeamsTableModel::codeColumn) p->fillRect(QRect(r.left(), r.top(), 2, r.height()), t.accent);
        const QRectF box = teamsCellBox(r, column);
        const QString text = TeamsTableModel::cellText(team, column);
        auto draw = [&](TextStyle style, const QColor& color, const QString& s, const QRectF& at) {
            style.color = t.readable(color, bg);
            KvText::draw(*p, at, style, s, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
        };
        switch (column) {
        case TeamsTableModel::codeColumn: {
            const QRectF chip(box.left(), r.center().y() - 17.5, 36, 36);
            const QColor fill = hover ? t.accent : t.raised;
            KvPaint::box(*p, chip, 6, fill, hover ? t.accent : t.line);
            TextStyle style = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 800, .letterSpacing = 0.5});
            style.color = hover ? t.onFill(t.accent) : t.readable(t.ink, fill);
            KvText::draw(*p, chip, style, text, {.alignment = Qt::AlignCenter, .textScale = scale});
            break;
        }
        case TeamsTableModel::teamColumn: {
            const bool untitled = teamsTrimmed(team.name).isEmpty();
            draw(KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), untitled ? t.inkSubtle : t.ink, text, box);
            break;
        }
        case TeamsTableModel::sportColumn:
        case TeamsTableModel::levelColumn:
            draw(KvTheme::monoStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 1.0}),
                 text == QStringLiteral("—") ? t.inkSubtle : t.inkMuted, text, box);
            break;
        case TeamsTableModel::playersColumn:
        case TeamsTableModel::sessionsColumn:
            draw(teamsFigures(), text == QStringLiteral("—") ? t.inkSubtle : t.ink, text, box);
            break;
        case TeamsTableModel::actionsColumn:
            if (hover && table_->moreOpacity() > 0) {
                p->setOpacity(table_->moreOpacity());
                paintKvIcon(*p, QRectF(box.left() + (box.width() - 20) / 2, r.center().y() - 10, 20, 20),
                            KvIcon::material(0xe5d3), 20, t.readable(t.inkMuted, bg, 3.0));
            }
            break;
        default: break;
        }
        p->restore();
    }

private:
    MacOSTeamsTable* table_;
};

} // namespace

// ---- table ----------------------------------------------------------------------------------

MacOSTeamsTable::MacOSTeamsTable(QWidget* parent)
    : KvWidget(parent), fade_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("MacOSTeamsTable"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("teamsTableView"));
    view_->setAccessibleName(QStringLiteral("Teams"));
    model_ = new TeamsTableModel(this);
    header_ = new TeamsHeaderView(view_);
    connect(header_, &TeamsHeaderView::sortRequested, this, &MacOSTeamsTable::sortRequested);
    view_->setHorizontalHeader(header_);
    view_->setModel(model_);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view_->setShowGrid(false);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setTabKeyNavigation(false);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setMouseTracking(true);
    view_->setItemDelegate(new TeamsRowDelegate(this));
    view_->setAutoFillBackground(false);
    view_->viewport()->setAutoFillBackground(false);
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    v->addWidget(view_);

    fade_->setDuration(120);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this] { view_->viewport()->update(); });

}

double MacOSTeamsTable::moreOpacity() const { return fade_->state() == QAbstractAnimation::Running ? fade_->currentValue().toDouble() : 1.0; }

const TeamModel* MacOSTeamsTable::teamAt(int row) const {
    if (row < 0 || row >= int(model_->teams().size())) return nullptr;
    return &model_->teams()[size_t(row)];
}

QRect MacOSTeamsTable::rowRect(int row) const {
    const QRect first = view_->visualRect(model_->index(row, 0));
    const QRect last = view_->visualRect(model_->index(row, TeamsTableModel::columnCount_ - 1));
    return first.united(last);
}

void MacOSTeamsTable::setTeams(std::vector<TeamModel> teams, const QString& sortKey) {
    header_->setSortKey(sortKey);
    const int current = view_->currentIndex().row();
    model_->setTeams(std::move(teams));
    if (current >= 0 && current < model_->rowCount() && !view_->currentIndex().isValid())
        view_->setCurrentIndex(model_->index(current, 0));
    if (hovered_ >= model_->rowCount()) setHovered(-1);
    layoutColumns();
    view_->viewport()->update();
}

void MacOSTeamsTable::setHovered(int row) {
    if (row == hovered_) return;
    hovered_ = row;
    view_->viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    fade_->stop();
    if (row >= 0) fade_->start();
    view_->viewport()->update();
}

void MacOSTeamsTable::layoutColumns() {
    const int w = view_->viewport()->width();
    int fixed = 0;
    for (int c = 0; c < TeamsTableModel::columnCount_; ++c) fixed += kFixedWidths[c] + (c == TeamsTableModel::actionsColumn ? 0 : kTableGap);
    fixed += 2 * kTableInset;
    const int team = std::max(120, w - fixed);
    for (int c = 0; c < TeamsTableModel::columnCount_; ++c) {
        int s = (c == TeamsTableModel::teamColumn ? team : kFixedWidths[c]) + (c == TeamsTableModel::actionsColumn ? 0 : kTableGap);
        if (c == TeamsTableModel::codeColumn || c == TeamsTableModel::actionsColumn) s += kTableInset;
        header_->resizeSection(c, s);
    }
}

void MacOSTeamsTable::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutColumns();
}

bool MacOSTeamsTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: setHovered(view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row()); break;
        case QEvent::Leave: setHovered(-1); break;
        case QEvent::Resize: layoutColumns(); break;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            const QModelIndex i = view_->indexAt(m->position().toPoint());
            const TeamModel* team = teamAt(i.row());
            if (!team) break;
            if (m->button() == Qt::LeftButton) {
                view_->setCurrentIndex(i);
                const TeamModel chosen = *team;
                emit activated(chosen);
                return true;
            }
            if (m->button() == Qt::RightButton) {
                const TeamModel chosen = *team;
                emit menuRequested(chosen, m->globalPosition().toPoint());
                return true;
            }
            break;
        }
        default: break;
        }
    } else if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool menuKey = k->key() == Qt::Key_Menu || (k->key() == Qt::Key_F10 && (k->modifiers() & Qt::ShiftModifier));
        const int row = view_->currentIndex().row();
        if (menuKey) {
            if (const TeamModel* team = teamAt(row)) {
                const TeamModel chosen = *team;
                emit menuRequested(chosen, view_->viewport()->mapToGlobal(rowRect(row).center()));
            }
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            if (const TeamModel* team = teamAt(row)) {
                const TeamModel chosen = *team;
                emit activated(chosen);
            }
            return true;
        }
    } else if (watched == view_ && event->type() == QEvent::FocusIn) {
        if (!view_->currentIndex().isValid() && model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, 0));
    }
    return KvWidget::eventFilter(watched, event);
}

} // namespace kv
