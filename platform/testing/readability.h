#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QImage;
class QWidget;

namespace kv::test {

// One run of text as a widget painted it, in the root widget's coordinates.
struct PaintedText {
    QString text;
    QColor color;            // the pen, with the painter's opacity folded into its alpha
    QRectF rect;             // ascent to descent, the advance wide; clipped to what was drawn
    double pixelSize = 0;
    int weight = 400;
    const QWidget* widget = nullptr; // the widget whose paint event drew it
    QString widgetName;      // class, object name and accessible name, for messages
    bool enabled = true;     // its widget takes input (disabled controls are exempt)
};

// Every text root and its visible descendants paint, recorded from a render of the tree.
QList<PaintedText> paintedTexts(QWidget* root);

// WCAG 2 contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// Large text (at least 24 px, or 18.66 px bold) needs 3:1, other text 4.5:1.
double requiredContrast(double pixelSize, int weight);

// The dominant colour of the image inside rect, leaving out pixels close to the text colour.
QColor backgroundBehind(const QImage& image, const QRectF& rect, const QColor& textColor);

// What makes the rendered tree hard to read or broken: a text whose colour does not stand out
// from the pixels behind it, or a visible widget laid out smaller than its minimum size hint.
// image is root rendered as it is now (root->grab()). Each entry names the widget and colours.
QStringList readabilityProblems(QWidget* root, const QImage& image);

} // namespace kv::test
