/*
 * Shows a caption, a box with the current choice and an error line, and opens a popup list under
 * the box on a click or a key. The popup holds its own copy of the items and tracks a highlighted
 * row and a scroll offset. Picking a row closes it and goes back through choose(), which only
 * emits changed(). The value moves through setValue(), so the receiver has to call that for the
 * pick to show. The setters end in refresh(), which rewrites labels, colours and the error line
 * from the stored state.
 */
#include "app/components/kv_dropdown_field.h"

#include "app/components/kv_field_editors.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

// The open list of a drop-down: surface, radius 6, one row per item.
class DropdownPopup : public KvWidget {
public:
    // The highlight starts on the current value, or on the first row without one. The field is the
    // parent, so the popup is destroyed with it at the latest; WA_DeleteOnClose frees it on
    // closing, and openPopup() builds a new one.
    DropdownPopup(KvDropdownField* field, const QStringList& items, std::optional<int> current)
        : KvWidget(field), field_(field), items_(items), hot_(current.value_or(0)) {
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        setMouseTracking(true);
        current_ = current;
    }
    static constexpr int kRow = 36;
    // At most 8 rows, with 4 pixels above and below: 3 items give 116 high, 20 items give 296.
    // openPopup() replaces the width.
    QSize sizeHint() const override { return QSize(200, std::min(8, int(items_.size())) * kRow + 8); }
    int rowAt(QPointF pos) const {
        // Takes off the 4-pixel top padding, divides by the row height and adds the scroll offset:
        // y 80 with an offset of 2 is item 4.
        const int r = int((pos.y() - 4) / kRow) + offset_;
        return r >= 0 && r < items_.size() ? r : -1;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        KvPaint::box(p, rect(), 6, t.surface, t.lineStrong);
        const TextStyle style = KvFieldStyle::input().copyWith({.color = t.ink});
        const int visible = std::min<int>(items_.size(), 8);
        for (int i = 0; i < visible; ++i) {
            const int item = i + offset_;
            const QRectF row(1, 4 + i * kRow, width() - 2, kRow);
            if (item == hot_) p.fillRect(row, withOpacity(t.ink, 0.06));
            if (current_ && item == *current_) p.fillRect(QRectF(1, row.top() + 8, 2, kRow - 16), t.accent);
            KvText::draw(p, row.adjusted(12, 0, -12, 0), style, items_[item],
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int r = rowAt(e->position());
        if (r >= 0 && r != hot_) {
            hot_ = r;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!rect().contains(e->position().toPoint())) {
            close();
            return;
        }
        const int r = rowAt(e->position());
        if (r >= 0) pick(r);
    }
    void wheelEvent(QWheelEvent* e) override {
        // One row per wheel event, however large its delta. With 12 items the offset stops at 4.
        const int maxOffset = std::max(0, int(items_.size()) - 8);
        offset_ = std::clamp(offset_ + (e->angleDelta().y() < 0 ? 1 : -1), 0, maxOffset);
        update();
    }
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
        case Qt::Key_Down: hot_ = std::min<int>(hot_ + 1, items_.size() - 1); break;
        case Qt::Key_Up: hot_ = std::max(hot_ - 1, 0); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: pick(hot_); return;
        case Qt::Key_Escape: close(); return;
        default: return;
        }
        // Scrolls just enough to keep the highlight among the 8 visible rows: moving to item 8
        // from offset 0 gives offset 1, showing items 1 to 8.
        if (hot_ < offset_) offset_ = hot_;
        if (hot_ >= offset_ + 8) offset_ = hot_ - 7;
        update();
    }

private:
    void pick(int row) {
        // The popup closes before the field reports the choice, so receivers run with the list
        // gone from the screen. The QPointer covers a field that is destroyed during close().
        QPointer<KvDropdownField> field = field_;
        close();
        if (field) field->choose(row);
    }
    KvDropdownField* field_;
    QStringList items_;
    std::optional<int> current_;
    int hot_;
    int offset_ = 0;
};

KvDropdownField::KvDropdownField(const QString& label, QStringList itemLabels, std::optional<int> value,
                                 std::optional<QString> hint,
                                 std::optional<QString> errorText, QWidget* parent)
    : KvWidget(parent), label_(label), items_(std::move(itemLabels)), value_(value),
      hint_(std::move(hint)), errorText_(std::move(errorText)),
      caption_(new KvLabel(label.toUpper(), KvFieldStyle::caption(), KvColor::inkSubtle, this)), box_(new KvInputBox(this)),
      valueLabel_(new KvLabel(QString(), KvFieldStyle::input(), KvColor::ink, box_)),
      error_(new KvLabel(QString(), KvFieldStyle::message(), KvColor::red, this)) {
    setAccessibleName(label);
    KvFieldStyle::layOutField(this, caption_, box_, error_);
    auto* row = new QHBoxLayout(box_);
    // A dense drop-down: 24 high inside 4 of vertical padding.
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(8);
    valueLabel_->setEllipsis(true);
    valueLabel_->setMinimumHeight(24);
    row->addWidget(valueLabel_, 1);
    // An empty label that keeps the place for the arrow; eventFilter() recognises it by its object
    // name and paints the icon.
    auto* chevron = new KvLabel(QString(), KvFieldStyle::input(), KvColor::inkMuted, box_);
    chevron->setFixedSize(18, 24);
    chevron->installEventFilter(this);
    chevron->setObjectName(QStringLiteral("chevron"));
    row->addWidget(chevron);
    box_->setFocusPolicy(Qt::StrongFocus);
    box_->installEventFilter(this);
    box_->setCursor(Qt::PointingHandCursor);
    setFocusProxy(box_);
    refresh();
}

QString KvDropdownField::shownText() const {
    // An entry in range wins, then the fallback text, then the hint. With 3 items, a value of 5
    // counts as no entry.
    if (hasEntryValue()) return items_[*value_];
    if (fallback_) return *fallback_;
    return hint_.value_or(QString());
}

void KvDropdownField::setFallbackText(std::optional<QString> text) {
    fallback_ = std::move(text);
    refresh();
}

void KvDropdownField::setValue(std::optional<int> index) {
    value_ = index;
    refresh();
}

void KvDropdownField::setErrorText(std::optional<QString> errorText) {
    errorText_ = std::move(errorText);
    refresh();
}

void KvDropdownField::refresh() {
    const bool hasValue = hasEntryValue() || fallback_;
    valueLabel_->setText(shownText());
    valueLabel_->setColorRole(hasValue ? KvColor::ink : KvColor::inkMuted);
    caption_->setColorRole(errorText_ ? KvColor::red : KvColor::inkSubtle);
    box_->setError(errorText_.has_value());
    error_->setVisible(errorText_.has_value());
    if (errorText_) error_->setText(*errorText_);
    // Item 3 of the column from layOutField() is the gap above the message (caption 0, gap 1, box
    // 2, gap 3, message 4). A change to that order has to be matched here.
    if (auto* l = static_cast<QVBoxLayout*>(layout()))
        if (QSpacerItem* gap = l->itemAt(3)->spacerItem()) gap->changeSize(0, errorText_ ? 4 : 0);
    updateGeometry();
}

// A closed popup exists until its deferred deletion, so visibility is checked as well; after that
// the QPointer is null.
bool KvDropdownField::isPopupOpen() const { return popup_ && popup_->isVisible(); }
QWidget* KvDropdownField::popup() const { return popup_; }

void KvDropdownField::openPopup() {
    if (items_.isEmpty()) return;
    auto* popup = new DropdownPopup(this, items_, value_);
    popup_ = popup;
    // Global coordinates, because a popup is a window of its own; it sits 4 pixels below the box.
    const QPoint below = box_->mapToGlobal(QPoint(0, box_->height() + 4));
    popup->resize(box_->width(), popup->sizeHint().height());
    popup->move(below);
    popup->show();
    popup->setFocus();
}

void KvDropdownField::choose(int index) {
    emit changed(index);
}

bool KvDropdownField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: box_->setFocused(event->type() == QEvent::FocusIn); break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) openPopup();
            return true;
        case QEvent::KeyPress: {
            const int k = static_cast<QKeyEvent*>(event)->key();
            if (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Down) {
                openPopup();
                return true;
            }
            break;
        }
        default: break;
        }
    }
    if (watched->objectName() == QLatin1String("chevron") && event->type() == QEvent::Paint) {
        auto* w = static_cast<QWidget*>(watched);
        QPainter p(w);
        paintKvIcon(p, w->rect(), KvIcon::material(MaterialIcons::keyboardArrowDown), 18, tokens().inkMuted);
        // Returning true keeps the label's own painting from running after the icon.
        return true;
    }
    return KvWidget::eventFilter(watched, event);
}

} // namespace kv
