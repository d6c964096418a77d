#pragma once

#include "app/design_system/kv_icon.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_widget.h"

#include <QLayout>
#include <functional>
#include <optional>

class QVBoxLayout;
class QGridLayout;

namespace kv {

class KvLabel;
class KvScrollArea;

// A page panel: title, optional subtitle, a rule and the sections, scrolling vertically.
class KvPanel : public KvWidget {
    Q_OBJECT
public:
    KvPanel(const QString& title, std::optional<QString> subtitle, QList<QWidget*> sections, QWidget* parent = nullptr);
    // 28 when the window is at least 600 wide, else 16.
    int sideInset() const;
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void applyInsets();
    QWidget* content_;
    QVBoxLayout* column_;
};

// A titled card block of a panel.
class KvSection : public KvWidget {
    Q_OBJECT
public:
    KvSection(const QString& title, QWidget* child, QWidget* trailing = nullptr, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A card with a title, a count and an action over a body that takes the remaining height.
class KvSectionCard : public KvWidget {
    Q_OBJECT
public:
    KvSectionCard(const QString& title, int count, QWidget* action, QWidget* body, QMargins margin = QMargins(18, 14, 18, 18),
                  QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QMargins margin_;
};

// Two children side by side (each half of the width less the gap) from breakpoint up, else stacked.
class KvTwoColumnLayout : public QLayout {
public:
    KvTwoColumnLayout(QWidget* parent, double breakpoint, double gap);
    ~KvTwoColumnLayout() override;
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    int count() const override { return int(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    void setGeometry(const QRect& r) override;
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
    KvTwoColumnLayout* layout_;
};

// A label (140 wide, upper case) and its value; an empty value shows "—".
class KvInfoRow : public KvWidget {
    Q_OBJECT
public:
    KvInfoRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    QString shownValue() const;
    KvLabel* valueLabel() const { return value_; }

private:
    KvLabel* value_;
};

// A compact tile: icon and label; accent border and icon while hovered.
class KvActionTile : public KvWidget {
    Q_OBJECT
public:
    KvActionTile(const QString& label, KvIcon icon, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString label_;
    KvIcon icon_;
    std::function<void()> onTap_;
};

// A tappable full-width option with a "CURRENT" chip when it is the current one.
class KvOptionRow : public KvWidget {
    Q_OBJECT
public:
    KvOptionRow(const QString& title, std::optional<QString> description, bool current, std::function<void()> onTap,
                std::optional<KvColor> titleColor = {}, QWidget* parent = nullptr);
    bool hasCurrentChip() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    std::function<void()> onTap_;
    class KvChip* chip_ = nullptr;
    bool down_ = false;
};

// One upper-cased mono line.
class KvOverline : public KvLabel {
    Q_OBJECT
public:
    KvOverline(const QString& text, std::optional<KvColor> color = {}, QWidget* parent = nullptr);
};

// A metric tile: caption, value with unit, and a delta/note row.
class KvMetricTile : public KvWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> unit{};
        std::optional<QString> delta{};
        std::optional<QString> note{};
        bool accent = false;
        bool compact = false;
    };
    KvMetricTile(const QString& label, const QString& value, Options options, QWidget* parent = nullptr);
    KvMetricTile(const QString& label, const QString& value, QWidget* parent = nullptr)
        : KvMetricTile(label, value, Options(), parent) {}
    KvLabel* deltaLabel() const { return delta_; }
    KvLabel* noteLabel() const { return note_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Options options_;
    KvLabel* delta_ = nullptr;
    KvLabel* note_ = nullptr;
};

// Tiles in rows of equal cells; a short last row keeps the cell width; rows as tall as their tallest tile.
class KvMetricGrid : public QWidget {
    Q_OBJECT
public:
    KvMetricGrid(int columns, QList<QWidget*> tiles, double spacing = 10, QWidget* parent = nullptr);
    int rowCount() const;

private:
    QGridLayout* grid_;
};

// PREV, the page label and NEXT on a surface bar.
class KvPaginationBar : public KvWidget {
    Q_OBJECT
public:
    KvPaginationBar(int page, int pageCount, int total, const QString& noun, std::function<void()> onPrevious,
                    std::function<void()> onNext, QWidget* parent = nullptr);
    static QString labelText(int page, int pageCount, int total, const QString& noun);
    class KvSecondaryButton* previousButton() const { return prev_; }
    class KvSecondaryButton* nextButton() const { return next_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class KvSecondaryButton* prev_;
    class KvSecondaryButton* next_;
};

// The centred loading, failure and empty view.
class KvStatusView : public KvWidget {
    Q_OBJECT
public:
    struct Options {
        KvIcon icon = KvIcon::material(MaterialIcons::hourglassEmpty);
        QString message{};
        std::optional<QString> detail{};
        bool error = false;
        bool loading = false;
        std::function<void()> onRetry{};
        std::optional<QString> actionLabel{};
        std::function<void()> onAction{};
    };
    explicit KvStatusView(Options options, QWidget* parent = nullptr);
    static Options loadingOptions();
    class KvSecondaryButton* retryButton() const { return retry_; }
    class KvPrimaryButton* actionButton() const { return action_; }
    bool showsSpinner() const { return options_.loading; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Options options_;
    class KvSecondaryButton* retry_ = nullptr;
    class KvPrimaryButton* action_ = nullptr;
};

// A back control: chevron and label with an accent left border while hovered (100 ms).
class KvBackLink : public KvWidget {
    Q_OBJECT
public:
    KvBackLink(const QString& label, std::function<void(QWidget* context)> onTap, QWidget* parent = nullptr);
    // "DASHBOARD", going to "/home".
    static KvBackLink* dashboard(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString label_;
    std::function<void(QWidget*)> onTap_;
};

// The leading back control of AdaptiveAppBar: a rounded square with a left arrow.
class BrutalistBackButton : public KvWidget {
    Q_OBJECT
public:
    explicit BrutalistBackButton(std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(12 + 42, 42); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    std::function<void()> onTap_;
    bool down_ = false;
};

} // namespace kv
