/*
 * Draws session templates as a scrolling grid of cards and turns mouse and key input on them into
 * signals. The model holds one template per row, the list view lays out whole-pixel cells, and the
 * delegate paints a card into the rectangle that cardArea() computes from the exact card size.
 * place() is the hub of the geometry: it derives columns and card size from the viewport's width,
 * then refreshes the scroll range. Hit testing and tooltips use the same rectangle, so a change to
 * its insets belongs in paint(), helpEvent() and cardRect() together.
 */
#include "app/pages/templates/desktop/components/macos_template_grid.h"

#include "app/design_system/desktop_icons.h"
#include "app/design_system/desktop_styling.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/pages/templates/desktop/components/macos_template_preview_panel.h"
#include "app/theme/kv/kv_theme.h"
#include "app/theme/kv/kv_tokens.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/base/json.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <utility>

namespace kv {

namespace {

QColor gridOver(const QColor& under, const QColor& fill) {
    const double a = fill.alphaF();
    return QColor::fromRgbF(under.redF() * (1 - a) + fill.redF() * a, under.greenF() * (1 - a) + fill.greenF() * a,
                            under.blueF() * (1 - a) + fill.blueF() * a);
}

// Both the space between cards and the margin around them; place(), cardArea() and
// updateGeometries() must agree on it.
constexpr double kGridGap = 12;

// Falls back to a factor of 1 where the widget has no theme manager.
double gridTextScale(const QWidget* w) {
    if (const ThemeManager* m = ThemeManager::of(w)) return m->textScaler().factor;
    return 1.0;
}

// Whether a press comes from the secondary button alone of a mouse (touch and pen never open the menu).
bool gridSecondaryPress(const QMouseEvent* e) {
    // Compares the whole button state, so a right press while the left button is held does not
    // count.
    return e->buttons() == Qt::RightButton && e->pointingDevice() && e->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
}

} // namespace

// The limits are tested from the widest down and are inclusive: 900 gives 3 columns, 899.5 gives
// 2.
int templateGridColumns(double width) {
    if (width >= 1200) return 4;
    if (width >= 900) return 3;
    if (width >= 600) return 2;
    return 1;
}

// The match ignores case; an unknown or empty sport gets the star.
KvIcon templateCardSportIcon(const QString& sport) {
    const QString s = sport.toLower();
    if (s == QLatin1String("rugby")) return DesktopIcons::sportscourt();
    if (s == QLatin1String("soccer")) return DesktopIcons::circle();
    if (s == QLatin1String("hockey") || s == QLatin1String("netball")) return DesktopIcons::fitness();
    if (s == QLatin1String("cricket")) return DesktopIcons::grid();
    return DesktopIcons::star();
}

// The order is the painted order from left to right. helpEvent() pairs these texts with icon
// positions by index, so a new entry needs its icon at the same place in paint().
QStringList templateCardStatusIcons(const SessionTemplateModel& t) {
    QStringList out;
    if (t.isSystemTemplate) out << QStringLiteral("System Template");
    if (t.isPublic) out << QStringLiteral("Public");
    return out;
}

// Gives for example "Rugby · 3 drills · 45m". A missing drill list counts as 0, and a missing
// duration drops its part with the separator. The card paints its footer piece by piece, so a
// change of wording here has to be repeated in paint().
QString templateCardFooterText(const SessionTemplateModel& t) {
    QString text = templateCapitalized(t.sport) + QStringLiteral(" · ") + QString::number(t.templateDrills ? t.templateDrills->size() : 0) +
                   QStringLiteral(" drills");
    if (t.expectedDurationMinutes) text += QStringLiteral(" · ") + QString::number(*t.expectedDurationMinutes) + QStringLiteral("m");
    return text;
}

// Rows are keyed by id, with an empty key for a template that has none; the JSON comparison then
// tells whether a row with a known key has changed.
TemplateGridModel::TemplateGridModel(std::vector<SessionTemplateModel> templates, QObject* parent)
    : KvRowsModel<SessionTemplateModel>([](const SessionTemplateModel& t) { return t.id.value_or(QString()); }, parent, 1,
                                        // Templates compare by id alone: a card changes with any field.
                                        [](const SessionTemplateModel& a, const SessionTemplateModel& b) { return a.toJson() == b.toJson(); }) {
    setRows(std::move(templates));
}

QVariant TemplateGridModel::rowData(const SessionTemplateModel& t, int, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return t.name;
    // Joins what the card shows as pictures and text into one spoken line: activity, status,
    // description if there is one, then the footer.
    case Qt::AccessibleDescriptionRole: {
        QStringList parts{templateActivityLabel(t.activity)};
        parts << templateCardStatusIcons(t);
        if (t.description && !t.description->isEmpty()) parts << *t.description;
        parts << templateCardFooterText(t);
        return parts.join(QStringLiteral(", "));
    }
    default: return {};
    }
}

// A linear search that returns the first match. Two absent ids compare equal, so a template
// without an id finds the first row without one.
int TemplateGridModel::rowOf(const std::optional<QString>& id) const {
    for (int i = 0; i < size(); ++i)
        if (row(i).id == id) return i;
    return -1;
}

TemplateCardDelegate::TemplateCardDelegate(const TemplateGridModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

// The view's grid size wins once place() has set it; card size plus gap serves a view without a
// grid.
QSize TemplateCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    if (const auto* view = qobject_cast<const QListView*>(option.widget); view && view->gridSize().isValid()) return view->gridSize();
    return QSize(int(std::round(card_.width() + kGridGap)), int(std::round(card_.height() + kGridGap)));
}

// The returned colours are opaque blends, which paint() needs for its contrast choices. Selection
// is tested before hover, so a selected card looks the same with or without the pointer and its
// fade has no visible effect.
QColor TemplateCardDelegate::backgroundColor(const QWidget* view, bool selected, bool hovered) const {
    const KvTokens& t = KvTokens::of(view);
    const QColor surface = t.isDark() ? gridOver(t.background, withOpacity(Qt::white, 0.03)) : QColor(Qt::white);
    if (selected) return gridOver(surface, withOpacity(t.accent, 0.1));
    if (hovered) return gridOver(surface, KvLook::of(view).hover);
    return surface;
}

// Paints the card from back to front: shadow, box, chip and status icons, name, description,
// footer. The painter's state is saved and restored around it because the view uses the same
// painter for other cards.
void TemplateCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The index may be out of step with the model, and templateAt() needs an existing row.
    if (!index.isValid() || index.row() >= model_->rowCount()) return;
    const SessionTemplateModel& tpl = model_->templateAt(index.row());
    const auto* grid = qobject_cast<const MacOSTemplateGrid*>(option.widget);
    const QWidget* w = option.widget;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // In the grid the hover state comes from the grid's own tracking, which also covers the pixels
    // where cell and card differ; another view falls back to the style's flag.
    const bool hovered = grid ? grid->hoveredRow() == index.row() : option.state.testFlag(QStyle::State_MouseOver);
    const double hoverLevel = grid ? grid->hoverLevel(index.row()) : hovered ? 1.0 : 0.0;
    // The cell in option.rect is rounded down to whole pixels, so the card is placed by the exact
    // layout instead.
    const QRect area = grid ? grid->cardArea(index.row()) : option.rect;
    QPainter& p = *painter;
    p.save();
    // Replaces the clip with the card's own area, which holds the shadow as well as the box.
    p.setClipRect(area);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = KvTokens::of(w);
    const double scale = gridTextScale(w);
    // Takes off the shadow's room: 4 at the sides, 2 above and 6 below, more at the bottom because
    // the shadow is shifted down by 2. cardRect() and helpEvent() use the same insets.
    const QRectF r = QRectF(area).adjusted(4, 2, -4, -6);
    if (hovered && !selected) KvPaint::shadows(p, r, 8, {KvShadow{QPointF(0, 2), 8, 0, withOpacity(Qt::black, 0.08)}});
    // The two ends skip the mixing, so a settled card gets its exact colour; in between, a level
    // of 0.25 lies a quarter of the way to the hover colour.
    const QColor bg = hoverLevel >= 1 ? backgroundColor(w, selected, true)
                      : hoverLevel <= 0 ? backgroundColor(w, selected, false)
                                        : mixColor(backgroundColor(w, selected, false), backgroundColor(w, selected, true), hoverLevel);
    const QColor border = selected ? t.accent : KvLook::of(w).stroke;
    // The half-pixel inset centres a 1 wide stroke on a row of pixels, which keeps it sharp.
    KvPaint::box(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 8, bg, border, selected ? 2 : 1);
    const double pad = 12;
    paintTemplateActivityChip(p, t, scale, QPointF(r.left() + pad, r.top() + pad), tpl.activity, true, bg);
    // Left edge of the rightmost icon, which is 14 wide.
    double x = r.right() - pad - 14;
    // Right to left: the globe is the last icon.
    if (tpl.isPublic) {
        paintKvIcon(p, QRectF(x, r.top() + pad, 14, 20), DesktopIcons::globe(), 14, t.readable(t.accent, bg, 3));
        // One icon's width of 14 plus a gap of 8. Without a globe the lock moves into the
        // rightmost place.
        x -= 22;
    }
    if (tpl.isSystemTemplate) paintKvIcon(p, QRectF(x, r.top() + pad, 14, 20), DesktopIcons::lock(), 14, t.readable(t.inkMuted, bg, 3));
    TextStyle name = KvTheme::sansStyle({.fontSize = 15, .fontWeight = 600});
    name.color = t.ink;
    // Below the chip: its height of 20 and a gap of 8.
    double y = r.top() + pad + 28;
    KvText::draw(p, QRectF(r.left() + pad, y, r.width() - 2 * pad, 22), name, tpl.name,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    y += 26;
    const double footerH = 32;
    if (tpl.description && !tpl.description->isEmpty()) {
        TextStyle d = KvTheme::sansStyle({.fontSize = 12, .height = 1.35});
        d.color = t.readable(t.inkMuted, bg);
        // What is left between the name and the footer, less 4 of air. A card 200 high has 200 -
        // 32 - 66 - 4 = 98.
        const double room = r.bottom() - footerH - y - 4;
        const double line = KvText::lineHeight(d, scale);
        // Shows whole lines only, two at most. On a card 100 high the room is -2, which clamps to
        // 0 and leaves the description out.
        const int lines = std::clamp(int(room / line), 0, 2);
        if (lines > 0)
            KvText::draw(p, QRectF(r.left() + pad, y, r.width() - 2 * pad, line * lines), d, *tpl.description,
                         {.maxLines = lines, .ellipsis = true, .textScale = scale});
    }
    // The tinted footer, inside the border (2 wide when selected).
    const double bw = selected ? 2 : 1;
    // Stays inside the border at the sides and the bottom, so the footer's fill does not paint
    // over the accent line of a selected card.
    const QRectF foot(r.left() + bw, r.bottom() - footerH, r.width() - 2 * bw, footerH - bw);
    // The card's corner radius of 8 less the border's width, to follow the border's inner edge.
    QPainterPath clip = KvPaint::roundedPath(foot, 0, 8 - bw);
    const QColor footFill = gridOver(bg, t.isDark() ? withOpacity(Qt::white, 0.03) : withOpacity(Qt::black, 0.03));
    p.fillPath(clip, footFill);
    TextStyle f = KvTheme::sansStyle({.fontSize = 11, .fontWeight = 500});
    // Contrast is taken against the footer's own fill, which differs from the card's.
    f.color = t.readable(t.inkMuted, footFill);
    double fx = foot.left() + pad - 1;
    // Draws an icon and its text at fx and moves fx on for the next one, so the order of the calls
    // is the order on screen.
    auto item = [&](const KvIcon& icon, const QString& text) {
        paintKvIcon(p, QRectF(fx, foot.top(), 12, foot.height()), icon, 12, f.color.value_or(t.inkMuted));
        fx += 16;
        const double tw = KvText::measure(f, text, KvText::kUnbounded, {.textScale = scale}).width() + 1;
        // The text is cut at 4 before the footer's end, but fx below still advances by the full
        // width. An overlong sport thus pushes fx past the edge, and the test before the duration
        // sees that.
        KvText::draw(p, QRectF(fx, foot.top(), std::min(tw, foot.right() - fx - 4), foot.height()), f, text,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
        fx += tw + 12;
    };
    item(templateCardSportIcon(tpl.sport), templateCapitalized(tpl.sport));
    item(DesktopIcons::listBullet(), QString::number(tpl.templateDrills ? tpl.templateDrills->size() : 0) + QStringLiteral(" drills"));
    // The duration is the first thing to go: with less than 30 left it is not drawn.
    if (tpl.expectedDurationMinutes && fx < foot.right() - 30)
        item(DesktopIcons::clock(), QString::number(*tpl.expectedDurationMinutes) + QStringLiteral("m"));
    p.restore();
}

// The icons are painted, not widgets, so their boxes are worked out again here with the numbers
// paint() uses: 12 from the edge, 14 by 20 in size, 22 apart.
bool TemplateCardDelegate::helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (e->type() != QEvent::ToolTip || !index.isValid()) return QStyledItemDelegate::helpEvent(e, view, option, index);
    const auto* grid = qobject_cast<const MacOSTemplateGrid*>(view);
    const QRectF r = QRectF(grid ? grid->cardArea(index.row()) : option.rect).adjusted(4, 2, -4, -6);
    double x = r.right() - 12 - 14;
    const QStringList icons = templateCardStatusIcons(model_->templateAt(index.row()));
    // Walks from the last text to the first because the icons are placed from the right. With both
    // present, "Public" is tested at the right edge and "System Template" 22 further left.
    for (int i = int(icons.size()) - 1; i >= 0; --i) {
        if (QRectF(x, r.top() + 12, 14, 20).contains(e->pos())) {
            QToolTip::showText(e->globalPos(), icons[i], view);
            return true;
        }
        x -= 22;
    }
    QToolTip::hideText();
    // Reported as handled even when no icon was hit, so that the base class does not show a tip of
    // its own.
    return true;
}

// The order matters: place() and updateGeometries() use the model and the delegate, so both exist
// before the settings below, which can lay out the view. setModel() creates the selection model
// that setTemplates() needs.
MacOSTemplateGrid::MacOSTemplateGrid(const std::vector<SessionTemplateModel>& templates, std::optional<SessionTemplateModel> selected,
                                     QWidget* parent)
    : QListView(parent), fadeMs_(KvLook::of(parent).hoverMs) {
    setObjectName(QStringLiteral("MacOSTemplateGrid"));
    fadeTimer_ = new QTimer(this);
    fadeTimer_->setInterval(16);
    connect(fadeTimer_, &QTimer::timeout, this, &MacOSTemplateGrid::stepFade);
    model_ = new TemplateGridModel({}, this);
    delegate_ = new TemplateCardDelegate(model_, this);
    setViewMode(QListView::IconMode);
    // Icon mode by itself lets items be dragged about; this holds them in their cells.
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    // The gap is part of the cell size set in place(), so spacing here would count it twice.
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Brings the hover events whose leave part viewportEvent() uses to clear the hovered card.
    viewport()->setAttribute(Qt::WA_Hover, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button pressed, or the hover would follow drags alone.
    viewport()->setMouseTracking(true);
    restyle();
    setModel(model_);
    setItemDelegate(delegate_);
    setTemplates(templates, selected);
    // A click waits out the double-click interval, so that a double click is no click.
    clickTimer_ = new QTimer(this);
    clickTimer_->setSingleShot(true);
    clickTimer_->setInterval(QApplication::doubleClickInterval());
    connect(clickTimer_, &QTimer::timeout, this, [this] {
        // Clears the pending row while reading it, so one click is reported once. The range test
        // is needed because the list may have become shorter during the wait.
        const int row = std::exchange(clickedRow_, -1);
        if (row < 0 || row >= model_->rowCount()) return;
        emit cardClicked(row);
        emit templateClicked(model_->templateAt(row));
    });
    place();
}

// Replaces the rows, then brings hover and selection in line with them. A selected template that
// is absent from the new list clears the selection.
void MacOSTemplateGrid::setTemplates(const std::vector<SessionTemplateModel>& templates, const std::optional<SessionTemplateModel>& selected) {
    model_->setRows(templates);
    // With the pointer on row 5 and four rows left, the hover would name a card that is gone.
    if (hoveredRow_ >= model_->rowCount()) setHovered(-1);
    const int row = selected ? model_->rowOf(selected->id) : -1;
    if (row < 0) selectionModel()->clear();
    else if (selectedRow() != row) {
        // A selection from outside leaves the place in the grid as it is.
        const bool scrolls = hasAutoScroll();
        // Changing the current index makes the view scroll to it while auto scroll is on, so it is
        // switched off for this step and then put back as it was.
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
        setAutoScroll(scrolls);
    }
}

void MacOSTemplateGrid::restyle() {
    // On the view itself, so that the layout reserves the thin bar's width, not the style's.
    const KvTokens& t = KvTokens::of(this);
    const QString css = QStringLiteral("QListView { background: transparent; border: none; }") + thinScrollBarStyle(t);
    // Setting a style sheet can raise change events that lead back here through changeEvent(); the
    // comparison ends that round and spares needless restyling.
    if (styleSheet() != css) setStyleSheet(css);
}

void MacOSTemplateGrid::changeEvent(QEvent* e) {
    QListView::changeEvent(e);
    if (e->type() == QEvent::PaletteChange) restyle();
}

// The manager is looked up on show, when the view has its place in the widget tree, and again on
// later shows until one is found. The stored connection keeps repeated shows from connecting
// twice.
void MacOSTemplateGrid::showEvent(QShowEvent* e) {
    QListView::showEvent(e);
    // A style sheet of its own keeps the theme's palette changes from the view: the manager tells.
    if (!themeWatch_)
        if (ThemeManager* m = ThemeManager::of(this)) themeWatch_ = connect(m, &ThemeManager::themeChanged, this, &MacOSTemplateGrid::restyle);
    // Catches up with a theme change that came before the connection.
    restyle();
    // The cards take the width the view shows with.
    place();
}

// Single selection means the first index is the whole answer.
int MacOSTemplateGrid::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.front().row();
}

QRect MacOSTemplateGrid::cardArea(int row) const {
    // Cards sit where the free layout put them: the cells only place the rows and columns.
    const int cols = std::max(1, cols_);
    // Rows fill from left to right. With 4 columns and cards of 280 by 200, row 5 is the second
    // card of the second line: x = 12 + 292 - 4 = 300, y = 12 + 212 - 2 = 222, size 288 by 208,
    // before the scroll offset is taken off.
    const int r = row / cols, col = row % cols;
    const double x = kGridGap + col * (card_.width() + kGridGap) - 4;
    const double y = kGridGap + r * (card_.height() + kGridGap) - 2;
    return QRect(int(std::round(x)), int(std::round(y)), int(std::round(card_.width() + 8)), int(std::round(card_.height() + 8)))
        .translated(-horizontalOffset(), -verticalOffset());
}

// Undoes the shadow's room: the area at 300, 222 of 288 by 208 gives the box at 304, 224 of 280 by
// 200.
QRect MacOSTemplateGrid::cardRect(int row) const { return cardArea(row).adjusted(4, 2, -4, -6); }

// Asks the view's layout first and falls back to a search of the cards. The areas of neighbours do
// not overlap, being 12 apart and widened by 8 in sum, so a point belongs to one card or to none.
int MacOSTemplateGrid::rowAt(QPoint viewportPosition) const {
    const QModelIndex index = indexAt(viewportPosition);
    if (index.isValid() && cardArea(index.row()).contains(viewportPosition)) return index.row();
    // The cells and the cards differ by a pixel or two at the edges.
    for (int row = 0; row < model_->rowCount(); ++row)
        if (cardArea(row).contains(viewportPosition)) return row;
    return -1;
}

// Read from the present width, while cols_ keeps the value of the last place().
int MacOSTemplateGrid::columns() const { return templateGridColumns(viewport()->width()); }

void MacOSTemplateGrid::resizeEvent(QResizeEvent* e) {
    QListView::resizeEvent(e);
    place();
}

void MacOSTemplateGrid::place() {
    const double w = viewport()->width();
    cols_ = templateGridColumns(w);
    // Takes off the two outer margins and the gaps between columns. At a width of 1000 there are 3
    // columns: (1000 - 24 - 24) / 3 = 317.3. The lower bound keeps a card's size positive in a
    // view too narrow for its margins.
    const double cardW = std::max(1.0, (w - 2 * kGridGap - (cols_ - 1) * kGridGap) / cols_);
    card_ = QSizeF(cardW, cardW / 1.4);
    delegate_->setCardSize(card_);
    // Whole cells no wider than the cards' pitch, so that a row always holds its columns.
    const QSize cell(std::max(1, int(std::floor(cardW + kGridGap))), std::max(1, int(std::floor(card_.height() + kGridGap))));
    // A new cell size makes the view lay out again. If rounding leaves the cell the same, the card
    // may still have changed by a fraction, so a repaint is enough.
    if (gridSize() != cell) setGridSize(cell);
    else viewport()->update();
    // The scroll range depends on the exact card height, which can change while the cell does not.
    updateGeometries();
}

void MacOSTemplateGrid::updateGeometries() {
    // The base sets the range of the cells alone, which may cut the offset shown.
    const int offset = verticalScrollBar()->value();
    QListView::updateGeometries();
    // The range covers the margins below the last row too.
    const int n = model_ ? model_->rowCount() : 0;
    const int cols = std::max(1, cols_);
    // Rounds up, so a partly filled last line counts. Five cards in 4 columns make 2 lines; at a
    // height of 200 that is 24 + 400 + 12 = 436, and a viewport of 300 scrolls from 0 to 136.
    const int rows = n == 0 ? 0 : (n + cols - 1) / cols;
    const int height = int(std::ceil(2 * kGridGap + rows * card_.height() + std::max(0, rows - 1) * kGridGap));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    // Goes back to the offset held before the base call; the bar clamps it if the new range is
    // shorter.
    verticalScrollBar()->setValue(offset);
}

// The base class is not called, since its handler would select the pressed card. The menu opens on
// the press, not the release.
void MacOSTemplateGrid::mousePressEvent(QMouseEvent* e) {
    const int row = rowAt(e->position().toPoint());
    if (gridSecondaryPress(e)) {
        if (row >= 0) emit templateMenuRequested(model_->templateAt(row), e->globalPosition().toPoint());
        e->accept();
        return;
    }
    // The page keeps the selection: a press only takes the focus.
    if (e->button() == Qt::LeftButton) {
        // Is -1 for a press between cards, which the release then ignores.
        pressedRow_ = row;
        setFocus(Qt::MouseFocusReason);
    }
    e->accept();
}

void MacOSTemplateGrid::mouseReleaseEvent(QMouseEvent* e) {
    // A click needs press and release on the same card; moving off it before letting go cancels.
    if (e->button() == Qt::LeftButton && pressedRow_ >= 0 && rowAt(e->position().toPoint()) == pressedRow_) {
        clickedRow_ = pressedRow_;
        clickTimer_->start();
    }
    pressedRow_ = -1;
    e->accept();
}

// Qt sends press, release, double click, release. The first release has started the click timer,
// so it is stopped here, and clearing pressedRow_ keeps the last release from starting it again.
void MacOSTemplateGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressedRow_ = -1;
    clickedRow_ = -1;
    clickTimer_->stop();
    const int row = rowAt(e->position().toPoint());
    if (row >= 0) emit templateDoubleClicked(model_->templateAt(row));
    e->accept();
}

void MacOSTemplateGrid::mouseMoveEvent(QMouseEvent* e) {
    setHovered(rowAt(e->position().toPoint()));
    e->accept();
}

// The map holds just the hovered card and those still fading out; a row that is absent is at 0.
double MacOSTemplateGrid::hoverLevel(int row) const {
    const auto it = hoverLevels_.find(row);
    return it == hoverLevels_.end() ? 0.0 : it->second;
}

// Moves the levels by the time really passed, not by a fixed amount per tick, so a late timer does
// not lengthen the fade. With fadeMs_ at 160, a tick of 16 ms adds or takes 0.1; a fadeMs_ of 0
// finishes in one step.
void MacOSTemplateGrid::stepFade() {
    const double step = fadeMs_ > 0 ? double(fadeClock_.restart()) / fadeMs_ : 1.0;
    for (auto it = hoverLevels_.begin(); it != hoverLevels_.end();) {
        const bool in = it->first == hoveredRow_;
        it->second = in ? std::min(1.0, it->second + step) : std::max(0.0, it->second - step);
        // A card that has faded out leaves the map; erase() hands back the next iterator, so the
        // loop stays valid.
        it = !in && it->second <= 0 ? hoverLevels_.erase(it) : std::next(it);
    }
    // Done when the map is empty or holds a single card at full level.
    const bool running = hoverLevels_.size() > 1 || (hoverLevels_.size() == 1 && hoverLevels_.begin()->second < 1);
    if (!running) fadeTimer_->stop();
    viewport()->update();
}

// The previous card needs no handling here: it stays in the map, and stepFade() lowers it because
// it is no longer the hovered row.
void MacOSTemplateGrid::setHovered(int row) {
    if (row == hoveredRow_) return;
    hoveredRow_ = row;
    // The fill fades (the shadow shows at once); a hidden view snaps.
    if (row >= 0) hoverLevels_.try_emplace(row, 0.0);
    if (!isVisible()) {
        hoverLevels_.clear();
        if (row >= 0) hoverLevels_[row] = 1.0;
    } else if (!fadeTimer_->isActive()) {
        // Started only with an idle timer; restarting the clock during a fade would lose the time
        // since the last step.
        fadeClock_.start();
        fadeTimer_->start();
    }
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A card's shadow reaches past its cell.
    viewport()->update();
}

bool MacOSTemplateGrid::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::Leave || e->type() == QEvent::HoverLeave) setHovered(-1);
    if (e->type() == QEvent::Resize) {
        // The base goes first, so that place() works with the new width. This also covers a scroll
        // bar that appears and narrows the viewport while the view keeps its size.
        const bool handled = QListView::viewportEvent(e);
        place();
        return handled;
    }
    return QListView::viewportEvent(e);
}

void MacOSTemplateGrid::openMenuAtCurrent() {
    // Takes the current card, else the selected one, else the first. An empty model yields an
    // invalid index and no menu.
    const QModelIndex current = currentIndex().isValid() ? currentIndex() : model_->index(std::max(0, selectedRow()));
    if (!current.isValid()) return;
    // Must come before cardRect(), whose result depends on the scroll offset.
    scrollTo(current);
    const QRect card = cardRect(current.row());
    emit templateMenuRequested(model_->templateAt(current.row()), viewport()->mapToGlobal(card.center()));
}

void MacOSTemplateGrid::contextMenuEvent(QContextMenuEvent* e) {
    // The mouse's menu opens on the press already.
    if (e->reason() == QContextMenuEvent::Keyboard) openMenuAtCurrent();
    e->accept();
}

void MacOSTemplateGrid::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Menu && !e->modifiers()) {
        openMenuAtCurrent();
        e->accept();
        return;
    }
    // The base handler moves the current index, so comparing before and after finds the keys that
    // really moved it. A change through setTemplates() does not pass here and sends no signal.
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(e);
    const QModelIndex now = currentIndex();
    // The keys move the page's selection.
    if (now.isValid() && now != before) emit currentTemplateMoved(model_->templateAt(now.row()));
}

} // namespace kv
