/*
 * Gives the home cards their shared widgets, with drawing and sizes left to the caller. A tap
 * target draws through a callback that setHomePainter() wraps and can replace later. HomeRowsView
 * turns clicks and activation keys into one signal and derives its height from the model, but does
 * not follow the model's changes, so fitRows() must be called after them.
 */
#include "app/pages/home/home_card.h"

#include "app/design_system/kv_paint.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

HomeCard::HomeCard(QWidget* parent, QMargins margins) : KvCardFrame(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(margins);
    column_->setSpacing(12);
}

KvTileButton* homeTapTarget(HomePainter painter, QSize hint, QWidget* parent) {
    // The painter draws the whole button: the look adds only the ring, a pixel inside the edge.
    auto* b = new KvTileButton({.fill = {}, .border = {}, .radius = 8, .ringInset = 1}, parent);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setSizeHint(hint);
    // The minimum width of 0 lets a layout squeeze the button below its hint, while the height
    // holds.
    b->setMinimumSizeHint([hint](const KvTileButton&) { return QSize(0, hint.height()); });
    setHomePainter(b, std::move(painter));
    return b;
}

void setHomePainter(KvTileButton* target, HomePainter painter) {
    // Wrapping an empty function would throw std::bad_function_call at the first paint, so the
    // button gets an empty painter instead.
    if (!painter) {
        target->setPainter({});
        return;
    }
    target->setPainter([painter = std::move(painter)](QPainter& p, const KvTileButton& w) {
        painter(p, QRectF(w.rect()).adjusted(1, 1, -1, -1), w.tokens(), w.hoverValue());
    });
}

namespace {
class HomePlaceholder : public KvWidget {
public:
    HomePlaceholder(int height, QWidget* parent) : KvWidget(parent) { setFixedHeight(height); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the outline on pixel centres, which keeps a thin line sharp
        // under antialiasing.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, tokens().raised, tokens().line);
    }
};
} // namespace

// The gaps count towards the height: 3 rows of 40 pixels take 3 * 40 + 2 * 8 = 136.
QWidget* homeSkeleton(int rows, int rowHeight, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("homeSkeleton"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    for (int i = 0; i < rows; ++i) v->addWidget(new HomePlaceholder(rowHeight, w));
    return w;
}

HomeRowsView::HomeRowsView(int rowHeight, QWidget* parent) : QListView(parent), rowHeight_(rowHeight) {
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& i) { emit rowActivated(i.row()); });
    restyle();
}

// Without a model or rows the height is 0. The delegate must give rows the same height as
// rowHeight_, or the last ones are cut off.
void HomeRowsView::fitRows() {
    const int rows = model() ? model()->rowCount() : 0;
    setFixedHeight(rows * rowHeight_);
    updateGeometry();
}

QSize HomeRowsView::sizeHint() const { return {200, (model() ? model()->rowCount() : 0) * rowHeight_}; }

void HomeRowsView::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && currentIndex().isValid()) {
        emit rowActivated(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(e);
}

void HomeRowsView::focusInEvent(QFocusEvent* e) {
    QListView::focusInEvent(e);
    // A current row is needed for Enter and Space to act; one chosen earlier is kept.
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0) setCurrentIndex(model()->index(0, 0));
}

bool HomeRowsView::event(QEvent* e) {
    // setPalette() in restyle() raises PaletteChange again; the second pass sets an equal palette,
    // which ends the loop.
    if (e->type() == QEvent::Show || e->type() == QEvent::PaletteChange) restyle();
    return QListView::event(e);
}

void HomeRowsView::restyle() {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, KvTokens::of(this).surface);
    setPalette(pal);
}

} // namespace kv
