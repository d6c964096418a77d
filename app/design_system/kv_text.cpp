/*
 * Measures and paints text in a given style, with wrapping, a line limit, an ellipsis and digits
 * of equal width. Both measure and draw get the font metrics from metricsFor and the lines from
 * layoutLines, so the same width and options give the same line breaks. Lines are placed by a
 * computed line height and baseline rather than by Qt's own line spacing.
 */
#include "app/design_system/kv_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace kv::KvText {

namespace {

struct Metrics {
    QFont font;
    double ascent, descent, lineH, baselineOffset;
};

Metrics metricsFor(const TextStyle& style, double scale) {
    Metrics m;
    m.font = style.font(scale);
    const QFontMetricsF fm(m.font);
    m.ascent = fm.ascent();
    m.descent = fm.descent();
    const double natural = m.ascent + m.descent;
    // The style's height is a factor on the scaled font size: size 14 at scale 1 and height 1.5
    // gives 21. Without one, the line is as high as ascent plus descent.
    m.lineH = style.height ? style.sizeOr() * scale * *style.height : natural;
    // The extra space of a fixed line height is shared in proportion to ascent and descent.
    m.baselineOffset = natural > 0 ? m.ascent * m.lineH / natural : m.ascent;
    // With ascent 12, descent 4 and a line height of 24, the baseline lies 12 * 24 / 16 = 18 below
    // the top of the line.
    return m;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

double digitCell(const QFontMetricsF& fm) {
    double w = 0;
    // The widest digit sets the cell, so no digit overflows it.
    for (char c = '0'; c <= '9'; ++c) w = std::max(w, fm.horizontalAdvance(QLatin1Char(c)));
    return w;
}

// Width of one line with tabular digits.
double tabularWidth(const QFontMetricsF& fm, const QString& text) {
    const double cell = digitCell(fm);
    double w = 0;
    // Characters are added up one by one, and only the digits 0 to 9 take the common cell width.
    for (QChar c : text) w += isDigit(c) ? cell : fm.horizontalAdvance(c);
    return w;
}

QString elideTo(const QFontMetricsF& fm, const QString& text, double width, bool tabular) {
    if ((tabular ? tabularWidth(fm, text) : fm.horizontalAdvance(text)) <= width) return text;
    const QString dots = QStringLiteral("\u2026");
    QString s = text;
    while (!s.isEmpty() && (tabular ? tabularWidth(fm, s + dots) : fm.horizontalAdvance(s + dots)) > width) s.chop(1);
    // If even the ellipsis alone is too wide, it is still returned, so the result can exceed the
    // width.
    return s + dots;
}

// The two lists run in parallel: widths[i] belongs to lines[i].
struct LaidOut {
    QList<QString> lines;
    QList<double> widths;
};

LaidOut layoutLines(const Metrics& m, const TextStyle& style, const QString& text, double maxWidth, const Options& o) {
    LaidOut out;
    const QFontMetricsF fm(m.font);
    const bool tabular = style.tabularFigures();
    // Nothing can wrap here, so the text layout is skipped. A single line turns line feeds into
    // spaces; unlimited width gives one line per line feed.
    if (o.maxLines == 1 || std::isinf(maxWidth)) {
        const QStringList paragraphs = o.maxLines == 1 ? QStringList{QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))}
                                                       : text.split(QLatin1Char('\n'));
        for (const QString& p : paragraphs) {
            QString line = p;
            if (o.ellipsis && !std::isinf(maxWidth)) line = elideTo(fm, line, maxWidth, tabular);
            out.lines << line;
            out.widths << (tabular ? tabularWidth(fm, line) : fm.horizontalAdvance(line));
        }
        return out;
    }
    // A line feed ends a line: the text layout breaks only at a line separator.
    const QString laid = QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, m.font);
    QTextOption opt;
    // Breaks at words where possible and inside a word that is wider than the line.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    QList<int> starts;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides where the line ends, so it must be set before the start and length are
        // read.
        line.setLineWidth(maxWidth);
        starts << line.textStart();
        // The separators replaced line feeds one for one, so positions in the layout also hold in
        // text.
        QString t = text.mid(line.textStart(), line.textLength());
        while (t.endsWith(QLatin1Char('\n')) || t.endsWith(QChar::LineSeparator)) t.chop(1);
        out.lines << t;
        out.widths << line.naturalTextWidth();
    }
    layout.endLayout();
    // A maxLines of 0 sets no limit.
    if (o.maxLines > 0 && out.lines.size() > o.maxLines) {
        out.lines = out.lines.mid(0, o.maxLines);
        out.widths = out.widths.mid(0, o.maxLines);
        if (o.ellipsis) {
            // Takes all the text from the start of the last kept line, not just that line, so the
            // ellipsis comes where the width runs out rather than at the former word break.
            QString rest = text.mid(starts[o.maxLines - 1]).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QChar::LineSeparator, QLatin1Char(' '));
            out.lines.last() = elideTo(fm, rest, maxWidth, tabular);
            out.widths.last() = fm.horizontalAdvance(out.lines.last());
        }
    }
    // At least one line always comes back, so measure gives empty text the height of a line.
    if (out.lines.isEmpty()) {
        out.lines << QString();
        out.widths << 0;
    }
    return out;
}

} // namespace

double lineHeight(const TextStyle& style, double scale) { return metricsFor(style, scale).lineH; }

double firstBaseline(const TextStyle& style, double scale) { return metricsFor(style, scale).baselineOffset; }

QSizeF measure(const TextStyle& style, const QString& text, double maxWidth, const Options& o) {
    const Metrics m = metricsFor(style, o.textScale);
    const LaidOut l = layoutLines(m, style, text, maxWidth, o);
    double w = 0;
    for (double x : l.widths) w = std::max(w, x);
    if (!std::isinf(maxWidth)) w = std::min(w, maxWidth);
    // Rounded up so that whole-pixel layouts do not cut the text: three lines of 20.5 make 61.5
    // and give 62.
    return QSizeF(std::ceil(w), std::ceil(m.lineH * l.lines.size()));
}

void draw(QPainter& p, const QRectF& rect, const TextStyle& style, const QString& text, const Options& o) {
    const Metrics m = metricsFor(style, o.textScale);
    const LaidOut l = layoutLines(m, style, text, rect.width(), o);
    p.save();
    p.setFont(m.font);
    // Without a colour in the style, the painter's current pen is used.
    if (style.color) p.setPen(*style.color);
    const double total = m.lineH * l.lines.size();
    double y = rect.top();
    // Aligns the block of lines as a whole: two lines of 15 in a rect 40 high start 5 below its
    // top. Nothing is clipped, so a taller block runs past the rect.
    if (o.alignment & Qt::AlignVCenter) y = rect.top() + (rect.height() - total) / 2;
    else if (o.alignment & Qt::AlignBottom) y = rect.bottom() - total;
    const QFontMetricsF fm(m.font);
    const bool tabular = style.tabularFigures();
    const double cell = tabular ? digitCell(fm) : 0;
    for (int i = 0; i < l.lines.size(); ++i) {
        const double w = l.widths[i];
        double x = rect.left();
        if (o.alignment & Qt::AlignHCenter) x = rect.left() + (rect.width() - w) / 2;
        else if (o.alignment & Qt::AlignRight) x = rect.right() - w;
        const double baseline = y + i * m.lineH + m.baselineOffset;
        if (!tabular) {
            p.drawText(QPointF(x, baseline), l.lines[i]);
            continue;
        }
        // Digits in equal cells, so figures line up in columns.
        QString run;
        // Draws the collected non-digits in one call and moves x past them. It must run before
        // each digit and once after the loop, or text would be misplaced or lost.
        auto flush = [&] {
            if (run.isEmpty()) return;
            p.drawText(QPointF(x, baseline), run);
            x += fm.horizontalAdvance(run);
            run.clear();
        };
        for (QChar c : l.lines[i]) {
            if (isDigit(c)) {
                flush();
                const double cw = fm.horizontalAdvance(c);
                // Centres the digit in its cell: a digit 6 wide in a cell of 8 starts 1 further
                // right, and x still advances by 8.
                p.drawText(QPointF(x + (cell - cw) / 2, baseline), QString(c));
                x += cell;
            } else {
                run += c;
            }
        }
        flush();
    }
    p.restore();
}

} // namespace kv::KvText
