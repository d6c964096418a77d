#pragma once

#include "app/design_system/adaptive_window.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_widget.h"
#include "app/design_system/overlay_host.h"
#include "app/theme/kv/kv_theme.h"

#include <QLayout>
#include <functional>
#include <optional>

class QAbstractScrollArea;

namespace kv {

using WidgetBuilder = std::function<QWidget*()>;

struct AdaptiveSheetOptions {
    std::optional<QColor> backgroundColor{};
    std::optional<double> maxWidth{};  // constraints of the bottom sheet
    std::optional<double> maxHeight{};
    double dialogMaxWidth = 560;
    bool isScrollControlled = false;
    std::optional<double> shapeRadius{}; // top corners of the bottom sheet
    bool useSafeArea = false;
};

// The route of showAdaptiveSheet: a dialog on tablet-sized windows, else a bottom sheet.
OverlayRoute* makeAdaptiveSheetRoute(const QWidget* context, QWidget* content, const AdaptiveSheetOptions& options = {});

// A form sheet: a dialog on tablet-sized windows (no wider than dialogMaxWidth, at most 90 % of
// the window high), else a bottom sheet. Its content closes it with closeRouteOf(widget, value).
template <typename T>
QCoro::Task<std::optional<T>> showAdaptiveSheet(const QWidget* context, WidgetBuilder builder, AdaptiveSheetOptions options = {}) {
    return showRoute<T>(context, makeAdaptiveSheetRoute(context, builder(), options));
}

namespace AdaptiveSheet {
OverlayRoute* makeRoute(const QWidget* context, QWidget* content, double dialogMaxWidth = 500, double dialogMaxHeight = 600);
// A dialog on desktop-type windows (radius 16, within the two limits), else a bottom sheet.
template <typename T>
QCoro::Task<std::optional<T>> show(const QWidget* context, WidgetBuilder builder, double dialogMaxWidth = 500,
                                   double dialogMaxHeight = 600) {
    return showRoute<T>(context, makeRoute(context, builder(), dialogMaxWidth, dialogMaxHeight));
}
// 800 wide and 90 % of the window high on desktop-type windows.
template <typename T>
QCoro::Task<std::optional<T>> showFullScreen(const QWidget* context, WidgetBuilder builder) {
    return show<T>(context, std::move(builder), 800, 0.9 * displaySize(context).height());
}
} // namespace AdaptiveSheet

// Hidden (0 × 0) on tablet-sized windows, else its child; follows the window as it resizes.
class HideOnTablet : public QWidget {
    Q_OBJECT
public:
    explicit HideOnTablet(QWidget* child, QWidget* parent = nullptr);
    bool childShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent*) override;

private:
    void follow();
    QWidget* child_;
    QPointer<QWidget> window_;
};

// One child, at most maxWidth wide, placed at the alignment in the given space.
class KvMaxWidthLayout : public QLayout {
public:
    explicit KvMaxWidthLayout(QWidget* parent = nullptr);
    ~KvMaxWidthLayout() override;
    void setMaxWidth(double w);
    double maxWidth() const { return max_; }
    void setChildAlignment(Qt::Alignment a) { align_ = a; }
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int i) const override;
    QLayoutItem* takeAt(int i) override;
    int count() const override { return item_ ? 1 : 0; }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;
    void setGeometry(const QRect& r) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

private:
    QLayoutItem* item_ = nullptr;
    double max_;
    Qt::Alignment align_ = Qt::AlignTop | Qt::AlignHCenter;
};

class KvPageWidth : public KvWidget {
    Q_OBJECT
public:
    KvPageWidth(QWidget* child, double maxWidth, Qt::Alignment alignment = Qt::AlignTop | Qt::AlignHCenter,
                bool background = false, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

protected:
    void paintEvent(QPaintEvent*) override;
    KvMaxWidthLayout* layout_;
    QWidget* child_;
    bool background_;
};

// On tablet-sized windows a 720-wide top-centred page on the background; else the child as is.
class KvTabletPageWidth : public KvPageWidth {
    Q_OBJECT
public:
    explicit KvTabletPageWidth(QWidget* child, double maxWidth = 720, QWidget* parent = nullptr);
    bool isLimited() const { return limited_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void follow();
    double tabletMax_;
    bool limited_ = false;
};

// An indeterminate circular indicator; with a colour the arc is fixed to it, else the accent.
class AdaptiveLoadingIndicator : public KvSpinner {
    Q_OBJECT
public:
    explicit AdaptiveLoadingIndicator(std::optional<QColor> color = {}, std::optional<double> radius = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(36, 36); }
};

// The child, refreshed by pulling past its top (mouse drag or wheel); the spinner (stroke 2.5)
// stays until the handler's task ends.
class AdaptiveRefreshIndicator : public KvWidget {
    Q_OBJECT
public:
    using RefreshHandler = std::function<QCoro::Task<void>()>;
    AdaptiveRefreshIndicator(RefreshHandler onRefresh, QAbstractScrollArea* child, QWidget* parent = nullptr);
    bool isRefreshing() const { return refreshing_; }
    // Starts a refresh as a pull would.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool atTop() const;
    void pull(double amount);
    static QCoro::Task<void> run(QPointer<AdaptiveRefreshIndicator> self, RefreshHandler handler);
    RefreshHandler onRefresh_;
    QAbstractScrollArea* child_;
    KvSpinner* spinner_;
    bool refreshing_ = false;
    double pulled_ = 0;
    std::optional<double> dragY_;
};

} // namespace kv
