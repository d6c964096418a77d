#pragma once
// A small declarative way to lay out a form or a whole page body: columns and rows nested in each
// other, fields under their labels, gaps, stretches, button rows and blocks whose content is
// rebuilt as a whole. A dialog and a page that show the same form build it with the same calls.
//
//   KvFormBuilder(page, QMargins(24, 24, 24, 24), 12)
//       .add(title)
//       .form({{nameLabel, name}, {emailLabel, email}}, 6, 14)
//       .row(12, [&](KvFormBuilder& r) { r.stretch().add(cancel).add(save); })
//       .stretch();

#include "app/theme/kv/kv_theme.h"

#include <QMargins>
#include <QWidget>
#include <concepts>
#include <initializer_list>
#include <utility>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace kv {

// A block of a form whose content is replaced as a whole (a list that reloads, a section that
// shows or hides); `top` is the space above the content.
class KvFormSlot : public QWidget {
    Q_OBJECT
public:
    explicit KvFormSlot(QWidget* parent = nullptr, int top = 0);
    // Hides and drops the content shown, then shows next (none leaves the block empty).
    void replace(QWidget* next);
    QWidget* content() const { return content_; }

private:
    QWidget* content_ = nullptr;
};

// One control of a row and its share of the row's spare width.
struct KvFormCell {
    QWidget* widget;
    int stretch = 0;
    Qt::Alignment alignment = {};
};

// A label and the field under it.
struct KvFormPair {
    QWidget* label;
    QWidget* field;
};

class KvFormBuilder {
public:
    // Lays out form as a column with these margins and this spacing between its entries.
    explicit KvFormBuilder(QWidget* form, QMargins margins = {}, int spacing = 0);
    // Goes on with a column or a row that already exists.
    explicit KvFormBuilder(QBoxLayout* box);

    QWidget* form() const { return form_; }
    // The layout entries go into: a column, or a row inside a row().
    QBoxLayout* box() const { return box_; }
    // The column entries go into (null inside a row).
    QVBoxLayout* column() const;

    // A nested column (entries one under another) or row (side by side) at this place, filled by
    // fill with a builder of its own; stretch is its share of the spare room here.
    template <std::invocable<KvFormBuilder&> Fill>
    KvFormBuilder& column(int spacing, Fill&& fill, int stretch = 0, QMargins margins = {}) {
        KvFormBuilder inner(nest(Qt::Vertical, spacing, stretch, margins));
        fill(inner);
        return *this;
    }
    template <std::invocable<KvFormBuilder&> Fill>
    KvFormBuilder& row(int spacing, Fill&& fill, int stretch = 0, QMargins margins = {}) {
        KvFormBuilder inner(nest(Qt::Horizontal, spacing, stretch, margins));
        fill(inner);
        return *this;
    }

    // Empty room along the builder's direction (down a column, across a row).
    KvFormBuilder& gap(int pixels);
    // A gap of the theme's spacing scale, as the screen size sets it.
    KvFormBuilder& gap(AppSpacingSize step);
    KvFormBuilder& add(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
    KvFormBuilder& add(QBoxLayout* layout, int stretch = 0);
    // A share of the spare room along the builder's direction.
    KvFormBuilder& stretch(int factor = 1);
    // A label, labelGap pixels and the field under it.
    KvFormBuilder& field(QWidget* label, QWidget* field, int labelGap);
    // Fields under their labels, rowGap pixels between one field and the next label.
    KvFormBuilder& form(std::initializer_list<KvFormPair> pairs, int labelGap, int rowGap);
    // Controls side by side with spacing between them.
    KvFormBuilder& row(std::initializer_list<KvFormCell> cells, int spacing);
    // A replaceable block at this place.
    KvFormSlot* slot(int top = 0);

    // A row of controls in a box layout of its own, for a header or footer strip.
    static QHBoxLayout* rowLayout(QWidget* owner, QMargins margins, int spacing, std::initializer_list<KvFormCell> cells = {});
    // A column without margins or spacing, ready for a builder.
    static QVBoxLayout* plainColumn(QWidget* owner, int spacing = 0);

private:
    QBoxLayout* nest(Qt::Orientation orientation, int spacing, int stretch, QMargins margins);
    QWidget* form_;
    QBoxLayout* box_;
};

} // namespace kv
