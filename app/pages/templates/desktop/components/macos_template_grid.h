#pragma once
// The templates as a grid of cards: 4 columns from 1200 wide, 3 from 900, 2 from 600, else 1;
// cards 1.4 times as wide as high, 12 apart with a margin of 12. A list model of the templates
// shown by an icon-mode list view whose delegate paints the cards.

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_rows_model.h"
#include "app/models/session_template_model.h"

#include <QElapsedTimer>
#include <QListView>
#include <QPoint>
#include <QStyledItemDelegate>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QTimer;

namespace kv {

// Columns for the width available to the grid.
int templateGridColumns(double width);
KvIcon templateCardSportIcon(const QString& sport);
// A card's status icons' tooltips in order ("System Template", "Public").
QStringList templateCardStatusIcons(const SessionTemplateModel& t);
// A card's footer: sport, drill count and expected minutes.
QString templateCardFooterText(const SessionTemplateModel& t);

// The templates, one row each by id; the display text is the name.
class TemplateGridModel : public KvRowsModel<SessionTemplateModel> {
    Q_OBJECT
public:
    explicit TemplateGridModel(std::vector<SessionTemplateModel> templates, QObject* parent = nullptr);
    const SessionTemplateModel& templateAt(int row) const { return this->row(row); }
    // The row of the template with this id, or -1.
    int rowOf(const std::optional<QString>& id) const;

protected:
    QVariant rowData(const SessionTemplateModel& t, int column, int role) const override;
};

// Paints one template as a card: activity badge and status icons, name, description, and a
// footer of sport, drill count and expected minutes; the selected card in the accent.
class TemplateCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TemplateCardDelegate(const TemplateGridModel* model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    void setCardSize(QSizeF size) { card_ = size; }
    QColor backgroundColor(const QWidget* view, bool selected, bool hovered) const;

private:
    const TemplateGridModel* model_;
    QSizeF card_;
};

class MacOSTemplateGrid : public QListView {
    Q_OBJECT
public:
    MacOSTemplateGrid(const std::vector<SessionTemplateModel>& templates, std::optional<SessionTemplateModel> selected,
                      QWidget* parent = nullptr);
    TemplateGridModel* templates() const { return model_; }
    TemplateCardDelegate* cardDelegate() const { return delegate_; }
    const SessionTemplateModel& templateAt(int row) const { return model_->templateAt(row); }
    // The templates shown from now on and the one selected: the cards that differ change, the view
    // and its place stay.
    void setTemplates(const std::vector<SessionTemplateModel>& templates, const std::optional<SessionTemplateModel>& selected);
    // The row of the selected card, or -1.
    int selectedRow() const;
    // A card's box in the view's viewport, and the area it paints (with room for its shadow).
    QRect cardRect(int row) const;
    QRect cardArea(int row) const;
    // The card under this point of the viewport, or -1.
    int rowAt(QPoint viewportPosition) const;
    int hoveredRow() const { return hoveredRow_; }
    // How far a card's fill has faded towards its hover colour: 1 under the pointer once the fade
    // has run, 0 when it has faded back.
    double hoverLevel(int row) const;
    int columns() const;

signals:
    // A click, once the double-click interval has passed without a second one.
    void cardClicked(int row);
    void templateClicked(const SessionTemplateModel& t);
    void templateDoubleClicked(const SessionTemplateModel& t);
    // The mouse's press or the menu key, at a global position.
    void templateMenuRequested(const SessionTemplateModel& t, QPoint at);
    // The keys moved the selection.
    void currentTemplateMoved(const SessionTemplateModel& t);

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void changeEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;
    bool viewportEvent(QEvent*) override;
    void updateGeometries() override;

private:
    void place();
    void setHovered(int row);
    void restyle();
    void openMenuAtCurrent();
    int cols_ = 1;
    QSizeF card_{1, 1};
    int hoveredRow_ = -1;
    void stepFade();
    std::map<int, double> hoverLevels_;
    QTimer* fadeTimer_;
    QElapsedTimer fadeClock_;
    int fadeMs_;
    QMetaObject::Connection themeWatch_;
    TemplateGridModel* model_;
    TemplateCardDelegate* delegate_;
    QTimer* clickTimer_;
    int pressedRow_ = -1;
    int clickedRow_ = -1;
};

} // namespace kv
