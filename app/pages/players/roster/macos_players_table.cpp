#include "app/pages/players/roster/macos_players_table.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/models/player_performance.h"
#include "app/pages/players/roster/macos_players_page.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/domain_display.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace kv {

namespace {

constexpr int kRosterInset = 20;
constexpr int kRosterGap = 12;
// Fixed column widths; the player column takes the rest.
constexpr int kRosterWidths[PlayersTableModel::columnCount_] = {0, 130, 60, 130, 90, 110, 32};

QRectF rosterCellBox(const QRect& section, int column) {
    QRectF r(section);
    if (column == PlayersTableModel::playerColumn) r.adjust(kRosterInset, 0, 0, 0);
    if (column == PlayersTableModel::actionsColumn) r.adjust(0, 0, -kRosterInset, 0);
    else r.adjust(0, 0, -kRosterGap, 0);
    return r;
}

bool rosterSameRow(const CoachPlayerListItem& a, const CoachPlayerListItem& b) { return a.player.id == b.player.id; }

bool rosterSameFigures(const CoachPlayerListItem& a, const CoachPlayerListItem& b) {
    for (int c = 0; c < PlayersTableModel::columnCount_; ++c)
        if (PlayersTableModel::cellText(a, c) != PlayersTableModel::cellText(b, c)) return false;
    return true;
}

} // namespace

// ---- model ----------------------------------------------------------------------------------

void PlayersTableModel::setPlayers(std::vector<CoachPlayerListItem> players) {
    const bool sameRows = players.size() == players_.size() &&
                          std::equal(players.begin(), players.end(), players_.begin(), &rosterSameRow);
    if (!sameRows) {
        beginResetModel();
        players_ = std::move(players);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < players.size(); ++i) {
        const bool same = rosterSameFigures(players[i], players_[i]);
        players_[i] = std::move(players[i]);
        if (!same) emit dataChanged(index(int(i), 0), index(int(i), columnCount_ - 1));
    }
}

QString PlayersTableModel::headerLabel(int column) {
    switch (column) {
    case playerColumn: return QStringLiteral("PLAYER");
    case positionColumn: return QStringLiteral("POS");
    case ageColumn: return QStringLiteral("AGE");
    case lastSessionColumn: return QStringLiteral("LAST SESSION");
    case sessionsColumn: return QStringLiteral("SESSIONS");
    case distanceColumn: return QStringLiteral("TOTAL DIST");
    default: return {};
    }
}

QString PlayersTableModel::sortKeyOf(int column) {
    if (column == playerColumn) return QStringLiteral("name");
    if (column == lastSessionColumn) return QStringLiteral("last_session");
    return {};
}

QString PlayersTableModel::cellText(const CoachPlayerListItem& item, int column) {
    const QString dash = QStringLiteral("—");
    const PlayerModel& p = item.player;
    switch (column) {
    case playerColumn: return p.displayName();
    case positionColumn: return p.position.value_or(QString()).toUpper();
    case ageColumn: {
        const std::optional<int> age = chronologicalAgeYears(p.date_of_birth);
        return age ? QString::number(*age) : dash;
    }
    case lastSessionColumn: return item.lastSessionDate ? MacOSPlayersPage::_relativeLabel(*item.lastSessionDate).toUpper() : dash;
    case sessionsColumn:
        if (item.performance) return QString::number(item.performance->sessionCount);
        return QString::number(p.session_count.value_or(0));
    case distanceColumn: return MacOSPlayersPage::totalDistanceText(p.total_distance_m);
    default: return {};
    }
}

int PlayersTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(players_.size()); }
int PlayersTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant PlayersTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(players_.size())) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return cellText(players_[size_t(index.row())], index.column());
}

QVariant PlayersTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headerLabel(section);
    return {};
}

// ---- header ---------------------------------------------------------------------------------

PlayersHeaderView::PlayersHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("playersHeader"));
    setFixedHeight(34);
    setMouseTracking(true);
    setSectionsClickable(false);
    setHighlightSections(false);
}

void PlayersHeaderView::setSortKey(QString key) {
    key_ = std::move(key);
    viewport()->update();
}

void PlayersHeaderView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    const KvTokens& t = KvTokens::of(this);
    p.fillRect(viewport()->rect(), t.background);
    p.end();
    QHeaderView::paintEvent(e);
    QPainter line(viewport());
    line.fillRect(QRect(kRosterInset, height() - 1, width() - 2 * kRosterInset, 1), t.line);
}

void PlayersHeaderView::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const {
    const KvTokens& t = KvTokens::of(this);
    p->save();
    p->fillRect(rect, t.background);
    const QString label = PlayersTableModel::headerLabel(logicalIndex);
    if (!label.isEmpty()) {
        const QString key = PlayersTableModel::sortKeyOf(logicalIndex);
        const QRectF box = rosterCellBox(rect, logicalIndex);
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

void PlayersHeaderView::mouseMoveEvent(QMouseEvent* e) {
    const int section = logicalIndexAt(e->position().toPoint());
    setCursor(section >= 0 && !PlayersTableModel::sortKeyOf(section).isEmpty() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (section != hovered_) {
        hovered_ = section;
        viewport()->update();
    }
}

void PlayersHeaderView::leaveEvent(QEvent*) {
    hovered_ = -1;
    viewport()->update();
}

void PlayersHeaderView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int section = logicalIndexAt(e->position().toPoint());
    if (section < 0) return;
    const QString key = PlayersTableModel::sortKeyOf(section);
    if (!key.isEmpty()) emit sortRequested(key);
}

// ---- rows -----------------------------------------------------------------------------------

namespace {

class PlayersRowDelegate : public QStyledItemDelegate {
public:
    explicit PlayersRowDelegate(MacOSPlayersTable* table) : QStyledItemDelegate(table), table_(table) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(100, MacOSPlayersTable::kRowHeight); }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const PlayersTableModel*>(index.model());
        const CoachPlayerListItem& item = model->players()[size_t(index.row())];
        const KvTokens& t = KvTokens::of(table_);
        const bool hover = table_->hoveredRow() == index.row();
        const bool current = table_->view()->hasFocus() && table_->view()->currentIndex().row() == index.row();
        const QRect r = option.rect;
        const QColor bg = hover ? mixColor(t.background, t.accent, 0.06) : t.background;
        const double scale = table_->textScale();
        const int column = index.column();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, bg);
        const int lineLeft = column == PlayersTableModel::playerColumn ? r.left() + kRosterInset : r.left();
        const int lineRight = column == PlayersTableModel::actionsColumn ? r.right() - kRosterInset : r.right();
        p->fillRect(QRect(lineLeft, r.bottom(), lineRight - lineLeft + 1, 1), t.line);
        if (column == PlayersTableModel::playerColumn) {
            if (hover) p->fillRect(QRect(r.left(), r.top(), 2, r.height()), t.accent);
            if (current) p->fillRect(QRect(r.left() + kRosterInset - 8, r.top() + 8, 2, r.height() - 16), t.ink);
        }
        const QRectF box = rosterCellBox(r, column);
        const QString text = PlayersTableModel::cellText(item, column);
        auto draw = [&](TextStyle style, const QColor& color, const QString& s, const QRectF& at) {
            style.color = t.readable(color, bg);
            KvText::draw(*p, at, style, s, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
        };
        const TextStyle mono = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 1.0});
        const TextStyle figures =
            KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
        switch (column) {
        case PlayersTableModel::playerColumn: {
            const QRectF square(box.left(), r.center().y() - 13.5, 28, 28);
            const QColor fill = hover ? t.accent : t.raised;
            KvPaint::box(*p, square, 4, fill, hover ? t.accent : t.line);
            TextStyle initials = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 800, .letterSpacing = 0.5});
            initials.color = hover ? t.onFill(t.accent) : t.readable(t.ink, fill);
            KvText::draw(*p, square, initials, MacOSPlayersPage::_initials(text), {.alignment = Qt::AlignCenter, .textScale = scale});
            draw(KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), t.ink, text, box.adjusted(40, 0, 0, 0));
            break;
        }
        case PlayersTableModel::positionColumn:
        case PlayersTableModel::lastSessionColumn: draw(mono, text == QStringLiteral("—") ? t.inkSubtle : t.inkMuted, text, box); break;
        case PlayersTableModel::ageColumn:
        case PlayersTableModel::sessionsColumn:
        case PlayersTableModel::distanceColumn: draw(figures, text == QStringLiteral("—") ? t.inkSubtle : t.ink, text, box); break;
        case PlayersTableModel::actionsColumn:
            if (hover)
                paintKvIcon(*p, QRectF(box.left() + (box.width() - 20) / 2, r.center().y() - 10, 20, 20), KvIcon::material(0xe5d3), 20,
                            t.readable(t.inkMuted, bg, 3.0));
            break;
        default: break;
        }
        p->restore();
    }

private:
    MacOSPlayersTable* table_;
};

} // namespace

// ---- table ----------------------------------------------------------------------------------

MacOSPlayersTable::MacOSPlayersTable(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("MacOSPlayersTable"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("playersTableView"));
    view_->setAccessibleName(QStringLiteral("Players"));
    model_ = new PlayersTableModel(this);
    header_ = new PlayersHeaderView(view_);
    connect(header_, &PlayersHeaderView::sortRequested, this, &MacOSPlayersTable::sortRequested);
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
    view_->setItemDelegate(new PlayersRowDelegate(this));
    view_->setAutoFillBackground(false);
    view_->viewport()->setAutoFillBackground(false);
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    v->addWidget(view_);
}

const CoachPlayerListItem* MacOSPlayersTable::itemAt(int row) const {
    if (row < 0 || row >= int(model_->players().size())) return nullptr;
    return &model_->players()[size_t(row)];
}

QRect MacOSPlayersTable::rowRect(int row) const {
    return view_->visualRect(model_->index(row, 0)).united(view_->visualRect(model_->index(row, PlayersTableModel::columnCount_ - 1)));
}

void MacOSPlayersTable::setPlayers(std::vector<CoachPlayerListItem> players, const QString& sortKey) {
    header_->setSortKey(sortKey);
    model_->setPlayers(std::move(players));
    if (hovered_ >= model_->rowCount()) setHovered(-1);
    layoutColumns();
    view_->viewport()->update();
}

void MacOSPlayersTable::setHovered(int row) {
    if (row == hovered_) return;
    hovered_ = row;
    view_->viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    view_->viewport()->update();
}

void MacOSPlayersTable::layoutColumns() {
    const int w = view_->viewport()->width();
    int fixed = 2 * kRosterInset;
    for (int c = 0; c < PlayersTableModel::columnCount_; ++c) fixed += kRosterWidths[c] + (c == PlayersTableModel::actionsColumn ? 0 : kRosterGap);
    const int player = std::max(160, w - fixed);
    for (int c = 0; c < PlayersTableModel::columnCount_; ++c) {
        int s = (c == PlayersTableModel::playerColumn ? player : kRosterWidths[c]) + (c == PlayersTableModel::actionsColumn ? 0 : kRosterGap);
        if (c == PlayersTableModel::playerColumn || c == PlayersTableModel::actionsColumn) s += kRosterInset;
        header_->resizeSection(c, s);
    }
}

void MacOSPlayersTable::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutColumns();
}

bool MacOSPlayersTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: setHovered(view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row()); break;
        case QEvent::Leave: setHovered(-1); break;
        case QEvent::Resize: layoutColumns(); break;
        case QEvent::MouseButtonDblClick:
            // The first click has opened the player already.
            doubleClicked_ = true;
            return true;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (std::exchange(doubleClicked_, false)) return true;
            const QModelIndex i = view_->indexAt(m->position().toPoint());
            const CoachPlayerListItem* item = itemAt(i.row());
            if (!item) break;
            const CoachPlayerListItem chosen = *item;
            if (m->button() == Qt::LeftButton) {
                view_->setCurrentIndex(i);
                emit activated(chosen);
                return true;
            }
            if (m->button() == Qt::RightButton) {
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
        const CoachPlayerListItem* item = itemAt(row);
        if (menuKey) {
            if (item) {
                const CoachPlayerListItem chosen = *item;
                emit menuRequested(chosen, view_->viewport()->mapToGlobal(rowRect(row).center()));
            }
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            if (item) {
                const CoachPlayerListItem chosen = *item;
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
