/*
 * Declares a layout that switches between one and two columns at a breakpoint, and a widget that
 * fills it with two children and reports which arrangement its current width gives.
 */
#pragma once

#include "app/design_system/kv_widget.h"

#include <QLayout>

namespace kv {

// Two children side by side (each half of the width less the gap) from breakpoint up, else stacked.
class KvTwoColumnLayout : public QLayout {
public:
    KvTwoColumnLayout(QWidget* parent, double breakpoint, double gap);
    ~KvTwoColumnLayout() override;
    void addItem(QLayoutItem* item) override;
    // value() returns null for an index out of range, which is how Qt's layout loops find the end.
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    // The caller takes over ownership of the returned item.
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    int count() const override { return int(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    void setGeometry(const QRect& r) override;
    // The breakpoint itself counts as wide: at 800, a width of 800 is side by side and 799 is
    // stacked.
    bool sideBySide(double width) const { return width >= breakpoint_; }

private:
    int itemHeight(QLayoutItem* item, int w) const;
    QList<QLayoutItem*> items_;
    double breakpoint_, gap_;
};

class KvTwoColumn : public QWidget {
    Q_OBJECT
public:
    KvTwoColumn(QWidget* first, QWidget* second, double breakpoint = 800, double gap = 16, QWidget* parent = nullptr);
    bool isSideBySide() const;

private:
    // Owned by the widget through Qt's parent link, so it needs no delete.
    KvTwoColumnLayout* layout_;
};

} // namespace kv
