#pragma once

// Paged PDF documents built from a small tree of blocks: text, gaps, images, rows, columns,
// boxes, bars, lines and tables. All sizes are in points. The content is laid out over the pages
// in a first pass, so each page's footer knows the page count before anything is painted; a
// table continues over as many pages as it needs, its header row (and title) repeated on each.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QPainter;
class QRectF;

namespace kv::pdf {

// A document that could not be made (an unreadable font, no painter on the writer).
class PdfException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The TrueType faces every text of a document is set in.
struct Fonts {
    QByteArray regular;
    QByteArray bold;
};

struct TextStyle {
    double size = 10;
    bool bold = false;
    QColor color = QColor(0, 0, 0);
    // Horizontal alignment inside the text's box; texts are centred vertically.
    Qt::AlignmentFlag align = Qt::AlignLeft;
};

class Layout;

// One block of content.
class Element {
public:
    virtual ~Element() = default;
    // The width the block takes when nothing stretches it.
    virtual double naturalWidth(Layout& layout) const = 0;
    virtual double height(Layout& layout, double width) const = 0;
    virtual void paint(Layout& layout, QPainter& painter, const QRectF& box) const = 0;
};
using Node = std::shared_ptr<const Element>;

// Text, wrapped at word boundaries when it does not fit its width.
Node text(QString text, TextStyle style);
// Empty space: a height in a column, a width in a row.
Node gap(double height, double width = 0);
// The image scaled to fit width × height, keeping its shape.
Node image(QImage image, double width, double height);
// Blocks one under the other, each as wide as the column.
Node column(std::vector<Node> children);
// The block kept on one page with what follows it at the top level of a document (the gaps
// after it and the next block, or the header and first row of the next table): a heading never
// ends a page.
Node keepWithNext(Node node);
// A horizontal line across the width.
Node line(double thickness, QColor color);
// A track filled with one colour and, from its left edge, a bar of another over `fraction` of
// its width (clamped to 0 … 1).
Node bar(double height, QColor track, QColor fill, double fraction);

struct Border {
    double width = 0;
    QColor color = {};
};
struct BoxStyle {
    QMarginsF padding = {};
    std::optional<QColor> fill = std::nullopt;
    Border left = {};
    Border top = {};
    Border right = {};
    Border bottom = {};
};
// The child inside padding, on a fill, with a border on each side (inside the box).
Node box(Node child, BoxStyle style);

struct RowItem {
    enum class Size { natural, fixed, flex };
    Node node;
    Size size = Size::natural;
    double value = 0; // the width (fixed) or the share of the free width (flex)
};
RowItem natural(Node node);
RowItem fixed(Node node, double width);
RowItem flex(Node node, double share = 1);

enum class Justify { start, center, spaceBetween };
// Items side by side, centred vertically; spacing between them; the free width goes to the
// flexible items, else before the first item (half of it: center) or equally between the
// items (spaceBetween).
Node row(std::vector<RowItem> items, double spacing = 0, Justify justify = Justify::start);

struct TableStyle {
    TextStyle header = {};
    QColor headerFill = QColor(0, 0, 0);
    QMarginsF headerPadding{5, 7, 5, 7};
    TextStyle body = {};
    QMarginsF bodyPadding{5, 5, 5, 5};
    // Fill of every second body row (the 2nd, 4th …); none leaves all rows plain.
    std::optional<QColor> evenRowFill = std::nullopt;
};
struct TableContent {
    std::vector<double> flex; // relative column widths
    std::vector<QString> header;
    std::vector<std::vector<QString>> rows; // missing cells print nothing
    // Placed above the header row on every further page the table continues on (its title).
    Node continued = nullptr;
};
// A table as wide as the page; only at the top level of a document may it continue over pages.
Node table(TableContent content, TableStyle style);

// The size of an A4 sheet in points.
inline constexpr double kA4Short = 595.28;
inline constexpr double kA4Long = 841.89;

class Document {
public:
    enum class Orientation { portrait, landscape };
    // A footer: its block for page `page` (from 1) of `count`.
    using Footer = std::function<Node(int page, int count)>;

    Document(Fonts fonts, Orientation orientation, double margin);

    // Adds a block to the flow; one that does not fit the rest of a page starts the next one.
    void add(Node node);
    // A footer at the bottom of every page, `spaceAbove` points under the content.
    void setFooter(Footer footer, double spaceAbove);
    // A block at the top of every page, `spaceBelow` points above the content.
    void setHeader(Node header, double spaceBelow);

    struct Rendered {
        QByteArray bytes;
        int pages = 0;
    };
    // Lays the flow out and paints it; throws PdfException.
    Rendered render() const;

private:
    Fonts fonts_;
    Orientation orientation_;
    double margin_;
    std::vector<Node> flow_;
    Footer footer_;
    double footerSpace_ = 0;
    Node header_;
    double headerSpace_ = 0;
};

} // namespace kv::pdf
