#pragma once

// Small pieces the analytics cards share: the glyphs they use, the caption line above a group
// of rows, the tinted box, the notice strip and the information button of a metric key.

#include "app/components/kv_label.h"
#include "app/components/kv_icon_button.h"
#include "app/design_system/kv_widget.h"

#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

namespace AnalyticsGlyphs {
inline constexpr char32_t ruler = 0xe41c, speedometer = 0xe9e4, run = 0xe566, fireDepartment = 0xef55,
                          flame = 0xe80e, bolt = 0xea0b, flash = 0xe3e7, fist = 0xea2c, info = 0xe88f,
                          checkCircle = 0xe86c, minusCircle = 0xe15d, leaf = 0xea35, help = 0xe8fd,
                          arrowUp = 0xe5d8, lightbulb = 0xe0f0, analytics = 0xef3e, barChart = 0xe26b,
                          link = 0xe157, chevronRight = 0xe5cc, trendingUp = 0xe8e5, fitness = 0xeb43,
                          gpsFixed = 0xe1b3;
}

namespace AnalyticsText {
// Barlow at the size and weight.
TextStyle barlow(double size, int weight = 400, double letterSpacing = 0);
// The caption style: bold, widely spaced.
TextStyle overline(double size = 10);
} // namespace AnalyticsText

// A colour at `share` over an opaque colour beneath.
QColor analyticsTint(const QColor& color, const QColor& under, double share = 0.08);

// An upper-case caption in inkSubtle; with a gap below unless `inRow`.
KvLabel* analyticsSectionLabel(const QString& text, QWidget* parent = nullptr, bool inRow = false);

// A colour read from the theme in effect (so it follows theme changes).
using AnalyticsColor = std::function<QColor(const KvTokens&)>;
AnalyticsColor analyticsColor(KvColor role);
AnalyticsColor analyticsColor(QColor fixed);

// An icon in a colour, adjusted to reach 3:1 on what lies beneath: the base token, under a tint
// of the icon's own colour at `tint` (0: the plain base).
class AnalyticsIcon : public KvWidget {
    Q_OBJECT
public:
    AnalyticsIcon(KvIcon icon, double size, AnalyticsColor color, KvColor base = KvColor::surface, double tint = 0.08,
                  QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    KvIconPart icon_;
    AnalyticsColor color_;
    KvColor base_;
    double tint_;
};

// A small square in a colour token (legend marks).
class ColorSquare : public KvWidget {
    Q_OBJECT
public:
    ColorSquare(KvColor role, int side = 10, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvColor role_;
};

// A rounded box on a light tint of a colour (8 %) over its base token (surface unless set),
// bordered with a stronger tint (30 %). Labels handed to `readable` take a colour role adjusted
// to reach 4.5:1 on the tinted fill, in every theme.
class TintedBox : public KvWidget {
    Q_OBJECT
public:
    explicit TintedBox(AnalyticsColor color, KvColor base = KvColor::surface, QWidget* parent = nullptr);
    TintedBox(KvColor role, QWidget* parent);
    QColor color() const { return color_(tokens()); }
    KvColor base() const { return base_; }
    // The fill as it shows over the base (what texts inside are read against).
    QColor effectiveFill() const;
    // The label shows `color` (at `opacity` over the fill) made readable on the fill.
    void readable(KvLabel* label, AnalyticsColor color, double opacity = 1.0);

protected:
    void paintEvent(QPaintEvent*) override;
    void themeChanged() override;
    void showEvent(QShowEvent*) override;

private:
    struct Readable {
        QPointer<KvLabel> label;
        AnalyticsColor color;
        double opacity;
    };
    void applyReadable();
    AnalyticsColor color_;
    KvColor base_;
    std::vector<Readable> readable_;
};

// A box on `raised` with an amber bar on its left edge, an information icon and a sentence.
class NoticeStrip : public KvWidget {
    Q_OBJECT
public:
    explicit NoticeStrip(const QString& text, QWidget* parent = nullptr);
    QString text() const { return text_; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString text_;
};

// A box on raised with a line border of the given corner radius, inset from the edge by inset.
class RaisedBox : public KvWidget {
    Q_OBJECT
public:
    explicit RaisedBox(double radius, double inset = 0, QWidget* parent = nullptr);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    double radius_, inset_;
};

// The information icon of a metric key ("About this metric", object name "info:" and the key):
// Tab focus, Enter or Space or a click opens its sheet.
KvIconButton* metricInfoButton(const QString& metricKey, double size = 14, QWidget* parent = nullptr);

} // namespace kv
