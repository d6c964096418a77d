#pragma once

#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_design_enums.h"

#include <QLayout>
#include <optional>

namespace kv {

// Lays out items left to right, wrapping onto new lines, each line centred.
class KvFlowLayout : public QLayout {
public:
    explicit KvFlowLayout(QWidget* parent = nullptr, int hSpacing = 6, int vSpacing = 6);
    ~KvFlowLayout() override;
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    int count() const override { return int(items_.size()); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return doLayout(QRect(0, 0, w, 0), true); }
    void setGeometry(const QRect& r) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int doLayout(const QRect& r, bool testOnly) const;
    QList<QLayoutItem*> items_;
    int h_, v_;
    bool centred_ = true;

public:
    // Lines start at the left edge instead of being centred.
    void setStartAligned(bool on) { centred_ = !on; }
};

// A labelled strip of chips, wrapping or scrolling sideways, with an optional trailing control.
class KvChipRow : public KvWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> label{};
        QWidget* trailing = nullptr;
        std::optional<QColor> background{};
        QMargins padding{0, 0, 0, 0};
        bool bottomBorder = false;
        bool scroll = false;
    };
    KvChipRow(QList<QWidget*> children, Options options, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Options options_;
};

} // namespace kv
