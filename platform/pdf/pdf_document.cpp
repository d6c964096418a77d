/*
 * Lays out a flow of elements on A4 pages and paints them into a PDF held in memory. The free
 * functions build element trees, and Document keeps the top-level ones in the order they were
 * added. render() registers the fonts, assigns blocks to pages in a first pass, and paints in a
 * second, when the page count is known for the footer. An element reports its height for a given
 * width and later paints into a box its caller computed from that height. The shared Layout
 * supplies fonts and metrics to both steps, so measured and painted text agree.
 */
#include "platform/pdf/pdf_document.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <algorithm>
#include <map>
#include <utility>

namespace kv::pdf {

// Fonts and metrics of one render: measuring and painting go through the same device.
class Layout {
public:
    Layout(QPaintDevice* device, QString regular, QString bold) : device_(device), regular_(std::move(regular)), bold_(std::move(bold)) {}

    // Entries are keyed by size and weight only; color and alignment are applied while painting.
    // The returned reference survives later insertions, because std::map does not move its
    // entries.
    const QFont& font(const TextStyle& s) {
        const Key key{s.size, s.bold};
        auto it = fonts_.find(key);
        if (it == fonts_.end()) {
            QFont f(s.bold ? bold_ : regular_);
            f.setWeight(s.bold ? QFont::Bold : QFont::Normal);
            f.setPointSizeF(s.size);
            // Hinting adjusts glyphs to a pixel grid, which would be coarse at the 72 units per
            // inch of this device.
            f.setHintingPreference(QFont::PreferNoHinting);
            it = fonts_.emplace(key, Entry{f, QFontMetricsF(f, device_)}).first;
        }
        return it->second.font;
    }
    const QFontMetricsF& metrics(const TextStyle& s) {
        // Called for its side effect: it creates the entry, so the lookup below cannot miss.
        font(s);
        return fonts_.find(Key{s.size, s.bold})->second.metrics;
    }
    // Height of the text set at the width, wrapped at words.
    double textHeight(const TextStyle& s, const QString& text, double width) {
        const QFontMetricsF& m = metrics(s);
        // Empty text still takes up one line, and text that fits on one line skips the wrapped
        // measurement.
        if (text.isEmpty() || m.horizontalAdvance(text) <= width) return m.height();
        // The huge rectangle height leaves the result to the wrapping alone. The floor of 1 covers
        // table cells whose padding exceeds their column, where the width arrives negative.
        return m.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e7), Qt::TextWordWrap | s.align, text).height();
    }
    void paintText(QPainter& p, const TextStyle& s, const QString& text, const QRectF& box) {
        if (text.isEmpty()) return;
        p.setFont(font(s));
        p.setPen(s.color);
        // The wrap flag has to match textHeight(), or the text could break into more lines than
        // its box was measured for. Vertical centring shows when the box is taller than the text,
        // as for a short cell beside a long one.
        p.drawText(box, int(s.align) | Qt::AlignVCenter | Qt::TextWordWrap, text);
    }

private:
    using Key = std::pair<double, bool>;
    struct Entry {
        QFont font;
        QFontMetricsF metrics;
    };
    QPaintDevice* device_;
    QString regular_;
    QString bold_;
    std::map<Key, Entry> fonts_;
};

namespace {

// The natural width is that of the text on a single line; a narrower box wraps it and makes it
// taller.
class TextElement final : public Element {
public:
    TextElement(QString text, TextStyle style) : text_(std::move(text)), style_(style) {}
    double naturalWidth(Layout& l) const override { return l.metrics(style_).horizontalAdvance(text_); }
    double height(Layout& l, double width) const override { return l.textHeight(style_, text_, width); }
    void paint(Layout& l, QPainter& p, const QRectF& box) const override { l.paintText(p, style_, text_, box); }

private:
    QString text_;
    TextStyle style_;
};

// Takes the same space at every width and paints nothing. render() looks for this type to drop a
// gap that would overflow a page, and to let a kept block reach across gaps to the block after
// them.
class GapElement final : public Element {
public:
    GapElement(double height, double width) : height_(height), width_(width) {}
    double naturalWidth(Layout&) const override { return width_; }
    double height(Layout&, double) const override { return height_; }
    void paint(Layout&, QPainter&, const QRectF&) const override {}

private:
    double height_;
    double width_;
};

// A marker around its child, to which measuring and painting are passed on. Only render() looks
// for it, and only among top-level blocks, so it has no effect inside a column, row or box. A
// table wrapped in it is no longer recognised as a table and is placed in one piece.
class KeepWithNextElement final : public Element {
public:
    explicit KeepWithNextElement(Node child) : child_(std::move(child)) {}
    double naturalWidth(Layout& l) const override { return child_->naturalWidth(l); }
    double height(Layout& l, double w) const override { return child_->height(l, w); }
    void paint(Layout& l, QPainter& p, const QRectF& box) const override { child_->paint(l, p, box); }

private:
    Node child_;
};

// The frame keeps its given width and height whatever the image's size, so a null image leaves a
// blank area and the layout around it does not shift.
class ImageElement final : public Element {
public:
    ImageElement(QImage image, double width, double height) : image_(std::move(image)), width_(width), height_(height) {}
    double naturalWidth(Layout&) const override { return width_; }
    double height(Layout&, double) const override { return height_; }
    void paint(Layout&, QPainter& p, const QRectF& box) const override {
        // Also keeps the divisions below from a zero width or height.
        if (image_.isNull()) return;
        // The smaller ratio makes the whole image fit with its aspect kept. A 200 by 100 image in
        // a 100 by 100 frame scales by 0.5 to 100 by 50, and centring leaves 25 above and below.
        const double scale = std::min(width_ / image_.width(), height_ / image_.height());
        const QSizeF size(image_.width() * scale, image_.height() * scale);
        const QRectF target(box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2, size.width(),
                            size.height());
        p.drawImage(target, image_);
    }

private:
    QImage image_;
    double width_;
    double height_;
};

// Stacks its children at the full width. paint() measures each child again at the same width as
// height() did, so the children fill the box exactly. To render() a column is a single block,
// which is not split between pages.
class ColumnElement final : public Element {
public:
    explicit ColumnElement(std::vector<Node> children) : children_(std::move(children)) {}
    double naturalWidth(Layout& l) const override {
        double w = 0;
        for (const Node& c : children_) w = std::max(w, c->naturalWidth(l));
        return w;
    }
    double height(Layout& l, double width) const override {
        double h = 0;
        for (const Node& c : children_) h += c->height(l, width);
        return h;
    }
    void paint(Layout& l, QPainter& p, const QRectF& box) const override {
        double y = box.y();
        for (const Node& c : children_) {
            const double h = c->height(l, box.width());
            c->paint(l, p, QRectF(box.x(), y, box.width(), h));
            y += h;
        }
    }

private:
    std::vector<Node> children_;
};

// Stretches to the box it is given. Its natural width of 0 keeps it from widening a column, but as
// a natural item of a row it would be invisible; there it needs a fixed or flex width.
class LineElement final : public Element {
public:
    LineElement(double thickness, QColor color) : thickness_(thickness), color_(color) {}
    double naturalWidth(Layout&) const override { return 0; }
    double height(Layout&, double) const override { return thickness_; }
    void paint(Layout&, QPainter& p, const QRectF& box) const override { p.fillRect(box, color_); }

private:
    double thickness_;
    QColor color_;
};

class BarElement final : public Element {
public:
    BarElement(double height, QColor track, QColor fill, double fraction)
        : height_(height), track_(track), fill_(fill), fraction_(std::clamp(fraction, 0.0, 1.0)) {}
    double naturalWidth(Layout&) const override { return 0; }
    double height(Layout&, double) const override { return height_; }
    void paint(Layout&, QPainter& p, const QRectF& box) const override {
        p.fillRect(box, track_);
        if (fraction_ > 0) p.fillRect(QRectF(box.x(), box.y(), box.width() * fraction_, box.height()), fill_);
    }

private:
    double height_;
    QColor track_;
    QColor fill_;
    double fraction_;
};

// Puts padding, a fill and borders around one child. Borders take no space of their own in the
// layout: they are drawn inside the box's edges, so the padding has to leave room for them.
class BoxElement final : public Element {
public:
    BoxElement(Node child, BoxStyle style) : child_(std::move(child)), style_(std::move(style)) {}
    double naturalWidth(Layout& l) const override {
        return child_->naturalWidth(l) + style_.padding.left() + style_.padding.right();
    }
    double height(Layout& l, double width) const override {
        return child_->height(l, inner(width)) + style_.padding.top() + style_.padding.bottom();
    }
    void paint(Layout& l, QPainter& p, const QRectF& box) const override {
        if (style_.fill) p.fillRect(box, *style_.fill);
        child_->paint(l, p, box.marginsRemoved(style_.padding));
        const Border& L = style_.left;
        const Border& T = style_.top;
        const Border& R = style_.right;
        const Border& B = style_.bottom;
        // Borders go on after the fill and the child, so neither can cover them. The sides come
        // after top and bottom, and so their colors win at the corners.
        if (T.width > 0) p.fillRect(QRectF(box.x(), box.y(), box.width(), T.width), T.color);
        if (B.width > 0) p.fillRect(QRectF(box.x(), box.bottom() - B.width, box.width(), B.width), B.color);
        if (R.width > 0) p.fillRect(QRectF(box.right() - R.width, box.y(), R.width, box.height()), R.color);
        if (L.width > 0) p.fillRect(QRectF(box.x(), box.y(), L.width, box.height()), L.color);
    }

private:
    // Padding wider than the box gives the child a width of 0 and not a negative one.
    double inner(double width) const { return std::max(0.0, width - style_.padding.left() - style_.padding.right()); }
    Node child_;
    BoxStyle style_;
};

// Sets items from left to right, each centred vertically in the row. height() and paint() both
// take their widths from place(), which keeps the wrapped heights the same in both.
class RowElement final : public Element {
public:
    RowElement(std::vector<RowItem> items, double spacing, Justify justify) : items_(std::move(items)), spacing_(spacing), justify_(justify) {}
    double naturalWidth(Layout& l) const override {
        double w = items_.empty() ? 0 : spacing_ * double(items_.size() - 1);
        // Flex items count at their natural width here, because free space to share is known only
        // once place() has a width.
        for (const RowItem& i : items_) w += i.size == RowItem::Size::fixed ? i.value : i.node->naturalWidth(l);
        return w;
    }
    double height(Layout& l, double width) const override {
        const Placed placed = place(l, width);
        double h = 0;
        for (size_t i = 0; i < items_.size(); ++i) h = std::max(h, items_[i].node->height(l, placed.widths[i]));
        return h;
    }
    void paint(Layout& l, QPainter& p, const QRectF& box) const override {
        const Placed placed = place(l, box.width());
        double x = box.x() + placed.lead;
        for (size_t i = 0; i < items_.size(); ++i) {
            const double w = placed.widths[i];
            const double h = items_[i].node->height(l, w);
            items_[i].node->paint(l, p, QRectF(x, box.y() + (box.height() - h) / 2, w, h));
            x += w + placed.spacing;
        }
    }

private:
    struct Placed {
        std::vector<double> widths;
        double spacing = 0;
        // Offset of the first item from the row's left edge; it stays 0 unless the row is centred.
        double lead = 0;
    };
    // Fixed and natural items are served first, and flex items divide the rest by their shares.
    // With width 300, spacing 10, one fixed item of 80 and flex shares 1 and 3, used is 20 + 80 =
    // 100, so the free 200 is split into 50 and 150.
    Placed place(Layout& l, double width) const {
        Placed out;
        out.widths.resize(items_.size());
        out.spacing = spacing_;
        double used = items_.empty() ? 0 : spacing_ * double(items_.size() - 1);
        double shares = 0;
        for (size_t i = 0; i < items_.size(); ++i) {
            const RowItem& item = items_[i];
            if (item.size == RowItem::Size::flex) {
                shares += item.value;
                continue;
            }
            out.widths[i] = item.size == RowItem::Size::fixed ? item.value : item.node->naturalWidth(l);
            used += out.widths[i];
        }
        // When the items need more than the width, nothing is free: flex items get 0, the others
        // keep their widths, and the row runs past its box.
        const double free = std::max(0.0, width - used);
        // Justification applies only when no flex share absorbs the free space. For spaceBetween,
        // 60 free among three items adds 30 to both gaps; a single item stays at the left.
        if (shares > 0) {
            for (size_t i = 0; i < items_.size(); ++i)
                if (items_[i].size == RowItem::Size::flex) out.widths[i] = free * items_[i].value / shares;
        } else if (justify_ == Justify::spaceBetween && items_.size() > 1) {
            out.spacing += free / double(items_.size() - 1);
        } else if (justify_ == Justify::center) {
            out.lead = free / 2;
        }
        return out;
    }

    std::vector<RowItem> items_;
    double spacing_;
    Justify justify_;
};

} // namespace

// render() splits a top-level table between pages by calling the row and header helpers itself.
// The height() and paint() overrides serve a table nested in another element, which is laid out
// whole and without the continued block.
class TableElement final : public Element {
public:
    TableElement(TableContent content, TableStyle style) : content_(std::move(content)), style_(std::move(style)) {}
    double naturalWidth(Layout&) const override { return 0; }
    double height(Layout& l, double width) const override {
        const std::vector<double> widths = columnWidths(width);
        double h = headerHeight(l, widths);
        for (size_t r = 0; r < content_.rows.size(); ++r) h += rowHeight(l, widths, r);
        return h;
    }
    void paint(Layout& l, QPainter& p, const QRectF& box) const override {
        const std::vector<double> widths = columnWidths(box.width());
        double y = box.y();
        y += paintHeader(l, p, widths, box.x(), y);
        for (size_t r = 0; r < content_.rows.size(); ++r) {
            const double h = rowHeight(l, widths, r);
            paintRow(l, p, widths, r, QRectF(box.x(), y, box.width(), h));
            y += h;
        }
    }

    size_t rowCount() const { return content_.rows.size(); }
    // The flex values are relative: 1, 2 and 1 at width 400 give 100, 200 and 100. A total of 0
    // gives zero widths and avoids the division.
    std::vector<double> columnWidths(double width) const {
        double total = 0;
        for (double f : content_.flex) total += f;
        std::vector<double> out;
        out.reserve(content_.flex.size());
        for (double f : content_.flex) out.push_back(total > 0 ? width * f / total : 0);
        return out;
    }
    // The height of the block above the header on the pages after the first.
    double continuedHeight(Layout& l, double width) const { return content_.continued ? content_.continued->height(l, width) : 0; }
    void paintContinued(Layout& l, QPainter& p, const QRectF& box) const {
        if (content_.continued) content_.continued->paint(l, p, box);
    }
    double headerHeight(Layout& l, const std::vector<double>& widths) const {
        return cellsHeight(l, widths, content_.header, style_.header, style_.headerPadding);
    }
    double rowHeight(Layout& l, const std::vector<double>& widths, size_t r) const {
        return cellsHeight(l, widths, content_.rows[r], style_.body, style_.bodyPadding);
    }
    // Returns the header's height so that the caller can move on to the first row.
    double paintHeader(Layout& l, QPainter& p, const std::vector<double>& widths, double x, double y) const {
        const double h = headerHeight(l, widths);
        double total = 0;
        for (double w : widths) total += w;
        p.fillRect(QRectF(x, y, total, h), style_.headerFill);
        paintCells(l, p, widths, content_.header, style_.header, style_.headerPadding, x, y, h);
        return h;
    }
    void paintRow(Layout& l, QPainter& p, const std::vector<double>& widths, size_t r, const QRectF& box) const {
        // r is the index in the whole table, so the second, fourth and later even rows are filled
        // and the pattern carries on across a page break.
        if (style_.evenRowFill && r % 2 == 1) p.fillRect(box, *style_.evenRowFill);
        paintCells(l, p, widths, content_.rows[r], style_.body, style_.bodyPadding, box.x(), box.y(), box.height());
    }

private:
    // The tallest cell sets the height, with one text line as the minimum even for a row of empty
    // cells. Cells beyond the column count are ignored, and missing ones leave their column blank.
    static double cellsHeight(Layout& l, const std::vector<double>& widths, const std::vector<QString>& cells, const TextStyle& style,
                              const QMarginsF& pad) {
        double h = l.metrics(style).height();
        const size_t n = std::min(widths.size(), cells.size());
        for (size_t c = 0; c < n; ++c) h = std::max(h, l.textHeight(style, cells[c], widths[c] - pad.left() - pad.right()));
        return h + pad.top() + pad.bottom();
    }
    static void paintCells(Layout& l, QPainter& p, const std::vector<double>& widths, const std::vector<QString>& cells, const TextStyle& style,
                           const QMarginsF& pad, double x, double y, double h) {
        const size_t n = std::min(widths.size(), cells.size());
        for (size_t c = 0; c < n; ++c) {
            // Removes the same padding that cellsHeight() subtracted, so the text wraps as it was
            // measured.
            l.paintText(p, style, cells[c], QRectF(x, y, widths[c], h).marginsRemoved(pad));
            x += widths[c];
        }
    }

    TableContent content_;
    TableStyle style_;
};

Node text(QString t, TextStyle style) { return std::make_shared<TextElement>(std::move(t), style); }
Node gap(double height, double width) { return std::make_shared<GapElement>(height, width); }
Node image(QImage i, double width, double height) { return std::make_shared<ImageElement>(std::move(i), width, height); }
Node column(std::vector<Node> children) { return std::make_shared<ColumnElement>(std::move(children)); }
Node line(double thickness, QColor color) { return std::make_shared<LineElement>(thickness, color); }
Node bar(double height, QColor track, QColor fill, double fraction) { return std::make_shared<BarElement>(height, track, fill, fraction); }
Node box(Node child, BoxStyle style) { return std::make_shared<BoxElement>(std::move(child), std::move(style)); }
// The 0 is a filler: value is read for fixed and flex items only.
RowItem natural(Node node) { return {std::move(node), RowItem::Size::natural, 0}; }
RowItem fixed(Node node, double width) { return {std::move(node), RowItem::Size::fixed, width}; }
RowItem flex(Node node, double share) { return {std::move(node), RowItem::Size::flex, share}; }
Node row(std::vector<RowItem> items, double spacing, Justify justify) { return std::make_shared<RowElement>(std::move(items), spacing, justify); }
Node table(TableContent content, TableStyle style) { return std::make_shared<TableElement>(std::move(content), std::move(style)); }

Document::Document(Fonts fonts, Orientation orientation, double margin)
    : fonts_(std::move(fonts)), orientation_(orientation), margin_(margin) {}

Node keepWithNext(Node node) { return std::make_shared<KeepWithNextElement>(std::move(node)); }

// Blocks appear in the order of these calls. Nothing is measured until render().
void Document::add(Node node) { flow_.push_back(std::move(node)); }

// The footer is a function of page number and page count, which render() calls again for each
// page.
void Document::setFooter(Footer footer, double spaceAbove) {
    footer_ = std::move(footer);
    footerSpace_ = spaceAbove;
}

void Document::setHeader(Node header, double spaceBelow) {
    header_ = std::move(header);
    headerSpace_ = spaceBelow;
}

namespace {

// The document's faces, registered for one render.
class PdfFaces {
public:
    PdfFaces(const Fonts& fonts) {
        regular_ = add(fonts.regular, "The regular font could not be read.");
        bold_ = add(fonts.bold, "The bold font could not be read.");
    }
    ~PdfFaces() {
        // Application fonts are registered for the whole process, so they are taken out again when
        // the render ends.
        for (int id : ids_) QFontDatabase::removeApplicationFont(id);
    }
    // A copy would remove the same font ids a second time.
    PdfFaces(const PdfFaces&) = delete;
    PdfFaces& operator=(const PdfFaces&) = delete;
    const QString& regular() const { return regular_; }
    const QString& bold() const { return bold_; }

private:
    QString add(const QByteArray& data, const char* failure) {
        // Empty data takes the same path as data Qt cannot load: no families, and so the
        // exception.
        const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) throw PdfException(failure);
        ids_.push_back(id);
        // Layout builds its QFont from this family name. Both faces may carry the same name, which
        // is why the weight is set there as well.
        return families.front();
    }
    std::vector<int> ids_;
    QString regular_;
    QString bold_;
};

// Where one block lands: its page, its top and height; a table slice names its rows.
struct Placement {
    // Borrowed from flow_, which stays unchanged while render() runs.
    const Element* element = nullptr;
    double y = 0;
    double height = 0;
    // A half-open range: rowBegin is on the page, rowEnd is the first row that is not. Other
    // blocks leave both at 0.
    size_t rowBegin = 0;
    size_t rowEnd = 0;
    double lead = 0; // a continued table's title above its header
};

} // namespace

Document::Rendered Document::render() const {
    // Declared first so that it is destroyed last, after the layout and the painter that use its
    // fonts.
    const PdfFaces faces(fonts_);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72); // one device unit is one point
    // The writer's own margins are zero because margin_ is already part of the positions computed
    // below.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     orientation_ == Orientation::landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    const double pageWidth = orientation_ == Orientation::landscape ? kA4Long : kA4Short;
    const double pageHeight = orientation_ == Orientation::landscape ? kA4Short : kA4Long;
    const double width = pageWidth - 2 * margin_;
    Layout layout(&writer, faces.regular(), faces.bold());
    const double headerHeight = header_ ? header_->height(layout, width) : 0;
    const double top = margin_ + (header_ ? headerHeight + headerSpace_ : 0);

    // Measured once, as page 1 of 1, and reused for every page, so the footer must not grow with
    // larger page numbers.
    const double footerHeight = footer_ ? footer_(1, 1)->height(layout, width) : 0;
    // The lowest y a block may reach. On a page 800 high with margin 40, a footer of 12 and a
    // space of 8, it is 800 - 40 - 20 = 740.
    const double limit = pageHeight - margin_ - (footer_ ? footerHeight + footerSpace_ : 0);

    // First pass: every block onto its page.
    std::vector<std::vector<Placement>> pages(1);
    double y = top;
    // The page header is not placed here; top already leaves room for it, and the second pass
    // paints it on each page.
    auto newPage = [&] {
        pages.emplace_back();
        y = top;
    };
    // The height a kept block needs on its page: itself, the kept blocks and gaps after it, and
    // the next block (of a table, its header and first row).
    auto keptHeight = [&](size_t i) {
        double need = 0;
        for (size_t j = i; j < flow_.size(); ++j) {
            const Element* e = flow_[j].get();
            if (const auto* t = dynamic_cast<const TableElement*>(e)) {
                const std::vector<double> widths = t->columnWidths(width);
                // A table ends the chain, since its remaining rows can move to the next page.
                return need + t->headerHeight(layout, widths) + (t->rowCount() > 0 ? t->rowHeight(layout, widths, 0) : 0);
            }
            need += e->height(layout, width);
            // Gaps and further kept blocks extend the chain, and the first ordinary block closes
            // it with its own height included. A kept title of 20, a gap of 8 and a text of 30
            // need 58. The test j > i lets block i itself pass.
            if (j > i && !dynamic_cast<const GapElement*>(e) && !dynamic_cast<const KeepWithNextElement*>(e)) break;
        }
        return need;
    };
    for (size_t i = 0; i < flow_.size(); ++i) {
        const Node& node = flow_[i];
        // The y > top test prevents a break on a page that is still empty, where a chain taller
        // than a page would gain nothing and leave a blank page behind.
        if (dynamic_cast<const KeepWithNextElement*>(node.get()) && y + keptHeight(i) > limit && y > top) newPage();
        if (const auto* t = dynamic_cast<const TableElement*>(node.get())) {
            const std::vector<double> widths = t->columnWidths(width);
            const double header = t->headerHeight(layout, widths);
            const double repeated = t->continuedHeight(layout, width);
            size_t r = 0;
            // The body runs at least once, so a table without rows still gets its header placed.
            do {
                const double lead = r > 0 ? repeated : 0;
                const double first = r < t->rowCount() ? t->rowHeight(layout, widths, r) : 0;
                // Header and next row are tested together, so that a header is not left alone at
                // the foot of a page.
                if (y + lead + header + first > limit && y > top) newPage();
                Placement slice{t, y, lead + header, r, r, lead};
                y += lead + header;
                // With limit 740, y 660, a header of 20 and rows of 25, the rows end at 705 and
                // 730; a third would reach 755, so the slice closes with two rows and a height of
                // 70.
                while (r < t->rowCount()) {
                    const double h = t->rowHeight(layout, widths, r);
                    // The first row of a slice is taken even when it is too tall for the page.
                    // Each slice thus makes progress and the outer loop ends.
                    if (y + h > limit && r > slice.rowBegin) break;
                    y += h;
                    slice.height += h;
                    ++r;
                }
                slice.rowEnd = r;
                pages.back().push_back(slice);
                if (r < t->rowCount()) newPage();
            } while (r < t->rowCount());
            continue;
        }
        const double h = node->height(layout, width);
        // A block taller than a page is not split: at the top of a page it is placed anyway and
        // runs past the limit.
        if (y + h > limit && y > top) {
            newPage();
            if (dynamic_cast<const GapElement*>(node.get())) continue; // no gap at the top of a page
        }
        pages.back().push_back({node.get(), y, h, 0, 0});
        y += h;
    }

    // Second pass: paint, with the page count known.
    QPainter painter;
    if (!painter.begin(&writer)) throw PdfException("The PDF could not be written.");
    const int count = int(pages.size());
    for (int p = 0; p < count; ++p) {
        // Starting the painter already opens the first page, so only later ones are requested.
        if (p > 0) writer.newPage();
        if (header_) header_->paint(layout, painter, QRectF(margin_, margin_, width, headerHeight));
        for (const Placement& placed : pages[size_t(p)]) {
            const QRectF box(margin_, placed.y, width, placed.height);
            if (const auto* t = dynamic_cast<const TableElement*>(placed.element)) {
                const std::vector<double> widths = t->columnWidths(width);
                if (placed.lead > 0) t->paintContinued(layout, painter, QRectF(margin_, placed.y, width, placed.lead));
                const double headerY = placed.y + placed.lead;
                double rowY = headerY + t->paintHeader(layout, painter, widths, margin_, headerY);
                // Row heights are computed again with the same widths and layout as in the first
                // pass, so the rows add up to the height that was placed.
                for (size_t r = placed.rowBegin; r < placed.rowEnd; ++r) {
                    const double h = t->rowHeight(layout, widths, r);
                    t->paintRow(layout, painter, widths, r, QRectF(margin_, rowY, width, h));
                    rowY += h;
                }
            } else {
                placed.element->paint(layout, painter, box);
            }
        }
        // Fixed to the bottom margin wherever the content ends; page numbers start at 1.
        if (footer_) footer_(p + 1, count)->paint(layout, painter, QRectF(margin_, pageHeight - margin_ - footerHeight, width, footerHeight));
    }
    // Ending the painter completes the PDF in the buffer, so it has to come before the data is
    // read.
    painter.end();
    buffer.close();
    return {buffer.data(), count};
}

} // namespace kv::pdf
