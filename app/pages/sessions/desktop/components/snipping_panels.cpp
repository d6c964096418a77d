#include "app/pages/sessions/desktop/components/snipping_panels.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// Material glyphs the desktop icon set has no picture for.
constexpr char32_t kScissorsGlyph = 0xe14e, kSplitGlyph = 0xe0b6, kSparkleGlyph = 0xe3e7, kRouteGlyph = 0xe8e4;

TextStyle snipButtonStyle() { return KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700, .letterSpacing = 0.3}); }
TextStyle snipHeading() { return KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}); }
TextStyle snipBody(int weight = 500, double size = 13) { return KvTheme::sansStyle({.fontSize = size, .fontWeight = weight}); }
TextStyle snipMono(double size = 11) { return KvTheme::monoStyle({.fontSize = size}); }

// The panels' fill: raised at 50 % over the page in the dark theme, surface in the light one.
QColor snipPanelFill(const KvTokens& t) { return t.isDark() ? mixColor(t.surface, t.raised, 0.5) : t.surface; }

KvLabel* snipLabel(const QString& text, const TextStyle& style, KvColor color, QWidget* parent) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

} // namespace

// Button ----------------------------------------------------------------------------------------

SnipButton::SnipButton(const QString& label, KvIcon icon, Kind kind, QColor color, QWidget* parent)
    : KvButtonBase(parent), label_(label), icon_(std::move(icon)), kind_(kind), color_(color) {
    setObjectName(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void SnipButton::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    setObjectName(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void SnipButton::setBusy(bool busy, bool keepText) {
    busy_ = busy;
    keepText_ = keepText;
    setActive(!busy);
    if (busy && !spinner_) {
        spinner_ = new KvSpinner(16, 2, this);
        spinner_->setColor(QColor(Qt::white));
    }
    if (spinner_) {
        spinner_->setVisible(busy);
        placeSpinner();
    }
    update();
}

void SnipButton::placeSpinner() {
    if (!spinner_) return;
    const QSize s = spinner_->sizeHint();
    if (keepText_ && !icon_.isNull()) spinner_->setGeometry(14, (height() - s.height()) / 2, s.width(), s.height());
    else spinner_->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
}

void SnipButton::resizeEvent(QResizeEvent* e) {
    KvButtonBase::resizeEvent(e);
    placeSpinner();
}

QColor SnipButton::tone() const { return role_ ? tokens().color(*role_) : color_; }

QColor SnipButton::backdrop() const { return backdrop_ ? backdrop_(tokens()) : snipPanelFill(tokens()); }

QSize SnipButton::sizeHint() const {
    const double w = KvButtonContent::width(this, snipButtonStyle(), label_, icon_, 18, 6);
    return QSize(int(std::ceil(w)) + (kind_ == Kind::plain ? 16 : 32), 36);
}

void SnipButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor c = tone();
    const QColor bg = backdrop();
    QColor ink;
    const bool on = isActive() || busy_;
    if (kind_ == Kind::filled) {
        QColor fill = on ? c : mixColor(bg, c, 0.35);
        if (hoverValue() > 0 && on) fill = mixColor(fill, t.onFill(fill), 0.08 * hoverValue());
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 6, 6);
        ink = t.onFill(fill);
    } else {
        if (kind_ == Kind::outlined) {
            p.setPen(QPen(withOpacity(c, on ? 1.0 : 0.4), 1));
            p.setBrush(hoverValue() > 0 ? withOpacity(c, 0.08 * hoverValue()) : QColor(Qt::transparent));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        } else if (hoverValue() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(c, 0.08 * hoverValue()));
            p.drawRoundedRect(r, 6, 6);
        }
        ink = t.readable(c, bg);
        if (!on) ink = withOpacity(ink, 0.5);
    }
    if (keyboardFocused()) KvPaint::focusRing(p, r, 6, kind_ == Kind::filled ? t.ink : t.accent);
    if (busy_ && !keepText_) return;
    const KvIcon icon = busy_ ? KvIcon() : icon_;
    KvButtonContent::paint(p, QRectF(rect()), snipButtonStyle(), label_, icon, 18, 6, ink, textScale());
}

// Sidebar list ------------------------------------------------------------------------------------

SnippingSegmentListModel::Row SnippingSegmentListModel::rowOf(const SnippingSegment& s, int i, bool selected,
                                                              const std::vector<GPSDataPoint>& points) {
    Row r;
    r.name = snippingSegmentName(s, i);
    r.times = SnippingTimes::atPosition(points, s.start) + QStringLiteral(" \u2013 ") + SnippingTimes::atPosition(points, s.end) +
              QStringLiteral("  (") + SnippingTimes::segmentDuration(points, s.start, s.end) + QStringLiteral(")");
    r.selected = selected;
    return r;
}

void SnippingSegmentListModel::setSegments(const std::vector<SnippingSegment>& segments, std::optional<int> selected,
                                           SharedGpsPoints points) {
    static const std::vector<GPSDataPoint> none;
    const std::vector<GPSDataPoint>& p = points ? *points : none;
    std::vector<Row> next;
    next.reserve(segments.size());
    for (int i = 0; i < int(segments.size()); ++i) next.push_back(rowOf(segments[size_t(i)], i, selected == i, p));
    if (next.size() != rows_.size()) {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
        return;
    }
    for (int i = 0; i < int(next.size()); ++i)
        if (!(next[size_t(i)] == rows_[size_t(i)])) {
            rows_[size_t(i)] = next[size_t(i)];
            emit dataChanged(index(i), index(i));
        }
}

int SnippingSegmentListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant SnippingSegmentListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case nameRole: return r.name;
    case timesRole: return r.times;
    case colorIndexRole: return index.row();
    case selectedRole: return r.selected;
    default: return {};
    }
}

SnippingSegmentDelegate::SnippingSegmentDelegate(QWidget* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}

QRectF SnippingSegmentDelegate::boxOf(const QRect& row) { return QRectF(row).adjusted(0, 0, 0, -8); }
// The buttons stand on the name's line, so the times below run the full width.
QRectF SnippingSegmentDelegate::removeRect(const QRect& row) {
    const QRectF b = boxOf(row);
    return QRectF(b.right() - 32, b.top() + 3, 26, 26);
}
QRectF SnippingSegmentDelegate::renameRect(const QRect& row) { return removeRect(row).translated(-30, 0); }

SnippingSegmentDelegate::Part SnippingSegmentDelegate::partAt(const QRect& row, const QPoint& pos) {
    if (removeRect(row).contains(pos)) return Part::remove;
    if (renameRect(row).contains(pos)) return Part::rename;
    return Part::body;
}

QSize SnippingSegmentDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return QSize(200, kRowHeight); }

void SnippingSegmentDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const KvTokens& t = KvTokens::of(owner_);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxOf(option.rect);
    const bool selected = index.data(SnippingSegmentListModel::selectedRole).toBool();
    const QColor c = snippingSegmentColor(index.row());
    const QColor panel = snipPanelFill(t);
    QColor fill;
    if (selected) {
        fill = mixColor(panel, c, 0.15);
        p->setPen(QPen(c, 2));
    } else {
        fill = t.raised;
        p->setPen(QPen(t.line, 1));
    }
    p->setBrush(fill);
    p->drawRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
    if (option.state & QStyle::State_HasFocus) KvPaint::focusRing(*p, box, 6, t.accent);
    p->setPen(Qt::NoPen);
    p->setBrush(c);
    p->drawRoundedRect(QRectF(box.left() + 10, box.center().y() - 14, 4, 28), 2, 2);
    const double textLeft = box.left() + 24, textRight = renameRect(option.rect).left() - 6;
    TextStyle name = snipBody(700, 13);
    name.color = t.readable(t.ink, fill);
    KvText::draw(*p, QRectF(textLeft, box.top() + 9, textRight - textLeft, 18), name, index.data(SnippingSegmentListModel::nameRole).toString(),
                 {.ellipsis = true});
    TextStyle times = snipMono(10);
    times.color = t.readable(t.inkMuted, fill);
    KvText::draw(*p, QRectF(textLeft, box.top() + 30, box.right() - 6 - textLeft, 16), times,
                 index.data(SnippingSegmentListModel::timesRole).toString(), {.ellipsis = true});
    paintKvIcon(*p, renameRect(option.rect), DesktopIcons::edit(macOS_), 16, t.readable(t.inkMuted, fill));
    paintKvIcon(*p, removeRect(option.rect), DesktopIcons::delete_(macOS_), 16, t.readable(t.red, fill, 3.0));
    p->restore();
}

bool SnippingSegmentDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || !option.rect.contains(e->position().toPoint())) return false;
        emit partClicked(index.row(), partAt(option.rect, e->position().toPoint()));
        return true;
    }
    return event->type() == QEvent::MouseButtonDblClick;
}

// Sidebar -----------------------------------------------------------------------------------------

class SnippingSidebar::Chip : public KvWidget {
public:
    Chip(KvIcon icon, KvColor color, QWidget* parent) : KvWidget(parent), icon_(std::move(icon)), color_(color) {}
    void setText(const QString& text) {
        text_ = text;
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        return QSize(int(std::ceil(KvText::measure(snipBody(600, 12), text_).width())) + 38, 28);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const QColor c = t.color(color_);
        const QColor fill = mixColor(snipPanelFill(t), c, 0.10);
        p.setPen(QPen(withOpacity(c, 0.3), 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const QColor ink = t.readable(c, fill);
        paintKvIcon(p, QRectF(6, 5, 18, 18), icon_, 14, ink);
        TextStyle s = snipBody(600, 12);
        s.color = ink;
        KvText::draw(p, QRectF(28, 0, width() - 32, height()), s, text_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
    }

private:
    KvIcon icon_;
    KvColor color_;
    QString text_;
};

SnippingSidebar::SnippingSidebar(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("snippingSidebar"));
    setFixedWidth(280);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 17, 16);
    v->setSpacing(12);
    v->addWidget(snipLabel(QStringLiteral("GPS Data"), snipHeading(), KvColor::ink, this));
    auto* chipRows = new QVBoxLayout();
    chipRows->setSpacing(8);
    auto* row1 = new QHBoxLayout();
    auto* row2 = new QHBoxLayout();
    row1->setSpacing(8);
    row2->setSpacing(8);
    chips_ << new Chip(KvIcon::material(MaterialIcons::locationOn), KvColor::green, this)
           << new Chip(DesktopIcons::clock(), KvColor::accent, this) << new Chip(KvIcon::material(kRouteGlyph), KvColor::accent, this)
           << new Chip(DesktopIcons::speedometer(), KvColor::red, this);
    row1->addWidget(chips_[0]);
    row1->addWidget(chips_[1]);
    row1->addStretch(1);
    row2->addWidget(chips_[2]);
    row2->addWidget(chips_[3]);
    row2->addStretch(1);
    chipRows->addLayout(row1);
    chipRows->addLayout(row2);
    v->addLayout(chipRows);
    v->addWidget(new KvDivider(this));
    auto* header = new QHBoxLayout();
    header->addWidget(snipLabel(QStringLiteral("Segments"), snipHeading(), KvColor::ink, this));
    header->addStretch(1);
    count_ = snipLabel(QStringLiteral("0/8"), snipMono(12), KvColor::inkMuted, this);
    count_->setObjectName(QStringLiteral("segmentCount"));
    header->addWidget(count_);
    v->addLayout(header);

    model_ = new SnippingSegmentListModel(this);
    delegate_ = new SnippingSegmentDelegate(this, this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("segmentList"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->setAccessibleName(QStringLiteral("Segments"));
    v->addWidget(list_, 1);
    connect(delegate_, &SnippingSegmentDelegate::partClicked, this, [this](int row, SnippingSegmentDelegate::Part part) {
        if (part == SnippingSegmentDelegate::Part::rename) emit renameRequested(row);
        else if (part == SnippingSegmentDelegate::Part::remove) emit deleteRequested(row);
        else emit segmentTapped(row);
    });
    // Enter on a row taps it; Delete removes it.
    connect(list_, &QListView::activated, this, [this](const QModelIndex& i) { emit segmentTapped(i.row()); });

    empty_ = new QWidget(this);
    auto* ev = new QVBoxLayout(empty_);
    ev->setContentsMargins(0, 24, 0, 24);
    ev->setSpacing(6);
    auto* emptyTitle = snipLabel(QStringLiteral("No segments yet"), snipBody(700, 14), KvColor::ink, empty_);
    auto* emptyHint = snipLabel(QStringLiteral("Click on the chart to add"), snipBody(500, 12), KvColor::inkMuted, empty_);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyHint->setAlignment(Qt::AlignCenter);
    ev->addWidget(emptyTitle);
    ev->addWidget(emptyHint);
    v->addWidget(empty_);
    v->addStretch(0);

    add_ = new SnipButton(QStringLiteral("Add Segment"), DesktopIcons::add(), SnipButton::Kind::filled, {}, this);
    add_->setRole(KvColor::accent);
    add_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    v->addWidget(add_);
    connect(add_, &SnipButton::tapped, this, &SnippingSidebar::addRequested);
}

void SnippingSidebar::setMacOS(bool macOS) {
    delegate_->setMacOS(macOS);
    add_->setIcon(DesktopIcons::add(macOS));
}

void SnippingSidebar::setRecording(SharedGpsPoints points, const SnippingPointStats& stats) {
    points_ = std::move(points);
    chips_[0]->setText(QString::number(stats.count()) + QStringLiteral(" pts"));
    chips_[1]->setText(SnippingTimes::formatDuration(stats.duration()));
    chips_[2]->setText(QString::number(stats.totalDistance() / 1000.0, 'f', 2) + QStringLiteral(" km"));
    chips_[3]->setText(QString::number(stats.maxSpeed(), 'f', 1) + QStringLiteral(" m/s"));
}

void SnippingSidebar::setSegments(const std::vector<SnippingSegment>& segments, std::optional<int> selected, int limit) {
    model_->setSegments(segments, selected, points_);
    count_->setText(QString::number(segments.size()) + QStringLiteral("/") + QString::number(limit));
    list_->setVisible(!segments.empty());
    empty_->setVisible(segments.empty());
    add_->setVisible(int(segments.size()) < limit);
}

QStringList SnippingSidebar::summaryTexts() const {
    QStringList out;
    for (Chip* c : chips_) out << c->text();
    return out;
}

QString SnippingSidebar::countText() const { return count_->text(); }

void SnippingSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), snipPanelFill(t));
    p.fillRect(QRect(width() - 1, 0, 1, height()), t.line);
}

// Toolbar -----------------------------------------------------------------------------------------

SnippingToolbar::SnippingToolbar(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("snippingToolbar"));
    setFixedHeight(56);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 8, 12, 9);
    h->setSpacing(8);
    close_ = new SnipButton(QStringLiteral("Cancel"), DesktopIcons::chevronLeft(), SnipButton::Kind::plain, {}, this);
    close_->setRole(KvColor::accent);
    // The page's way back.
    close_->setObjectName(QStringLiteral("pageBack"));
    h->addWidget(close_);
    h->addStretch(1);
    auto* title = snipLabel(QStringLiteral("Segment Session"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink, this);
    h->addWidget(title);
    h->addStretch(1);
    autoDetect_ = new SnipButton(QStringLiteral("Auto-detect"), KvIcon::material(kSparkleGlyph), SnipButton::Kind::plain, {}, this);
    autoDetect_->setRole(KvColor::accent);
    split_ = new SnipButton(QStringLiteral("SPLIT"), KvIcon::material(kSplitGlyph), SnipButton::Kind::plain, {}, this);
    clearAll_ = new SnipButton(QStringLiteral("Clear All"), DesktopIcons::delete_(), SnipButton::Kind::plain, {}, this);
    clearAll_->setRole(KvColor::red);
    h->addWidget(autoDetect_);
    h->addWidget(split_);
    h->addWidget(clearAll_);
    connect(close_, &SnipButton::tapped, this, &SnippingToolbar::closeRequested);
    connect(autoDetect_, &SnipButton::tapped, this, &SnippingToolbar::autoDetectRequested);
    connect(split_, &SnipButton::tapped, this, &SnippingToolbar::splitToggled);
    connect(clearAll_, &SnipButton::tapped, this, &SnippingToolbar::clearAllRequested);
}

void SnippingToolbar::setInputs(const Inputs& in) {
    close_->setIcon(DesktopIcons::chevronLeft(in.macOS));
    autoDetect_->setVisible(in.canAutoDetect && !in.autoDetecting);
    autoDetect_->setLabel(in.isMatch ? QStringLiteral("Auto-detect periods") : QStringLiteral("Auto-detect"));
    autoDetect_->setIcon(in.isMatch ? DesktopIcons::sportscourt(in.macOS) : KvIcon::material(kSparkleGlyph));
    split_->setLabel(in.splitMode ? QStringLiteral("EXIT SPLIT") : QStringLiteral("SPLIT"));
    split_->setIcon(in.splitMode ? DesktopIcons::close(in.macOS) : KvIcon::material(kSplitGlyph));
    split_->setRole(in.splitMode ? KvColor::red : KvColor::accent);
    clearAll_->setIcon(DesktopIcons::delete_(in.macOS));
    clearAll_->setVisible(in.canClearAll);
}

void SnippingToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), snipPanelFill(t));
    p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}

// Bottom bar --------------------------------------------------------------------------------------

SnippingBottomBar::SnippingBottomBar(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("snippingBottomBar"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 13, 12, 12);
    h->setSpacing(12);
    cancel_ = new SnipButton(QStringLiteral("Cancel"), {}, SnipButton::Kind::plain, {}, this);
    cancel_->setRole(KvColor::inkMuted);
    h->addWidget(cancel_);
    note_ = KvLabel::wrapping(QString(), snipBody(500, 12), KvColor::amber, this);
    note_->setObjectName(QStringLiteral("metricsNote"));
    note_->setReadableOn(KvColor::surface);
    note_->setMaxLines(2);
    h->addWidget(note_, 3);
    h->addStretch(1);
    trim_ = new SnipButton(QStringLiteral("TRIM"), {}, SnipButton::Kind::outlined, {}, this);
    trim_->setRole(KvColor::accent);
    saveFull_ = new SnipButton(QStringLiteral("Save Full Session"), {}, SnipButton::Kind::filled, {}, this);
    forPlayer_ = new SnipButton(QStringLiteral("Apply to Player"), {}, SnipButton::Kind::filled, {}, this);
    forAll_ = new SnipButton(QStringLiteral("Apply to Everyone"), {}, SnipButton::Kind::filled, {}, this);
    for (SnipButton* b : {saveFull_, forPlayer_, forAll_}) b->setRole(KvColor::accent);
    halfToggle_ = new KvWidget(this);
    auto* th = new QHBoxLayout(halfToggle_);
    th->setContentsMargins(1, 1, 1, 1);
    th->setSpacing(1);
    keepLeft_ = new SnipButton(QStringLiteral("KEEP LEFT"), {}, SnipButton::Kind::plain, {}, halfToggle_);
    keepRight_ = new SnipButton(QStringLiteral("KEEP RIGHT"), {}, SnipButton::Kind::plain, {}, halfToggle_);
    th->addWidget(keepLeft_);
    th->addWidget(keepRight_);
    applySplit_ = new SnipButton(QStringLiteral("APPLY SPLIT"), {}, SnipButton::Kind::filled, {}, this);
    applySplit_->setRole(KvColor::accent);
    for (QWidget* w : std::initializer_list<QWidget*>{trim_, saveFull_, forPlayer_, forAll_, halfToggle_, applySplit_}) h->addWidget(w);
    connect(cancel_, &SnipButton::tapped, this, &SnippingBottomBar::closeRequested);
    connect(trim_, &SnipButton::tapped, this, &SnippingBottomBar::trimRequested);
    connect(saveFull_, &SnipButton::tapped, this, &SnippingBottomBar::saveFullSessionRequested);
    connect(forPlayer_, &SnipButton::tapped, this, &SnippingBottomBar::storeForPlayerRequested);
    connect(forAll_, &SnipButton::tapped, this, &SnippingBottomBar::storeForAllRequested);
    connect(applySplit_, &SnipButton::tapped, this, &SnippingBottomBar::applySplitRequested);
    connect(keepLeft_, &SnipButton::tapped, this, [this] { emit keptHalfChosen(QStringLiteral("left")); });
    connect(keepRight_, &SnipButton::tapped, this, [this] { emit keptHalfChosen(QStringLiteral("right")); });
    setInputs({});
}

void SnippingBottomBar::setInputs(const Inputs& in) {
    const bool groupB = in.splitMode && in.splitMarker.has_value();
    trim_->setVisible(!groupB && in.canTrim && !in.splitMode && in.segmentCount == 1 && in.canCalculateMetrics);
    trim_->setIcon(in.macOS ? KvIcon() : KvIcon::material(kScissorsGlyph));
    saveFull_->setVisible(!groupB && in.canSaveFullSession);
    forPlayer_->setVisible(!groupB && in.canStoreForPlayer);
    forPlayer_->setIcon(in.macOS ? KvIcon() : DesktopIcons::person(false));
    forAll_->setVisible(!groupB && in.canStoreForAll);
    forAll_->setLabel(in.applyToAllMode ? QStringLiteral("Apply to All Players") : QStringLiteral("Apply to Everyone"));
    forAll_->setIcon(in.macOS ? KvIcon() : DesktopIcons::people(false));
    saveFull_->setBusy(in.processing);
    forPlayer_->setBusy(in.processing, !in.macOS);
    forAll_->setBusy(in.processing, !in.macOS);
    halfToggle_->setVisible(groupB);
    applySplit_->setVisible(groupB);
    applySplit_->setIcon(in.macOS ? KvIcon() : KvIcon::material(kSplitGlyph));
    applySplit_->setBusy(in.processing);
    if (!in.processing) applySplit_->setActive(in.canApplySplit);
    const bool left = in.keptHalf != QLatin1String("right");
    keepLeft_->setRole(left ? KvColor::accent : KvColor::inkMuted);
    keepRight_->setRole(left ? KvColor::inkMuted : KvColor::accent);
    const auto kept = [](const KvTokens& t) { return mixColor(t.surface, t.accent, 0.15); };
    const auto plain = [](const KvTokens& t) { return t.surface; };
    keepLeft_->setBackdrop(left ? std::function<QColor(const KvTokens&)>(kept) : plain);
    keepRight_->setBackdrop(left ? std::function<QColor(const KvTokens&)>(plain) : kept);
    for (SnipButton* b : {cancel_, trim_, saveFull_, forPlayer_, forAll_, applySplit_}) b->setBackdrop(plain);
    keepLeft_->setProperty("kept", left);
    keepRight_->setProperty("kept", !left);
    note_->setText(in.metricsNote);
    note_->setVisible(!in.metricsNote.isEmpty());
    halfToggle_->update();
}

QStringList SnippingBottomBar::shownButtons() const {
    QStringList out;
    for (SnipButton* b : {cancel_, trim_, saveFull_, forPlayer_, forAll_, keepLeft_, keepRight_, applySplit_})
        if (b->isVisibleTo(this)) out << b->label();
    return out;
}

SnipButton* SnippingBottomBar::button(const QString& label) const {
    for (SnipButton* b : {cancel_, trim_, saveFull_, forPlayer_, forAll_, keepLeft_, keepRight_, applySplit_})
        if (b->label() == label) return b;
    return nullptr;
}

QString SnippingBottomBar::noteText() const { return note_->isVisibleTo(this) ? note_->text() : QString(); }

void SnippingBottomBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, 0, width(), 1), t.line);
    if (halfToggle_->isVisible()) {
        const QRectF box = QRectF(halfToggle_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool left = keepLeft_->property("kept").toBool();
        const QRectF kept = QRectF(left ? keepLeft_->geometry() : keepRight_->geometry()).translated(halfToggle_->pos());
        p.setPen(Qt::NoPen);
        p.setBrush(mixColor(t.surface, t.accent, 0.15));
        p.drawRoundedRect(kept, 5, 5);
        p.setPen(QPen(t.line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 6, 6);
        const double x = keepRight_->geometry().left() + halfToggle_->x() - 0.5;
        p.drawLine(QPointF(x, box.center().y() - 16), QPointF(x, box.center().y() + 16));
    }
}

// Details panel -----------------------------------------------------------------------------------

namespace {

// The panel's colour of a segment: accent, green, amber and red of the theme, then fixed ones.
QColor snipPanelColor(const KvTokens& t, int index) {
    switch (((index % 8) + 8) % 8) {
    case 0: return t.accent;
    case 1: return t.green;
    case 2: return t.amber;
    case 3: return t.red;
    case 4: return QColor::fromRgba(0xFF9C27B0);
    case 5: return QColor::fromRgba(0xFF009688);
    case 6: return QColor::fromRgba(0xFF3F51B5);
    default: return QColor::fromRgba(0xFFE91E63);
    }
}

} // namespace

SnippingDetailsPanel::SnippingDetailsPanel(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("segmentDetails"));
    setFixedWidth(280);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 14, 10, 14);
    header->setSpacing(10);
    header->addSpacing(14); // the colour bar is painted
    title_ = snipLabel(QString(), snipHeading(), KvColor::ink, this);
    title_->setEllipsis(true);
    header->addWidget(title_, 1);
    auto* close = new SnipButton(QString(), DesktopIcons::close(), SnipButton::Kind::plain, {}, this);
    close->setObjectName(QStringLiteral("detailsClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setRole(KvColor::inkMuted);
    header->addWidget(close);
    connect(close, &SnipButton::tapped, this, &SnippingDetailsPanel::closeRequested);
    outer->addLayout(header);
    outer->addWidget(new KvDivider(this));

    // The panel's content fits the shortest window it is shown in (768 high).
    auto* body = new QWidget(this);
    outer->addWidget(body, 1);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(16, 14, 16, 16);
    v->setSpacing(8);

    auto makeCheck = [this](QWidget* owner) {
        auto* b = new SnipButton(QString(), DesktopIcons::check(), SnipButton::Kind::outlined, {}, owner);
        b->setAccessibleName(QStringLiteral("Apply"));
        b->setFixedSize(36, 34);
        checks_ << b;
        return b;
    };
    auto makeField = [](QWidget* owner, const QString& placeholder) {
        auto* f = new QLineEdit(owner);
        f->setPlaceholderText(placeholder);
        f->setMinimumHeight(34);
        return f;
    };

    v->addWidget(snipLabel(QStringLiteral("Name"), snipBody(700, 12), KvColor::inkMuted, body));
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    name_ = makeField(body, QString());
    name_->setObjectName(QStringLiteral("segmentName"));
    nameRow->addWidget(name_, 1);
    SnipButton* nameCheck = makeCheck(body);
    nameCheck->setObjectName(QStringLiteral("applyName"));
    nameRow->addWidget(nameCheck);
    v->addLayout(nameRow);
    connect(name_, &QLineEdit::returnPressed, this, &SnippingDetailsPanel::applyName);
    connect(nameCheck, &SnipButton::tapped, this, &SnippingDetailsPanel::applyName);

    v->addSpacing(8);
    v->addWidget(snipLabel(QStringLiteral("Timestamps"), snipBody(700, 12), KvColor::inkMuted, body));
    for (bool isStart : {true, false}) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* label = snipLabel(isStart ? QStringLiteral("Start") : QStringLiteral("End"), snipBody(600, 12), KvColor::ink, body);
        label->setFixedWidth(40);
        row->addWidget(label);
        QLineEdit* field = makeField(body, QStringLiteral("HH:MM:SS"));
        field->setObjectName(isStart ? QStringLiteral("startTime") : QStringLiteral("endTime"));
        row->addWidget(field, 1);
        SnipButton* check = makeCheck(body);
        check->setObjectName(isStart ? QStringLiteral("applyStart") : QStringLiteral("applyEnd"));
        row->addWidget(check);
        v->addLayout(row);
        auto* error = snipLabel(QString(), snipBody(500, 11), KvColor::red, body);
        error->setVisible(false);
        v->addWidget(error);
        if (isStart) {
            start_ = field;
            startErrorLabel_ = error;
            connect(field, &QLineEdit::returnPressed, this, &SnippingDetailsPanel::applyStart);
            connect(check, &SnipButton::tapped, this, &SnippingDetailsPanel::applyStart);
        } else {
            end_ = field;
            endErrorLabel_ = error;
            connect(field, &QLineEdit::returnPressed, this, &SnippingDetailsPanel::applyEnd);
            connect(check, &SnipButton::tapped, this, &SnippingDetailsPanel::applyEnd);
        }
    }
    auto* durationRow = new QHBoxLayout();
    durationRow->setSpacing(6);
    duration_ = snipLabel(QString(), snipBody(600, 12), KvColor::inkMuted, body);
    duration_->setObjectName(QStringLiteral("segmentDuration"));
    durationRow->addWidget(duration_, 1);
    v->addSpacing(4);
    v->addLayout(durationRow);
    v->addSpacing(4);
    v->addWidget(new KvDivider(body));
    for (const char* label : {"Range", "Distance", "Avg Speed", "Max Speed", "Data Points"}) {
        auto* row = new QHBoxLayout();
        row->addWidget(snipLabel(QString::fromLatin1(label), snipBody(500, 12), KvColor::inkMuted, body));
        row->addStretch(1);
        auto* value = snipLabel(QString(), snipMono(12), KvColor::ink, body);
        value->setObjectName(QString::fromLatin1(label));
        row->addWidget(value);
        figures_ << value;
        v->addLayout(row);
    }
    v->addStretch(1);
    setTabOrder(name_, nameCheck);
    restyle();
}

QString SnippingDetailsPanel::titleText() const { return title_->text(); }

QStringList SnippingDetailsPanel::figureTexts() const {
    QStringList out;
    for (KvLabel* l : figures_) out << l->text();
    return out;
}

QString SnippingDetailsPanel::durationText() const { return duration_->text(); }

void SnippingDetailsPanel::setSegment(const SnippingSegment& segment, int index, const SnippingPointStats* stats) {
    stats_ = stats;
    segment_ = segment;
    index_ = index;
    const bool newIndex = index != shownIndex_;
    static const std::vector<GPSDataPoint> none;
    const std::vector<GPSDataPoint>& pts = stats ? stats->points() : none;
    if (newIndex || !shown_ || shown_->start != segment.start) {
        start_->setText(SnippingTimes::atPosition(pts, segment.start));
        showError(true, QString());
    }
    if (newIndex || !shown_ || shown_->end != segment.end) {
        end_->setText(SnippingTimes::atPosition(pts, segment.end));
        showError(false, QString());
    }
    if (newIndex || !shown_ || shown_->title != segment.title) name_->setText(segment.title.value_or(QString()));
    shown_ = segment;
    shownIndex_ = index;
    title_->setText(snippingSegmentName(segment, index));
    name_->setPlaceholderText(QStringLiteral("Segment ") + QString::number(index + 1));
    fillFigures();
    if (newIndex) restyle();
    update();
}

void SnippingDetailsPanel::fillFigures() {
    const SnippingPointStats::Window w = stats_ ? stats_->segmentWindow(segment_.start, segment_.end) : SnippingPointStats::Window{};
    figures_[0]->setText(QString::number(segment_.start, 'f', 0) + QStringLiteral("% - ") + QString::number(segment_.end, 'f', 0) +
                         QStringLiteral("%"));
    figures_[1]->setText(QString::number(w.distance / 1000.0, 'f', 2) + QStringLiteral(" km"));
    figures_[2]->setText(QString::number(w.averageSpeed, 'f', 1) + QStringLiteral(" m/s"));
    figures_[3]->setText(QString::number(w.maxSpeed, 'f', 1) + QStringLiteral(" m/s"));
    figures_[4]->setText(QString::number(w.count));
    duration_->setText(QStringLiteral("Duration: ") + SnippingTimes::formatDuration(w.duration));
}

void SnippingDetailsPanel::showError(bool start, const QString& text) {
    (start ? startError_ : endError_) = text;
    KvLabel* label = start ? startErrorLabel_ : endErrorLabel_;
    label->setText(text);
    label->setVisible(!text.isEmpty());
    restyle();
}

void SnippingDetailsPanel::applyStart() {
    static const std::vector<GPSDataPoint> none;
    const std::optional<double> p = SnippingTimes::timestampToPercent(stats_ ? stats_->points() : none, start_->text());
    if (!p) return showError(true, kInvalidText);
    if (*p >= segment_.end - 0.5) return showError(true, kBeforeEndText);
    showError(true, QString());
    emit rangeChanged(*p, segment_.end);
}

void SnippingDetailsPanel::applyEnd() {
    static const std::vector<GPSDataPoint> none;
    const std::optional<double> p = SnippingTimes::timestampToPercent(stats_ ? stats_->points() : none, end_->text(), true);
    if (!p) return showError(false, kInvalidText);
    if (*p > segment_.start + 0.5) {
        showError(false, QString());
        emit rangeChanged(segment_.start, *p);
        return;
    }
    showError(false, kAfterStartText);
}

void SnippingDetailsPanel::applyName() {
    const QString text = name_->text();
    emit nameChanged(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

void SnippingDetailsPanel::themeChanged() { restyle(); }

void SnippingDetailsPanel::restyle() {
    const KvTokens& t = tokens();
    const QColor c = snipPanelColor(t, std::max(index_, 0));
    const QColor fill = t.raised;
    auto css = [&](bool error, bool mono) {
        const QColor border = error ? t.red : withOpacity(c, 0.5);
        return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid rgba(%3,%4,%5,%6); border-radius: 6px;"
                              " padding: 4px 8px; font-size: 13px; %7 }")
            .arg(fill.name(), t.readable(t.ink, fill).name())
            .arg(border.red())
            .arg(border.green())
            .arg(border.blue())
            .arg(border.alphaF())
            .arg(mono ? QStringLiteral("font-family: 'JetBrains Mono';") : QString());
    };
    name_->setStyleSheet(css(false, false));
    start_->setStyleSheet(css(!startError_.isEmpty(), true));
    end_->setStyleSheet(css(!endError_.isEmpty(), true));
    for (QLineEdit* f : {name_, start_, end_}) {
        QPalette pal = f->palette();
        pal.setColor(QPalette::PlaceholderText, t.hint(fill));
        f->setPalette(pal);
    }
    for (SnipButton* b : checks_) b->setColor(c);
}

void SnippingDetailsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    p.fillRect(rect(), snipPanelFill(t));
    p.fillRect(QRect(0, 0, 1, height()), t.line);
    p.setPen(Qt::NoPen);
    p.setBrush(snipPanelColor(t, std::max(index_, 0)));
    const QRect titleRect = title_->geometry();
    p.drawRoundedRect(QRectF(16, titleRect.center().y() - 12, 8, 24), 3, 3);
}

} // namespace kv
