/*
 * Checks the builder by turning the layout it made back into one line of text and comparing that
 * with the expected line. Each case builds on a fresh page with labels named on demand, so the
 * text shows the order, nesting, gaps and shares of the entries at once. The recursive describer
 * reads Qt's layout items alone and knows nothing of the builder.
 */
#include "app/design_system/kv_form_builder.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// The layout as text: "col 8 [a, gap 6, row 12 [b*1, stretch*1]]"; a widget by its object name,
// its share of the spare room after "*", a top alignment as "^", margins as "(l t r b)".
QString describeBox(const QBoxLayout* box) {
    const bool vertical = box->direction() == QBoxLayout::TopToBottom;
    QString out = (vertical ? QStringLiteral("col ") : QStringLiteral("row ")) + QString::number(box->spacing());
    const QMargins m = box->contentsMargins();
    // Margins that are all zero are left out, so a plain column reads "col 0 [...]".
    if (!m.isNull()) out += QStringLiteral(" (%1 %2 %3 %4)").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        QLayoutItem* item = box->itemAt(i);
        QString s;
        // An item is a layout, a widget or a spacer, and the other two queries return null. A
        // nested box is described by the same function, however deep it lies.
        if (auto* inner = qobject_cast<QBoxLayout*>(item->layout())) s = describeBox(inner);
        else if (QWidget* w = item->widget()) s = w->objectName();
        else if (QSpacerItem* sp = item->spacerItem()) {
            // Qt makes both gaps and stretches as spacers; they differ in the size policy along
            // the box's direction, where a stretch expands and a gap is fixed. Hence the vertical
            // policy for a column and the horizontal one for a row.
            const bool grows = (vertical ? sp->sizePolicy().verticalPolicy() : sp->sizePolicy().horizontalPolicy()) & QSizePolicy::ExpandFlag;
            s = grows ? QStringLiteral("stretch") : QStringLiteral("gap ") + QString::number(vertical ? sp->sizeHint().height() : sp->sizeHint().width());
        }
        // A share of zero is not written: stretch(2) reads "stretch*2", while a widget added
        // without a share is just its name.
        if (box->stretch(i)) s += QLatin1Char('*') + QString::number(box->stretch(i));
        if (item->alignment() & Qt::AlignTop) s += QLatin1Char('^');
        items << s;
    }
    return out + QStringLiteral(" [") + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The build function gets the page and a maker of named labels; layout is the text its result must
// give.
struct BuilderCase {
    const char* name;
    std::function<void(QWidget* page, const std::function<QWidget*(const char*)>& w)> build;
    const char* layout;
};

} // namespace

// Nested columns and rows, label-and-field forms, gaps and stretches land in the layouts they
// describe, each with its spacing, margins and share of the spare room.
TEST(KvFormBuilder, NestedColumnsAndRowsBuildTheLayoutsTheyDescribe) {
    const BuilderCase cases[] = {
        {"plain column", [](QWidget* page, auto w) { KvFormBuilder(page, QMargins(24, 16, 24, 16), 8).add(w("title")).gap(4).add(w("body"), 1).stretch(); },
         "col 8 (24 16 24 16) [title, gap 4, body*1, stretch*1]"},
        {"form of pairs", [](QWidget* page, auto w) { KvFormBuilder(page).form({{w("nameL"), w("name")}, {w("mailL"), w("mail")}}, 6, 14); },
         "col 0 [nameL, gap 6, name, gap 14, mailL, gap 6, mail]"},
        {"row nested in a column",
         [](QWidget* page, auto w) {
             // The inner function runs during the row() call, so capturing w by reference is fine.
             // Its entries go into the row, and the stretch(2) after it goes into the outer column
             // again.
             KvFormBuilder(page, {}, 10).add(w("title")).row(12, [&](KvFormBuilder& r) { r.stretch().add(w("cancel")).gap(4).add(w("save")); }).stretch(2);
         },
         "col 10 [title, row 12 [stretch*1, cancel, gap 4, save], stretch*2]"},
        {"columns side by side in a row",
         [](QWidget* page, auto w) {
             KvFormBuilder(page).row(16, [&](KvFormBuilder& r) {
                 // The share of 1 belongs to the whole column and so follows its closing bracket,
                 // whereas the stretch inside the second column has a share of its own.
                 r.column(4, [&](KvFormBuilder& c) { c.field(w("aL"), w("a"), 6); }, 1)
                     .column(4, [&](KvFormBuilder& c) { c.field(w("bL"), w("b"), 6).stretch(); }, 1, QMargins(0, 8, 0, 0));
             });
         },
         "col 0 [row 16 [col 4 [aL, gap 6, a]*1, col 4 (0 8 0 0) [bL, gap 6, b, stretch*1]*1]]"},
        {"cells of a row keep their shares and alignment",
         [](QWidget* page, auto w) { KvFormBuilder(page).row({{w("first"), 1, Qt::AlignTop}, {w("last"), 2}}, 14); },
         "col 0 [row 14 [first*1^, last*2]]"},
    };
    for (const BuilderCase& c : cases) {
        // A new page for each case, because a widget takes one layout; it also deletes the labels
        // when the case ends.
        QWidget page;
        const auto widget = [&page](const char* name) {
            auto* l = new QLabel(QString::fromLatin1(name), &page);
            l->setObjectName(QString::fromLatin1(name));
            return static_cast<QWidget*>(l);
        };
        c.build(&page, widget);
        auto* top = qobject_cast<QBoxLayout*>(page.layout());
        // Stops here if no box layout was installed, since the next line dereferences it.
        ASSERT_TRUE(top) << c.name;
        EXPECT_EQ(describeBox(top), QString::fromLatin1(c.layout)) << c.name;
        // Every widget placed ends up a child of the page, shown with it.
        for (QLabel* l : page.findChildren<QLabel*>()) EXPECT_EQ(l->parentWidget(), &page) << c.name;
    }
}
