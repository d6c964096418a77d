#pragma once
// Pieces the home page's cards share: the card frame, a painted tap target with a focus ring,
// the framed placeholders shown while loading and a list view as tall as its rows.

#include "app/components/kv_button_base.h"
#include "app/design_system/kv_widget.h"

#include <QListView>
#include <functional>

class QVBoxLayout;

namespace kv {

// A surface card with a thin border; its layout is column().
class HomeCard : public KvWidget {
    Q_OBJECT
public:
    explicit HomeCard(QWidget* parent = nullptr, QMargins margins = QMargins(18, 16, 18, 16));
    QVBoxLayout* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* column_;
};

// A button painted by the function given (rect, tokens, hover 0..1); it draws the focus ring
// itself when focused from the keyboard.
class HomeTapTarget : public KvButtonBase {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRectF&, const KvTokens&, double hover)>;
    HomeTapTarget(Painter painter, QSize hint, QWidget* parent = nullptr);
    void setPainter(Painter painter);
    void setHint(QSize hint);
    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return {0, hint_.height()}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Painter painter_;
    QSize hint_;
};

// Framed empty placeholders, one above the other.
QWidget* homeSkeleton(int rows, int rowHeight, QWidget* parent = nullptr);

// A list without scroll bars, as tall as its rows; Enter or Space activates the current row.
class HomeRowsView : public QListView {
    Q_OBJECT
public:
    explicit HomeRowsView(int rowHeight, QWidget* parent = nullptr);
    // Height for the model's rows; call after the rows change.
    void fitRows();
    QSize sizeHint() const override;

signals:
    void rowActivated(int row);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;

private:
    void restyle();
    int rowHeight_;
};

} // namespace kv
