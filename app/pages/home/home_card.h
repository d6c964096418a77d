#pragma once
// Pieces the home page's cards share: the card frame, a painted tap target with a focus ring,
// the framed placeholders shown while loading and a list view as tall as its rows.

#include "app/components/kv_card_frame.h"
#include "app/components/kv_tile_button.h"

#include <QListView>
#include <functional>

class QVBoxLayout;

namespace kv {

// A surface card with a thin border; its layout is column().
class HomeCard : public KvCardFrame {
    Q_OBJECT
public:
    explicit HomeCard(QWidget* parent = nullptr, QMargins margins = QMargins(18, 16, 18, 16));
    QVBoxLayout* column() const { return column_; }

private:
    QVBoxLayout* column_;
};

// A button painted by the function given (rect, tokens, hover 0..1), with a focus ring when
// focused from the keyboard; as wide as it may be and as tall as the hint.
using HomePainter = std::function<void(QPainter&, const QRectF&, const KvTokens&, double hover)>;
KvTileButton* homeTapTarget(HomePainter painter, QSize hint, QWidget* parent = nullptr);
void setHomePainter(KvTileButton* target, HomePainter painter);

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
