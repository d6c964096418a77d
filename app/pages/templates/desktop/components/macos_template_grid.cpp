#include "app/pages/templates/desktop/components/macos_template_grid.h"

#include "app/design_system/desktop_icons.h"
#include "app/design_system/desktop_styling.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/pages/templates/desktop/components/macos_template_preview_panel.h"
#include "app/theme/kv/kv_theme.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

QColor gridOver(const QColor& under, const QColor& fill) {
    const double a = fill.alphaF();
    return QColor::fromRgbF(under.redF() * (1 - a) + fill.redF() * a, under.greenF() * (1 - a) + fill.greenF() * a,
                            under.blueF() * (1 - a) + fill.blueF() * a);
}

constexpr double kGridGap = 12;

} // namespace

int templateGridColumns(double width) {
    if (width >= 1200) return 4;
    if (width >= 900) return 3;
    if (width >= 600) return 2;
    return 1;
}

KvIcon templateCardSportIcon(const QString& sport, bool macOS) {
    const QString s = sport.toLower();
    if (s == QLatin1String("rugby")) return DesktopIcons::sportscourt(macOS);
    if (s == QLatin1String("soccer")) return DesktopIcons::circle(macOS);
    if (s == QLatin1String("hockey") || s == QLatin1String("netball")) return DesktopIcons::fitness(macOS);
    if (s == QLatin1String("cricket")) return DesktopIcons::grid(macOS);
    return DesktopIcons::star(macOS);
}

TemplateCard::TemplateCard(const SessionTemplateModel& sessionTemplate, bool selected, bool macOS, QWidget* parent)
    : KvWidget(parent), template_(sessionTemplate), selected_(selected), macOS_(macOS), fill_(new KvColorAnim(this, macOS ? 100 : 83)) {
    setObjectName(QStringLiteral("templateCard"));
    setAccessibleName(sessionTemplate.name);
    trackHover(macOS ? 100 : 83);
    setClickable(true);
    setMouseTracking(true);
    // A click waits out the double-click interval, so that a double click is no click.
    clickTimer_ = new QTimer(this);
    clickTimer_->setSingleShot(true);
    clickTimer_->setInterval(QApplication::doubleClickInterval());
    connect(clickTimer_, &QTimer::timeout, this, &TemplateCard::clicked);
}

QStringList TemplateCard::statusIcons() const {
    QStringList out;
    if (template_.isSystemTemplate) out << QStringLiteral("System Template");
    if (template_.isPublic) out << QStringLiteral("Public");
    return out;
}

QString TemplateCard::footerText() const {
    QString text = templateCapitalized(template_.sport) + QStringLiteral(" · ") +
                   QString::number(template_.templateDrills ? template_.templateDrills->size() : 0) + QStringLiteral(" drills");
    if (template_.expectedDurationMinutes) text += QStringLiteral(" · ") + QString::number(*template_.expectedDurationMinutes) + QStringLiteral("m");
    return text;
}

QColor TemplateCard::backgroundColor() const {
    const KvTokens& t = tokens();
    const QColor surface = t.isDark() ? gridOver(t.background, withOpacity(Qt::white, 0.03)) : QColor(Qt::white);
    if (selected_) return gridOver(surface, withOpacity(t.accent, 0.1));
    if (hovered()) return gridOver(surface, macOS_ ? MacOSStyling::getHoverColor(this) : WindowsStyling::getHoverBackground(this));
    return surface;
}

void TemplateCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const QRectF r = QRectF(rect()).adjusted(4, 2, -4, -6);
    if (hovered() && !selected_) KvPaint::shadows(p, r, 8, {KvShadow{QPointF(0, 2), 8, 0, withOpacity(Qt::black, 0.08)}});
    const QColor bg = fill_->value(backgroundColor());
    const QColor border = selected_ ? t.accent : macOS_ ? MacOSStyling::getPanelBorderColor(this) : WindowsStyling::getCardStroke(this);
    KvPaint::box(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 8, bg, border, selected_ ? 2 : 1);
    const double pad = 12;
    paintTemplateActivityChip(p, this, QPointF(r.left() + pad, r.top() + pad), template_.activity, true, macOS_, bg);
    double x = r.right() - pad - 14;
    // Right to left: the globe is the last icon.
    if (template_.isPublic) {
        paintKvIcon(p, QRectF(x, r.top() + pad, 14, 20), DesktopIcons::globe(macOS_), 14, t.readable(t.accent, bg, 3));
        x -= 22;
    }
    if (template_.isSystemTemplate) paintKvIcon(p, QRectF(x, r.top() + pad, 14, 20), DesktopIcons::lock(macOS_), 14, t.readable(t.inkMuted, bg, 3));
    TextStyle name = KvTheme::sansStyle({.fontSize = 15, .fontWeight = 600});
    name.color = t.ink;
    double y = r.top() + pad + 28;
    KvText::draw(p, QRectF(r.left() + pad, y, r.width() - 2 * pad, 22), name, template_.name,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    y += 26;
    const double footerH = 32;
    if (template_.description && !template_.description->isEmpty()) {
        TextStyle d = KvTheme::sansStyle({.fontSize = 12, .height = 1.35});
        d.color = t.readable(t.inkMuted, bg);
        const double room = r.bottom() - footerH - y - 4;
        const double line = KvText::lineHeight(d, textScale());
        const int lines = std::clamp(int(room / line), 0, 2);
        if (lines > 0)
            KvText::draw(p, QRectF(r.left() + pad, y, r.width() - 2 * pad, line * lines), d, *template_.description,
                         {.maxLines = lines, .ellipsis = true, .textScale = textScale()});
    }
    // The tinted footer.
    // Inside the border (2 wide when selected).
    const double bw = selected_ ? 2 : 1;
    const QRectF foot(r.left() + bw, r.bottom() - footerH, r.width() - 2 * bw, footerH - bw);
    QPainterPath clip = KvPaint::roundedPath(foot, 0, 8 - bw);
    const QColor footFill = gridOver(bg, t.isDark() ? withOpacity(Qt::white, 0.03) : withOpacity(Qt::black, 0.03));
    p.fillPath(clip, footFill);
    TextStyle f = KvTheme::sansStyle({.fontSize = 11, .fontWeight = 500});
    f.color = t.readable(t.inkMuted, footFill);
    double fx = foot.left() + pad - 1;
    auto item = [&](const KvIcon& icon, const QString& text) {
        paintKvIcon(p, QRectF(fx, foot.top(), 12, foot.height()), icon, 12, f.color.value_or(t.inkMuted));
        fx += 16;
        const double w = KvText::measure(f, text, KvText::kUnbounded, {.textScale = textScale()}).width() + 1;
        KvText::draw(p, QRectF(fx, foot.top(), std::min(w, foot.right() - fx - 4), foot.height()), f, text,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
        fx += w + 12;
    };
    item(templateCardSportIcon(template_.sport, macOS_), templateCapitalized(template_.sport));
    item(DesktopIcons::listBullet(macOS_), QString::number(template_.templateDrills ? template_.templateDrills->size() : 0) + QStringLiteral(" drills"));
    if (template_.expectedDurationMinutes && fx < foot.right() - 30)
        item(DesktopIcons::clock(macOS_), QString::number(*template_.expectedDurationMinutes) + QStringLiteral("m"));
}

void TemplateCard::mousePressEvent(QMouseEvent* e) {
    // Only a press with the secondary button alone opens the menu, at once; touch and pen never.
    if (e->buttons() == Qt::RightButton && e->pointingDevice() &&
        e->pointingDevice()->type() == QInputDevice::DeviceType::Mouse) {
        emit secondaryPressed(e->globalPosition().toPoint());
        return;
    }
    if (e->button() == Qt::LeftButton) pressed_ = true;
}

void TemplateCard::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && pressed_ && rect().contains(e->position().toPoint())) clickTimer_->start();
    pressed_ = false;
}

void TemplateCard::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressed_ = false;
        clickTimer_->stop();
        emit doubleClicked();
    }
}

bool TemplateCard::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QRectF r = QRectF(rect()).adjusted(4, 2, -4, -6);
        double x = r.right() - 12 - 14;
        const QStringList icons = statusIcons();
        for (int i = icons.size() - 1; i >= 0; --i) {
            if (QRectF(x, r.top() + 12, 14, 20).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), icons[i], this);
                return true;
            }
            x -= 22;
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return KvWidget::event(e);
}

MacOSTemplateGrid::MacOSTemplateGrid(const std::vector<SessionTemplateModel>& templates, std::optional<SessionTemplateModel> selected, bool macOS,
                                     Callbacks callbacks, QWidget* parent)
    : KvScrollArea(new QWidget, Qt::Vertical, parent), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("MacOSTemplateGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    canvas_ = widget();
    canvas_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    for (const SessionTemplateModel& t : templates) {
        auto* card = new TemplateCard(t, selected && selected->id == t.id, macOS, canvas_);
        const SessionTemplateModel copy = t;
        connect(card, &TemplateCard::clicked, this, [this, copy] {
            if (callbacks_.onClick) callbacks_.onClick(copy);
        });
        connect(card, &TemplateCard::doubleClicked, this, [this, copy] {
            if (callbacks_.onDoubleClick) callbacks_.onDoubleClick(copy);
        });
        connect(card, &TemplateCard::secondaryPressed, this, [this, copy](QPoint at) {
            if (callbacks_.onContextMenu) callbacks_.onContextMenu(copy, at);
        });
        cards_.push_back(card);
    }
    // The coach's own scrolling ends a pending restore.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { pendingScroll_.reset(); });
    place();
}

void MacOSTemplateGrid::restoreScroll(int offset) {
    pendingScroll_ = offset > 0 ? std::optional<int>(offset) : std::nullopt;
    place();
}

int MacOSTemplateGrid::scrollOffset() const { return pendingScroll_.value_or(verticalScrollBar()->value()); }

int MacOSTemplateGrid::columns() const { return templateGridColumns(viewport()->width()); }

void MacOSTemplateGrid::resizeEvent(QResizeEvent* e) {
    KvScrollArea::resizeEvent(e);
    place();
}

void MacOSTemplateGrid::place() {
    const double w = viewport()->width();
    const int cols = templateGridColumns(w);
    const double cardW = std::max(1.0, (w - 2 * kGridGap - (cols - 1) * kGridGap) / cols);
    const double cardH = cardW / 1.4;
    // Cards draw 4 px inside their box at the sides (and 2/6 at top and bottom) for the shadow.
    for (size_t i = 0; i < cards_.size(); ++i) {
        const int row = int(i) / cols, col = int(i) % cols;
        const double x = kGridGap + col * (cardW + kGridGap) - 4;
        const double y = kGridGap + row * (cardH + kGridGap) - 2;
        cards_[i]->setGeometry(QRect(int(std::round(x)), int(std::round(y)), int(std::round(cardW + 8)), int(std::round(cardH + 8))));
    }
    const int rows = cards_.empty() ? 0 : (int(cards_.size()) + cols - 1) / cols;
    canvas_->resize(int(w), int(std::ceil(2 * kGridGap + rows * cardH + std::max(0, rows - 1) * kGridGap)));
    if (pendingScroll_ && isVisible() && viewport()->width() > 100) {
        verticalScrollBar()->setRange(0, std::max(0, canvas_->height() - viewport()->height()));
        verticalScrollBar()->setValue(*pendingScroll_);
        if (verticalScrollBar()->value() == *pendingScroll_) pendingScroll_.reset();
    }
}

} // namespace kv
