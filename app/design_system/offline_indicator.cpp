/*
 * Stacks a banner above a child widget and shows it while the state given to setOnline is offline.
 * The banner paints itself: theme changes and repaints both go through themeChanged(), which sets
 * or animates the fill colour shown_, and paintEvent derives the text and icon colour from that
 * fill.
 */
#include "app/design_system/offline_indicator.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kv {

// The banner: red surface whose colour changes animate over 200 ms.
class OfflineBanner : public KvWidget {
public:
    explicit OfflineBanner(QWidget* parent) : KvWidget(parent), animation_(new QVariantAnimation(this)) {
        setAccessibleName(QStringLiteral("You are offline"));
        animation_->setDuration(200);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            shown_ = v.value<QColor>();
            update();
        });
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    static TextStyle textStyle() { return KvTheme::sans(14, 600); }
    QSize sizeHint() const override {
        // The taller of the 20 px icon and the text line, plus 16 of padding: a line height of
        // 24.5 gives 40.5, rounded up to 41.
        const double h = std::max(20.0, KvText::lineHeight(textStyle(), textScale())) + 16;
        return QSize(200, int(std::ceil(h)));
    }

protected:
    void themeChanged() override {
        const QColor target = tokens().red;
        if (!shown_.isValid() || !isVisible()) {
            shown_ = target;
            return;
        }
        // paintEvent calls this too, also for the frames the animation causes, so without this
        // return each repaint would restart the run.
        if (target == animation_->endValue().value<QColor>()) return;
        animation_->stop();
        animation_->setStartValue(shown_);
        animation_->setEndValue(target);
        animation_->start();
    }
    void paintEvent(QPaintEvent*) override {
        // When no theme manager is found the theme hook does not run on show, so this call is what
        // gives shown_ its first colour.
        themeChanged();
        QPainter p(this);
        p.fillRect(rect(), shown_);
        const QColor on = tokens().onFill(shown_);
        const TextStyle style = textStyle().copyWith({.color = on});
        const QString text = QStringLiteral("You are offline");
        const QSizeF ts = KvText::measure(style, text, KvText::kUnbounded, {.textScale = textScale()});
        const double rowW = 20 + 8 + ts.width();
        // Centres icon, gap and text as one row: in a width of 400 with text 112 wide the row is
        // 140, the icon starts at 130 and the text at 158.
        const double x = (width() - rowW) / 2;
        paintKvIcon(p, QRectF(x, (height() - 20) / 2.0, 20, 20), KvIcon::material(MaterialIcons::wifiOff), 20, on);
        KvText::draw(p, QRectF(x + 28, 0, ts.width() + 1, height()), style, text,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    }

private:
    QVariantAnimation* animation_;
    QColor shown_;
};

OfflineIndicator::OfflineIndicator(QWidget* child, QWidget* parent)
    : KvWidget(parent), child_(child), banner_(new OfflineBanner(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner_);
    if (child) layout->addWidget(child, 1);
    // Matches the initial online_ = true; a hidden widget takes no space in the layout, so the
    // child fills the whole area.
    banner_->hide();
}

QWidget* OfflineIndicator::banner() const { return banner_; }

void OfflineIndicator::setOnline(bool online) {
    if (online == online_) return;
    online_ = online;
    banner_->setVisible(!online);
}

} // namespace kv
