/*
 * Finds texts with too little contrast and widgets laid out too small. The widget tree is first
 * rendered into a paint device that draws nothing and records each text with its colour, place and
 * size. readabilityProblems() then looks up the pixels behind each text in an image supplied by
 * the caller and compares contrast with the required ratio. The recorded rectangles index that
 * image directly, so it must show the same root at one pixel per widget unit. A second pass
 * compares widget sizes with their minimums.
 */
#include "platform/testing/readability.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTextItem>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kv::test {

namespace {

// Builds a label for messages from the class, object name and accessible name, as in QLabel
// 'title' "Heading"; empty names are left out.
QString readabilityWidgetName(const QWidget* w) {
    if (!w) return QStringLiteral("(unknown widget)");
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) name += QStringLiteral(" '%1'").arg(w->objectName());
    if (!w->accessibleName().isEmpty()) name += QStringLiteral(" \"%1\"").arg(w->accessibleName());
    return name;
}

// A paint engine that draws nothing and keeps every text item with the painter's state.
class ReadabilityEngine final : public QPaintEngine {
public:
    // With all features claimed, QPainter passes transform, opacity and clip on as state instead
    // of emulating them, and text still arrives as text.
    ReadabilityEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& s) override {
        // Only the flagged parts of the state are valid to read; the rest keep their last values.
        // The transform is taken before the clips because these are mapped through it into device
        // coordinates. A clip is kept as its bounding rectangle, so a rounded one counts as its
        // full box.
        const DirtyFlags f = s.state();
        if (f & DirtyPen) pen_ = s.pen();
        if (f & DirtyTransform) transform_ = s.transform();
        if (f & DirtyOpacity) opacity_ = s.opacity();
        if (f & DirtyClipEnabled) clipOn_ = s.isClipEnabled();
        if (f & DirtyClipRegion) setClip(transform_.map(QRectF(s.clipRegion().boundingRect())).boundingRect(), s.clipOperation());
        if (f & DirtyClipPath) setClip(transform_.map(s.clipPath()).boundingRect(), s.clipOperation());
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        const QString text = item.text().trimmed();
        if (text.isEmpty()) return;
        // The point is the left end of the baseline. At (10, 30) with ascent 12, descent 4 and
        // width 50, the box runs from y 18 to y 34.
        QRectF r = transform_.mapRect(QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
        if (clipOn_ && clip_) r = r.intersected(*clip_);
        // The part of the widget being painted (a row half under a scroll area's edge shows only
        // that part); device coordinates, like r.
        if (const QRegion shown = systemClip(); !shown.isEmpty()) r = r.intersected(QRectF(shown.boundingRect()));
        // Text clipped or scrolled out of sight leaves no box of a full pixel and is not recorded.
        if (r.width() < 1 || r.height() < 1) return;
        QColor c = pen_.color();
        c.setAlphaF(float(c.alphaF() * opacity_));
        const QFont f = item.font();
        // The root of the determinant is the length scale: doubling both axes gives 4 and so 2,
        // while a pure rotation gives 1.
        const double scale = std::sqrt(std::abs(transform_.determinant()));
        // pixelSize() is -1 for a font set in points; 12 points at 96 dpi make 16 pixels.
        double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * dpi / 72.0;
        texts << PaintedText{text, c, r, px * scale, f.weight(), widget, readabilityWidgetName(widget),
                             widget ? widget->isEnabled() : true};
    }

    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawRects(const QRect*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}

    QList<PaintedText> texts;
    const QWidget* widget = nullptr;
    double dpi = 96;

private:
    // NoClip drops the clip, IntersectClip narrows an existing one, and anything else replaces it,
    // including an intersection when there is none yet.
    void setClip(const QRectF& r, Qt::ClipOperation op) {
        if (op == Qt::NoClip) clip_.reset();
        else if (op == Qt::IntersectClip && clip_) clip_ = clip_->intersected(r);
        else clip_ = r;
    }

    QPen pen_;
    QTransform transform_;
    double opacity_ = 1;
    bool clipOn_ = false;
    std::optional<QRectF> clip_;
};

class ReadabilityDevice final : public QPaintDevice {
public:
    explicit ReadabilityDevice(QSize size) : size_(size) {
        // Takes the screen's resolution so that fonts set in points are measured as on screen;
        // without a screen it stays at 96.
        if (QScreen* s = QGuiApplication::primaryScreen()) dpi_ = int(std::lround(s->logicalDotsPerInch()));
        engine_.dpi = dpi_;
    }
    QPaintEngine* paintEngine() const override { return &engine_; }
    ReadabilityEngine& engine() { return engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        // An inch is 25.4 mm, kept in integers as 254 / 10: 960 pixels at 96 dpi give 254 mm.
        case PdmWidthMM: return size_.width() * 254 / (10 * dpi_);
        case PdmHeightMM: return size_.height() * 254 / (10 * dpi_);
        case PdmNumColors: return std::numeric_limits<int>::max();
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi_;
        // A ratio of 1 keeps device coordinates equal to the widget's own units.
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size_;
    int dpi_ = 96;
    // Mutable because paintEngine() is const but must return a pointer through which the painter
    // changes the engine.
    mutable ReadabilityEngine engine_;
};

// Tells the engine whose paint event is running.
class ReadabilityPaintWatch final : public QObject {
public:
    ReadabilityPaintWatch(QWidget* root, ReadabilityEngine& engine) : root_(root), engine_(engine) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            // Set just before the widget handles its paint event, so the texts drawn next are put
            // down to it. The filter sits on the application and sees other windows too, hence the
            // ancestry test.
            if (w == root_ || root_->isAncestorOf(w)) engine_.widget = w;
        }
        return false;
    }

private:
    QWidget* root_;
    ReadabilityEngine& engine_;
};

// Turns an sRGB channel from 0 to 1 into linear light, as the WCAG luminance formula needs.
double readabilityChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double readabilityLuminance(const QColor& c) {
    return 0.2126 * readabilityChannel(c.redF()) + 0.7152 * readabilityChannel(c.greenF()) + 0.0722 * readabilityChannel(c.blueF());
}

// Blends a translucent colour onto an opaque one: black at alpha 0.5 over white gives mid grey.
// The result is opaque.
QColor readabilityOver(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    QColor c;
    c.setRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
              float(top.blueF() * a + below.blueF() * (1 - a)));
    return c;
}

// Sum of the three channel differences, from 0 for equal colours to 765 for black against white.
int readabilityDistance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

} // namespace

QList<PaintedText> paintedTexts(QWidget* root) {
    ReadabilityDevice device(root->size());
    // Effects paint their widget into a pixmap first, which would hide its texts from the engine.
    QList<QPointer<QGraphicsEffect>> effects;
    // The effects switched off here are remembered and switched on again after rendering. Those
    // already disabled are not touched, and the QPointers skip one that was deleted meanwhile.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (QGraphicsEffect* e = w->graphicsEffect(); e && e->isEnabled()) {
            effects << e;
            e->setEnabled(false);
        }
    ReadabilityPaintWatch watch(root, device.engine());
    // Installed for the rendering only; the watch is a local and refers to the local device's
    // engine.
    qApp->installEventFilter(&watch);
    root->render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    qApp->removeEventFilter(&watch);
    for (const auto& e : effects)
        if (e) e->setEnabled(true);
    return device.engine().texts;
}

double contrastRatio(const QColor& a, const QColor& b) {
    // The lighter colour goes on top, so the argument order does not matter. Black and white give
    // 1.05 / 0.05 = 21, equal colours give 1.
    const double la = readabilityLuminance(a), lb = readabilityLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double requiredContrast(double pixelSize, int weight) {
    // Large text needs less contrast: 20 pixels in bold needs 3:1, but 20 pixels in normal weight
    // needs 4.5:1.
    const bool large = pixelSize >= 24 || (pixelSize >= 18.66 && weight >= QFont::Bold);
    return large ? 3.0 : 4.5;
}

// Takes the most frequent colour in the text's box that is not close to the text colour. A box
// that lies wholly outside the image gives black.
QColor backgroundBehind(const QImage& image, const QRectF& rect, const QColor& textColor) {
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    QHash<QRgb, int> counts, all;
    const QRgb text = textColor.rgb();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb px = image.pixel(x, y) | 0xFF000000u;
            ++all[px];
            // Leaves out the glyphs and their nearly identical edge pixels: beside black text, (8,
            // 8, 8) is at distance 24 and not counted, (9, 9, 9) at 27 is.
            if (readabilityDistance(px, text) > 24) ++counts[px];
        }
    // When all pixels are close to the text colour, they are the background too; the low contrast
    // is then measured instead of being missed.
    const QHash<QRgb, int>& pool = counts.isEmpty() ? all : counts;
    QRgb best = 0xFF000000u;
    int most = -1;
    // Hash order is not fixed, so a tie goes to the smaller colour value to keep the result
    // repeatable.
    for (auto it = pool.cbegin(); it != pool.cend(); ++it)
        if (it.value() > most || (it.value() == most && it.key() < best)) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

QStringList readabilityProblems(QWidget* root, const QImage& image) {
    QStringList problems;
    for (const PaintedText& t : paintedTexts(root)) {
        if (!t.enabled) continue;
        const QColor behind = backgroundBehind(image, t.rect, t.color);
        // Contrast is measured on the colour as seen: translucent text is first blended with what
        // lies behind it.
        const QColor shown = readabilityOver(t.color, behind);
        const double ratio = contrastRatio(shown, behind);
        // Icon-font glyphs (private use area) are graphics: 3:1.
        const bool icon = std::all_of(t.text.cbegin(), t.text.cend(), [](QChar c) { return c.isSurrogate() || c.category() == QChar::Other_PrivateUse; });
        const double needed = icon ? 3.0 : requiredContrast(t.pixelSize, t.weight);
        // The small margin keeps rounding from failing a ratio that sits exactly on the limit.
        if (ratio + 1e-9 < needed)
            problems << QStringLiteral("%1: %2 in %3 on %4 has contrast %5:1, needs %6:1")
                            .arg(t.widgetName,
                                 icon ? QStringLiteral("icon U+%1").arg(t.text.at(0).unicode(), 4, 16, QLatin1Char('0'))
                                      : QStringLiteral("text \"%1\"").arg(t.text.left(60)),
                                 shown.name(), behind.name(), QString::number(ratio, 'f', 2), QString::number(needed, 'f', 1));
    }
    QList<QWidget*> widgets{root};
    widgets += root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Keeps the root, which is expected to be a window, and its embedded children. Child
        // windows such as popups are skipped, since the root's layout does not size them.
        if (!w->isVisible() || w->isWindow() != (w == root)) continue;
        // A scroll area places its bar containers itself, a moment after it shows a bar.
        if (w->objectName().startsWith(QLatin1String("qt_scrollarea_"))) continue;
        // What a layout honours: an explicit minimum (setMinimumSize, setFixedSize) over the hint.
        const QSize hint = w->minimumSizeHint();
        if (!hint.isValid()) continue;
        // Decided for width and height separately: a hint of 80x30 with an explicit minimum width
        // of 50 gives 50x30.
        QSize min(w->minimumWidth() > 0 ? w->minimumWidth() : hint.width(), w->minimumHeight() > 0 ? w->minimumHeight() : hint.height());
        // A height-for-width widget's hint is its height at its narrowest; at its real width it may
        // need less (a flow of cards in one line instead of a column).
        if (w->minimumHeight() <= 0 && w->hasHeightForWidth()) {
            const int atWidth = w->heightForWidth(w->width());
            // Can only lower the minimum: a hint of 300 with 100 needed at the real width becomes
            // 100. Zero or less is no usable answer and leaves the hint.
            if (atWidth > 0) min.setHeight(std::min(min.height(), atWidth));
        }
        const QSizePolicy p = w->sizePolicy();
        // An Ignored policy tells the layout to disregard the hint, so being smaller in that
        // direction is not a problem.
        const bool narrow = p.horizontalPolicy() != QSizePolicy::Ignored && w->width() < min.width();
        const bool low = p.verticalPolicy() != QSizePolicy::Ignored && w->height() < min.height();
        if (narrow || low)
            problems << QStringLiteral("%1 is laid out at %2x%3, smaller than its minimum size hint %4x%5")
                            .arg(readabilityWidgetName(w)).arg(w->width()).arg(w->height()).arg(min.width()).arg(min.height());
    }
    return problems;
}

} // namespace kv::test
