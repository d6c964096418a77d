/*
 * Shows the help questions as a searchable list, filtered by category, whose questions unfold into
 * answers. Provider updates, search edits and chip taps all end in FaqPage::follow, which picks
 * between the loading block, a notice and the filtered rows. FaqListModel turns each new set of
 * rows into remove, move, insert and change steps, so questions that stay can keep their open
 * state. FaqRowDelegate measures and paints the rows, and fitList adds up the same measurements to
 * fix the tree's height, leaving the scrolling to the page's outer scroll area.
 */
#include "app/pages/support/faq_page.h"
#include "app/components/kv_desktop.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/empty_state.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_tile_button.h"
#include "app/components/kv_search_input.h"
#include "app/config/help_paths.h"
#include "app/config/route_paths.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/providers/profile/faq_provider.h"
#include "app/theme/kv/kv_theme.h"

#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr char32_t kApps = 0xe5c3, kRocket = 0xeb9b, kStarOutline = 0xf06f, kGroups = 0xf233, kSupportAgent = 0xf0e2, kHelp = 0xe887,
                   kChat = 0xe0b7;

// The kind comes from faq_filter::iconKind by way of the model's IconRole; a kind not listed here
// gets the help glyph.
char32_t questionGlyph(const QString& kind) {
    if (kind == QLatin1String("start")) return kRocket;
    if (kind == QLatin1String("team")) return kGroups;
    if (kind == QLatin1String("support")) return kSupportAgent;
    if (kind == QLatin1String("feature")) return kStarOutline;
    return kHelp;
}

char32_t chipGlyph(const QString& category) {
    // Matched by position with faq_filter::categories(), so the order must agree and there must be
    // a glyph for each category there. With five glyphs, valid positions are 0 to 4. A name that
    // is not found gives -1 and falls back to kApps.
    static const char32_t glyphs[] = {kApps, kRocket, kStarOutline, kGroups, kSupportAgent};
    const qsizetype i = faq_filter::categories().indexOf(category);
    return i >= 0 ? glyphs[i] : kApps;
}

// Shared by the chip's look and its size hint, so that the measured width belongs to the text that
// is drawn.
TextStyle faqChipStyle() { return KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}); }

// A category chip: icon and name; filled with the accent when chosen.
KvTileButton* faqCategoryChip(const QString& name, QWidget* parent) {
    auto* chip = new KvTileButton({.fill = kvTone(KvColor::surface),
                                   .hoverFill = kvTone(KvColor::raised),
                                   .selectedFill = kvTone(KvColor::accent),
                                   .border = kvTone(KvColor::line),
                                   .selectedBorder = kvTone(KvColor::accent),
                                   .blendHover = true,
                                   .radius = 20,
                                   .ringInset = 1,
                                   .ringRadius = 20,
                                   .icon = {.x = 14, .box = 18, .size = 18, .color = kvTone(KvColor::inkMuted), .selectedColor = kvOnFill(KvColor::accent)},
                                   .textX = 38,
                                   .title = {.style = faqChipStyle(),
                                             .color = kvTone(KvColor::ink),
                                             .selectedColor = kvOnFill(KvColor::accent),
                                             .ellipsis = false}},
                                  parent);
    chip->setObjectName(QStringLiteral("faqChip"));
    chip->setAccessibleName(name);
    chip->setTitle(name);
    chip->setIcon(KvIcon::material(chipGlyph(name)));
    chip->setFixedHeight(40);
    chip->setFocusPolicy(Qt::StrongFocus);
    // The 54 is the text start of 38 plus 16 of space on the right. A name measured at 61.7 is cut
    // to 61 and gives a chip 115 wide. The text scale is read at each call, so the hint follows a
    // change of scale.
    chip->setSizeHint([name](const KvTileButton& b) {
        return QSize(int(KvText::measure(faqChipStyle(), name, KvText::kUnbounded, {.textScale = b.textScale()}).width()) + 54, 40);
    });
    return chip;
}

// Paints a question as a card header and its answers as rows of the same card.
class FaqRowDelegate : public QStyledItemDelegate {
public:
    FaqRowDelegate(QTreeView* view, KvWidget* page) : QStyledItemDelegate(view), view_(view), page_(page) {}

    // The gap lies inside the question's row, above its card, so both the height and the painted
    // card have to account for it.
    static constexpr int kGap = 12, kPad = 16, kBadge = 36;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // The width comes from the viewport and not from the option, because fitList asks for
        // sizes with an empty option. The floor of 200 keeps the text width positive before the
        // view has been laid out.
        const int width = std::max(200, view_->viewport()->width());
        const double scale = page_->textScale();
        const QString text = index.data().toString();
        if (index.data(FaqListModel::KindRole).toInt() == FaqListModel::question) {
            // The text width must match the one used in paint, or the text wraps differently from
            // what was measured. At a viewport width of 600 it is 600 - 32 - 36 - 12 - 32 = 488,
            // the final 32 being kept for the arrow. Text lower than the badge leaves the row at
            // 12 + 36 + 28 = 76.
            const double h = KvText::measure(questionStyle(), text, width - 2 * kPad - kBadge - 12 - 32, {.maxLines = 0, .textScale = scale}).height();
            return {width, kGap + int(std::max<double>(kBadge, h)) + 2 * 14};
        }
        // Answers wrap at the width minus both paddings and 58, so 510 at a viewport of 600. A
        // measured height of 40.6 gives 40 + 12 = 52, and the last answer gets 14 more as the
        // card's bottom padding, making 66.
        const double h = KvText::measure(answerStyle(), text, width - 2 * kPad - 58, {.maxLines = 0, .textScale = scale}).height();
        return {width, int(h) + 12 + (isLast(index) ? 14 : 0)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const KvTokens& t = KvTokens::of(page_);
        const double scale = page_->textScale();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r = option.rect;
        const int kind = index.data(FaqListModel::KindRole).toInt();
        if (kind == FaqListModel::question) {
            const bool open = view_->isExpanded(index);
            const QRectF card = r.adjusted(0, kGap, 0, 0);
            QPainterPath path;
            const double radius = 10;
            if (open) {
                // The open card is drawn 10 too tall and clipped to its real rectangle, which cuts
                // off the lower rounded corners. Its straight lower edge then meets the first
                // answer row without a notch.
                path.addRoundedRect(card.adjusted(0, 0, 0, radius), radius, radius);
                p->setClipRect(card);
            } else {
                path.addRoundedRect(card, radius, radius);
            }
            p->fillPath(path, t.surface);
            p->setClipping(false);
            const QRectF badge(card.left() + kPad, card.center().y() - kBadge / 2.0, kBadge, kBadge);
            p->setPen(Qt::NoPen);
            p->setBrush(withOpacity(t.accent, 0.10));
            p->drawEllipse(badge);
            paintKvIcon(*p, badge, KvIcon::material(questionGlyph(index.data(FaqListModel::IconRole).toString())), 18, t.accent);
            TextStyle s = questionStyle();
            s.color = t.ink;
            KvText::draw(*p, QRectF(badge.right() + 12, card.top() + 14, card.width() - 2 * kPad - kBadge - 12 - 32, card.height() - 28), s,
                         index.data().toString(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 0, .textScale = scale});
            const QRectF arrow(card.right() - kPad - 24, card.center().y() - 12, 24, 24);
            // Moving the origin to the arrow's centre lets the same glyph turn on the spot to
            // point up when the question is open.
            p->translate(arrow.center());
            if (open) p->rotate(180);
            paintKvIcon(*p, QRectF(-12, -12, 24, 24), KvIcon::material(MaterialIcons::expandMore), 22, open ? t.accent : t.inkSubtle);
            // Drops the shift and the turn, since the focus ring is given in the row's own
            // coordinates.
            p->resetTransform();
            if (option.state & QStyle::State_HasFocus && view_->hasFocus()) KvPaint::focusRing(*p, card.adjusted(1, 1, -1, -1), radius, t.accent);
        } else {
            const bool last = isLast(index);
            QPainterPath path;
            if (last) {
                // Mirrors the open header: the shape starts 10 above the row and is clipped, so
                // the upper corners are square and the lower ones round off the whole card.
                path.addRoundedRect(r.adjusted(0, -10, 0, 0), 10, 10);
                p->setClipRect(r);
            } else {
                path.addRect(r);
            }
            p->fillPath(path, t.surface);
            p->setClipping(false);
            TextStyle s = answerStyle();
            s.color = t.readable(t.inkMuted, t.surface);
            const QRectF textRect(r.left() + kPad + 42, r.top() + 6, r.width() - 2 * kPad - 58, r.height() - 6);
            // The placeholder row is set in italics through a plain QFont and has no bullet, which
            // tells it apart from a real answer.
            if (kind == FaqListModel::noAnswer) {
                QFont f = page_->fontFor(s);
                f.setItalic(true);
                p->setFont(f);
                p->setPen(*s.color);
                p->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, index.data().toString());
                // This branch leaves early, so it has to balance the save from the top of the
                // method itself.
                p->restore();
                return;
            }
            p->setPen(Qt::NoPen);
            p->setBrush(t.accent);
            // The bullet's centre sits 16 to the left of the answer text and 9 below its top,
            // beside the first line.
            p->drawEllipse(QPointF(r.left() + kPad + 26, r.top() + 6 + 9), 3, 3);
            KvText::draw(*p, QRectF(r.left() + kPad + 42, r.top() + 6, r.width() - 2 * kPad - 58, r.height() - 6), s, index.data().toString(),
                         {.alignment = Qt::AlignLeft | Qt::AlignTop, .maxLines = 0, .textScale = scale});
        }
        p->restore();
    }

private:
    bool isLast(const QModelIndex& index) const { return index.row() == index.model()->rowCount(index.parent()) - 1; }
    static TextStyle questionStyle() { return KvTheme::sansStyle({.fontSize = 15, .fontWeight = 600}); }
    static TextStyle answerStyle() { return KvTheme::sansStyle({.fontSize = 14, .height = 1.45}); }
    QTreeView* view_;
    KvWidget* page_;
};

// The closing card that leads to the support page.
class FaqSupportCard : public KvWidget {
public:
    explicit FaqSupportCard(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of a one-pixel border in the middle of the
        // outermost pixels, so it is neither blurred nor cut off at the widget's edge.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, tokens().surface, tokens().line);
        const QRectF badge(width() / 2.0 - 28, 20, 56, 56);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tokens().accent, 0.12));
        p.drawEllipse(badge);
        paintKvIcon(p, badge, KvIcon::material(kSupportAgent), 28, tokens().accent);
    }
};

} // namespace

namespace {
// The prefixes keep an id from matching a question that has the same text. For a row without an id
// the text is the identity, so editing the text makes it a different row. Rows with neither share
// the key "q:".
QString faqRowKey(const FaqModel& f) { return f.id ? QStringLiteral("i:") + *f.id : QStringLiteral("q:") + f.question.value_or(QString()); }
// A question without answers still counts one row, which holds the placeholder text. The result is
// therefore at least 1, and changeQuestion relies on that.
int faqAnswerRows(const FaqModel& f) { return f.answers && !f.answers->empty() ? int(f.answers->size()) : 1; }
} // namespace

FaqListModel::FaqListModel(QObject* parent) : KvRowsModelBase(1, parent) {}

// Compares the old keys with the new ones and lets kvApplyRowSteps drive the callbacks below. Each
// callback changes rows_ and ids_ together, because the two are matched by position, and does so
// between Qt's begin and end calls. The callbacks read the new rows through a pointer to the
// parameter, so they must not be kept beyond this call.
void FaqListModel::setRows(std::vector<FaqModel> next) {
    std::vector<QString> keys;
    keys.reserve(next.size());
    for (const FaqModel& f : next) keys.push_back(faqRowKey(f));
    const std::vector<FaqModel>* target = &next;
    KvRowsSteps steps;
    steps.remove = [this](int first, int last) {
        beginRemoveRows({}, first, last);
        // Both ends of the range are inclusive, as in Qt, while erase wants the position after the
        // last one.
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        ids_.erase(ids_.begin() + first, ids_.begin() + last + 1);
        endRemoveRows();
    };
    steps.move = [this](int from, int to) {
        beginMoveRows({}, from, from, {}, to);
        // Qt counts the destination before the row is taken out. Moving row 1 to 4 means in front
        // of the old row 4, which is position 3 once row 1 is erased; moving row 4 to 1 needs no
        // correction. Qt refuses a destination equal to from or from + 1.
        const int at = to > from ? to - 1 : to;
        FaqModel f = std::move(rows_[size_t(from)]);
        // The id travels with its question, so answer indexes that carry it still find their
        // parent after the move.
        const quintptr id = ids_[size_t(from)];
        rows_.erase(rows_.begin() + from);
        ids_.erase(ids_.begin() + from);
        rows_.insert(rows_.begin() + at, std::move(f));
        ids_.insert(ids_.begin() + at, id);
        endMoveRows();
    };
    steps.insert = [this, target](int at, int count) {
        beginInsertRows({}, at, at + count - 1);
        // Copies from the same positions in the new list, so a block has to be inserted at its
        // final place.
        rows_.insert(rows_.begin() + at, target->begin() + at, target->begin() + at + count);
        // Each new question gets its own id. Zero must not be handed out, since it marks an index
        // as a question.
        for (int i = 0; i < count; ++i) ids_.insert(ids_.begin() + at + i, nextId_++);
        endInsertRows();
    };
    // Old and new rows are compared at equal positions, which makes sense once the structural
    // steps have put the rows in their new order.
    steps.same = [this, target](int at) { return rows_[size_t(at)] == (*target)[size_t(at)]; };
    steps.change = [this, target](int first, int last) {
        for (int i = first; i <= last; ++i) changeQuestion(i, (*target)[size_t(i)]);
    };
    kvApplyRowSteps(keys_, std::move(keys), steps);
    settle(rows_.empty());
}

// Updates a question in place so that it can stay open, announcing the difference in its number of
// answer rows. The row must be replaced between the begin and end calls, because rowCount reads
// the number of answers straight from it.
void FaqListModel::changeQuestion(int i, const FaqModel& f) {
    const QModelIndex q = index(i, 0);
    const int before = faqAnswerRows(rows_[size_t(i)]);
    const int after = faqAnswerRows(f);
    // Going from 2 answers to 5 announces new rows 2 to 4; going from 5 to 2 announces the removal
    // of the same rows.
    if (after > before) {
        beginInsertRows(q, before, after - 1);
        rows_[size_t(i)] = f;
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows(q, after, before - 1);
        rows_[size_t(i)] = f;
        endRemoveRows();
    } else {
        rows_[size_t(i)] = f;
    }
    emit dataChanged(q, q);
    // Rows present both before and after may hold different text, so they are reported as changed.
    // At least one such row exists, which keeps kept - 1 from going below 0.
    const int kept = std::min(before, after);
    emit dataChanged(index(0, 0, q), index(kept - 1, 0, q));
}

// A linear search from the stable id to the present row. It gives -1 for a question that has been
// removed, and callers must check for that.
int FaqListModel::questionOf(quintptr id) const {
    for (size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id) return int(i);
    return -1;
}

// A question's index carries internal id 0 and an answer's index carries the id of its question. A
// row number in its place would point to the wrong question after a move. A parent that is itself
// an answer gives an invalid index, which limits the tree to two levels.
QModelIndex FaqListModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return row < int(rows_.size()) ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.row() >= int(rows_.size())) return {};
    return row < rowCount(parent) ? createIndex(row, 0, ids_[size_t(parent.row())]) : QModelIndex();
}

QModelIndex FaqListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    const int q = questionOf(child.internalId());
    // An answer index whose question is gone gets no parent instead of a wrong one.
    return q < 0 ? QModelIndex() : createIndex(q, 0, quintptr(0));
}

int FaqListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(rows_.size());
    // Answers have no children, and a stale question row past the end counts as empty.
    if (parent.internalId() != 0 || parent.row() >= int(rows_.size())) return 0;
    return faqAnswerRows(rows_[size_t(parent.row())]);
}

Qt::ItemFlags FaqListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant FaqListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (index.internalId() == 0) {
        const FaqModel& f = rows_[size_t(index.row())];
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return f.question.value_or(QStringLiteral("No question"));
        if (role == KindRole) return int(question);
        if (role == IconRole) return faq_filter::iconKind(f.question);
        return {};
    }
    const int q = questionOf(index.internalId());
    if (q < 0) return {};
    const FaqModel& f = rows_[size_t(q)];
    const bool none = !f.answers || f.answers->empty();
    // With no answers the vector must not be indexed, so the placeholder is chosen first. An
    // answer that exists but has no text reads "No answer" and still has the answer kind, so it is
    // painted with a bullet and not in italics.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return none ? QStringLiteral("No answer available") : (*f.answers)[size_t(index.row())].answer.value_or(QStringLiteral("No answer"));
    if (role == KindRole) return int(none ? noAnswer : answer);
    return {};
}

// Builds the column from top to bottom and fills it at the end. The order matters because follow
// uses the loading block, the notice holder, the model, the tree and the support card, so all of
// them must exist before its first call.
FaqPage::FaqPage(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("FaqPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* title = new KvLabel(QStringLiteral("Help Center"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink);
    v->addWidget(new AdaptiveAppBar({.title = title, .centerTitle = false}, this));

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);
    auto* headline = new KvLabel(QStringLiteral("How can we help you?"), KvTheme::sansStyle({.fontSize = 24, .fontWeight = 700}), KvColor::ink, body);
    headline->setReadableOn(KvColor::background);
    col->addWidget(headline);
    col->addSpacing(6);
    auto* intro = new KvLabel(QStringLiteral("Search our knowledge base or browse by category"), KvTheme::sansStyle({.fontSize = 14}),
                              KvColor::inkMuted, body);
    intro->setReadableOn(KvColor::background);
    col->addWidget(intro);
    col->addSpacing(16);
    search_ = new KvSearchInput(QString(), QStringLiteral("Search for answers..."), std::nullopt, KvSearchVariant::comfortable, body);
    search_->setObjectName(QStringLiteral("faqSearch"));
    auto* clear = new KvIconButton(KvIcon::material(MaterialIcons::clear), QStringLiteral("Clear search"), 20, KvColor::inkMuted, body);
    clear->setObjectName(QStringLiteral("faqClearSearch"));
    clear->hide();
    // Emptying the editor emits textChanged, and that handler resets the search text, hides this
    // button and refreshes the list.
    connect(clear, &KvButtonBase::tapped, this, [this] { search_->editor()->clear(); });
    connect(search_->editor(), &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        // The filter is given the search text in lower case.
        searchText_ = text.toLower();
        clear->setVisible(!text.isEmpty());
        follow();
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(clear, 0, Qt::AlignVCenter);
    col->addLayout(searchRow);
    col->addSpacing(16);

    auto* chipRow = new QWidget;
    auto* ch = new QHBoxLayout(chipRow);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->setSpacing(12);
    for (const QString& name : faq_filter::categories()) {
        auto* chip = faqCategoryChip(name, chipRow);
        chip->setSelected(name == category_);
        connect(chip, &KvButtonBase::tapped, this, [this, name] {
            category_ = name;
            // Chips are told apart by their accessible name, which faqCategoryChip sets to the
            // category; giving them a longer accessible name would break the selection. The cast
            // holds because chips_ is filled with tiles from that function.
            for (KvButtonBase* c : chips_) static_cast<KvTileButton*>(c)->setSelected(c->accessibleName() == category_);
            follow();
        });
        chips_ << chip;
        ch->addWidget(chip);
    }
    ch->addStretch(1);
    auto* chipScroll = new KvScrollArea(chipRow, Qt::Horizontal);
    chipScroll->setFixedHeight(40);
    col->addWidget(chipScroll);
    col->addSpacing(8);

    loading_ = new QWidget(body);
    auto* lv = new QVBoxLayout(loading_);
    lv->setContentsMargins(0, 48, 0, 48);
    lv->addWidget(new AdaptiveLoadingIndicator({}, {}, loading_), 0, Qt::AlignHCenter);
    auto* wait = new KvLabel(QStringLiteral("Loading help articles..."), KvTheme::sansStyle({.fontSize = 14}), KvColor::inkMuted, loading_);
    wait->setReadableOn(KvColor::background);
    lv->addWidget(wait, 0, Qt::AlignHCenter);
    col->addWidget(loading_);
    noticeHolder_ = new QWidget(body);
    auto* nv = new QVBoxLayout(noticeHolder_);
    nv->setContentsMargins(0, 48, 0, 48);
    col->addWidget(noticeHolder_);

    model_ = new FaqListModel(this);
    tree_ = new QTreeView(body);
    tree_->setObjectName(QStringLiteral("faqList"));
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    // Without indentation the answer rows are as wide as their question, so the painted pieces
    // join into one card.
    tree_->setIndentation(0);
    // The clicked handler below already toggles a question, so the tree's own double-click
    // handling would toggle it once more.
    tree_->setExpandsOnDoubleClick(false);
    tree_->setUniformRowHeights(false);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    // The tree is made as tall as its rows by fitList, so it needs no scroll bars of its own.
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree_->setItemDelegate(new FaqRowDelegate(tree_, this));
    tree_->viewport()->setAutoFillBackground(false);
    tree_->setStyleSheet(QStringLiteral("QTreeView { background: transparent; }"));
    // Both the viewport and the tree are watched, since row heights depend on the viewport's
    // width.
    tree_->viewport()->installEventFilter(this);
    tree_->installEventFilter(this);
    auto toggle = [this](const QModelIndex& index) {
        // An answer has a valid parent, so activating one does nothing.
        if (index.isValid() && !index.parent().isValid()) tree_->setExpanded(index, !tree_->isExpanded(index));
    };
    connect(tree_, &QTreeView::clicked, this, toggle);
    connect(tree_, &QTreeView::activated, this, toggle);
    // Opening or closing a question changes the total height, so the tree has to be fitted again
    // each time.
    connect(tree_, &QTreeView::expanded, this, [this] { fitList(); });
    connect(tree_, &QTreeView::collapsed, this, [this] { fitList(); });
    col->addWidget(tree_);

    supportCard_ = new FaqSupportCard(body);
    supportCard_->setObjectName(QStringLiteral("faqSupportCard"));
    auto* sv = new QVBoxLayout(supportCard_);
    // The painted badge spans 20 to 76 from the top, so a margin of 88 leaves 12 between it and
    // the first label.
    sv->setContentsMargins(20, 88, 20, 20);
    sv->setSpacing(6);
    auto* still = new KvLabel(QStringLiteral("Still need help?"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 700}), KvColor::ink, supportCard_);
    still->setReadableOn(KvColor::surface);
    sv->addWidget(still, 0, Qt::AlignHCenter);
    auto* team = KvLabel::wrapping(QStringLiteral("Our support team is here to assist you with any questions or issues"),
                                   KvTheme::sansStyle({.fontSize = 14}), KvColor::inkMuted, supportCard_);
    team->setAlignment(Qt::AlignHCenter);
    team->setReadableOn(KvColor::surface);
    sv->addWidget(team);
    sv->addSpacing(10);
    contact_ = KvButton::primary(QStringLiteral("Contact Support"), KvIcon::material(kChat), false, supportCard_);
    contact_->setObjectName(QStringLiteral("contactSupport"));
    contact_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(contact_, &KvButtonBase::tapped, this, [this] {
        // When no navigator is found for this page, the tap does nothing.
        if (KvNavigator* nav = desktopOf(container_)->navigator(this)) nav->push(paths::support());
    });
    sv->addWidget(contact_);
    col->addSpacing(16);
    col->addWidget(supportCard_);
    col->addStretch(1);

    auto* scroll = new KvScrollArea(body);
    scroll->setParent(this);
    v->addWidget(scroll, 1);

    // The callback ignores the value it is given, because follow reads the provider itself and can
    // then serve the search and the chips as well. The call after it fills the page for the first
    // time.
    faqWatch_ = container_.listen(faqProvider, [this](const AsyncValue<std::vector<FaqModel>>&) { follow(); });
    follow();
}

FaqPage::~FaqPage() = default;

void FaqPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

bool FaqPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && (watched == tree_ || watched == tree_->viewport())) {
        // A new width wraps the texts differently, so the tree must lay out its rows again before
        // the height is fitted. Fitting can cause another resize, but the sizes depend on the
        // width alone, so the next pass finds the same height and the chain ends.
        tree_->doItemsLayout();
        fitList();
    }
    return KvWidget::eventFilter(watched, event);
}

void FaqPage::showNotice(char32_t glyph, const QString& title, const QString& text) {
    // The old notice is deleted first, so the holder has at most one at a time. An empty title
    // means no notice and hides the holder, which would otherwise still take up its 96 of vertical
    // margins.
    delete notice_;
    notice_ = nullptr;
    if (title.isEmpty()) {
        noticeHolder_->hide();
        return;
    }
    EmptyState::Options o;
    o.icon = KvIcon::material(glyph);
    o.title = title;
    notice_ = new EmptyState(text, o, noticeHolder_);
    noticeHolder_->layout()->addWidget(notice_);
    noticeHolder_->show();
}

QString FaqPage::noticeTitle() const { return notice_ ? notice_->title().value_or(QString()) : QString(); }

// Checks loading first, then an error, then missing data, and filters only when there are
// questions. That order separates an empty help centre from a search without matches. In every
// case but the last, shown stays empty and setRows clears the list, so questions that were open
// come back closed.
void FaqPage::follow() {
    const AsyncValue<std::vector<FaqModel>>& value = container_.read(faqProvider);
    const bool loading = value.isLoading();
    loading_->setVisible(loading);
    std::vector<FaqModel> shown;
    if (loading) {
        showNotice(0, QString(), QString());
    } else if (value.hasError()) {
        showNotice(MaterialIcons::errorOutline, QStringLiteral("Unable to load FAQs"), QStringLiteral("Please try again later"));
    } else if (!value.valueOrNull() || value.valueOrNull()->empty()) {
        showNotice(kHelp, QStringLiteral("No FAQs available"), QStringLiteral("Check back later for helpful answers to common questions"));
    } else {
        shown = faq_filter::filter(*value.valueOrNull(), searchText_, category_);
        if (shown.empty())
            showNotice(MaterialIcons::searchOff, QStringLiteral("No results found"), QStringLiteral("Try adjusting your search or browse a different category"));
        else
            showNotice(0, QString(), QString());
    }
    // Read before the move below, after which the vector's contents can no longer be relied on.
    const bool listed = !shown.empty();
    model_->setRows(std::move(shown));
    tree_->setVisible(listed);
    supportCard_->setVisible(listed);
    // Filling the model does not emit expanded or collapsed for plain row changes, so the height
    // is fitted here as well.
    fitList();
}

// Adds the delegate's heights for the questions and for the answers of open ones. Two questions of
// 76, the first open with answers of 52 and 66, give 270, and the tree is fixed at 272. With no
// rows the height is 2.
void FaqPage::fitList() {
    int h = 0;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QModelIndex q = model_->index(r, 0);
        h += tree_->itemDelegate()->sizeHint({}, q).height();
        if (tree_->isExpanded(q))
            for (int a = 0; a < model_->rowCount(q); ++a) h += tree_->itemDelegate()->sizeHint({}, model_->index(a, 0, q)).height();
    }
    tree_->setFixedHeight(h + 2);
}

} // namespace kv
