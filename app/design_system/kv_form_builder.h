#pragma once
// A small declarative way to lay out a form: a column of fields under their labels, gaps, rows of
// controls side by side, button rows and blocks whose content is rebuilt as a whole. A dialog and
// a page that show the same form build it with the same calls.

#include "app/theme/kv/kv_theme.h"

#include <QMargins>
#include <QWidget>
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

class KvFormBuilder {
public:
    // Lays out form as a column with these margins and this spacing between its entries.
    explicit KvFormBuilder(QWidget* form, QMargins margins = {}, int spacing = 0);
    // Goes on with a column that already exists.
    explicit KvFormBuilder(QVBoxLayout* column);

    QWidget* form() const { return form_; }
    QVBoxLayout* column() const { return column_; }

    KvFormBuilder& gap(int pixels);
    // A gap of the theme's spacing scale, as the screen size sets it.
    KvFormBuilder& gap(AppSpacingSize step);
    KvFormBuilder& add(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
    KvFormBuilder& add(QBoxLayout* layout);
    // A label, labelGap pixels and the field under it.
    KvFormBuilder& field(QWidget* label, QWidget* field, int labelGap);
    // Controls side by side with spacing between them.
    KvFormBuilder& row(std::initializer_list<KvFormCell> cells, int spacing);
    // A replaceable block at this place.
    KvFormSlot* slot(int top = 0);

    // A row of controls in a box layout of its own, for a header or footer strip.
    static QHBoxLayout* rowLayout(QWidget* owner, QMargins margins, int spacing, std::initializer_list<KvFormCell> cells = {});
    // A column without margins or spacing, ready for a builder.
    static QVBoxLayout* plainColumn(QWidget* owner, int spacing = 0);

private:
    QWidget* form_;
    QVBoxLayout* column_;
};

} // namespace kv
