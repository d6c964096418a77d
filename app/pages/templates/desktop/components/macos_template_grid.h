#pragma once
// The templates as a grid of cards: 4 columns from 1200 wide, 3 from 900, 2 from 600, else 1;
// cards 1.4 times as wide as high, 12 apart with a margin of 12.

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_widget.h"
#include "app/models/session_template_model.h"

#include <QPoint>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

// Columns for the width available to the grid.
int templateGridColumns(double width);
KvIcon templateCardSportIcon(const QString& sport, bool macOS);

// One template: activity badge and status icons, name, description, and a footer of sport,
// drill count and expected minutes.
class TemplateCard : public KvWidget {
    Q_OBJECT
public:
    TemplateCard(const SessionTemplateModel& sessionTemplate, bool selected, bool macOS, QWidget* parent = nullptr);
    const SessionTemplateModel& sessionTemplate() const { return template_; }
    bool isSelected() const { return selected_; }
    // The status icons' tooltips in order ("System Template", "Public").
    QStringList statusIcons() const;
    QString footerText() const;
    QColor backgroundColor() const;

signals:
    void clicked();
    void doubleClicked();
    void secondaryPressed(QPoint globalPosition);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    bool event(QEvent*) override;

private:
    SessionTemplateModel template_;
    bool selected_;
    bool macOS_;
    bool pressed_ = false;
    KvColorAnim* fill_;
    class QTimer* clickTimer_;
};

class MacOSTemplateGrid : public KvScrollArea {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const SessionTemplateModel&)> onClick;
        std::function<void(const SessionTemplateModel&)> onDoubleClick;
        std::function<void(const SessionTemplateModel&, QPoint)> onContextMenu;
    };
    MacOSTemplateGrid(const std::vector<SessionTemplateModel>& templates, std::optional<SessionTemplateModel> selected, bool macOS,
                      Callbacks callbacks, QWidget* parent = nullptr);
    const std::vector<TemplateCard*>& cards() const { return cards_; }
    int columns() const;
    // Scrolls to this offset as soon as the cards are laid out (a rebuild keeps its place).
    void restoreScroll(int offset);
    // The offset shown, or the one still to restore.
    int scrollOffset() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    std::optional<int> pendingScroll_;
    QWidget* canvas_;
    std::vector<TemplateCard*> cards_;
    Callbacks callbacks_;
};

} // namespace kv
