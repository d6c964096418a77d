#pragma once

#include "app/components/kv_buttons.h"
#include "app/design_system/overlay_host.h"

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kv {

struct KvDialogAction {
    QString label{};
    std::function<void()> onPressed{};
    bool destructive = false;
};

// A footer button of KvDialog: primary (accent, or red when destructive) or secondary (outlined).
class KvDialogFooterButton : public KvButtonBase {
    Q_OBJECT
public:
    KvDialogFooterButton(const KvDialogAction& action, bool primary, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    bool isActive() const override { return hasAction() && !busy_; }
    QString label() const { return action_.label; }
    QColor fillColor() const;
    QColor borderColor() const;
    QColor contentColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvDialogAction action_;
    bool primary_;
    bool busy_ = false;
    class KvSpinner* spinner_;
    KvColorAnim* fill_;
    KvColorAnim* border_;
};

// The close button of a dialog's title strip: pops the top route of the nearest host.
class KvDialogCloseButton : public KvButtonBase {
    Q_OBJECT
public:
    explicit KvDialogCloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override;
};

// The frame of the design system's dialogs: an upper-case title strip with a close button, the
// content, and a footer of up to two actions; centred or as a bottom sheet.
class KvDialog : public KvWidget {
    Q_OBJECT
public:
    struct Options {
        double width = 480;
        std::optional<KvDialogAction> primary{};
        std::optional<KvDialogAction> secondary{};
        bool busy = false;
        bool sheet = false;
        bool fullHeight = false;
    };
    KvDialog(const QString& title, QWidget* child, Options options, QWidget* parent = nullptr);

    // The content in the standard inner padding (20 horizontal, 18 vertical).
    static QWidget* body(QWidget* content);

    void setBusy(bool busy);
    bool isBusy() const { return options_.busy; }
    QString shownTitle() const { return title_.toUpper(); }
    const Options& options() const { return options_; }
    KvDialogFooterButton* primaryButton() const { return primaryButton_; }
    KvDialogFooterButton* secondaryButton() const { return secondaryButton_; }
    KvDialogCloseButton* closeButton() const { return close_; }
    bool hasFooter() const { return primaryButton_ || secondaryButton_; }

    // The route that presents this dialog (centred, or the bottom sheet when options.sheet).
    OverlayRoute* makeRoute(const QWidget* context);
    // Presents the dialog over context; actions close it with closeRouteOf(widget, value).
    template <typename T>
    QCoro::Task<std::optional<T>> show(const QWidget* context) {
        return showRoute<T>(context, makeRoute(context));
    }

    // Height limits of the bottom-sheet form for a window height and keyboard height.
    struct SheetBounds { double min, max; };
    static SheetBounds sheetBounds(double windowHeight, double keyboardHeight, bool fullHeight);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    Options options_;
    KvDialogCloseButton* close_;
    KvDialogFooterButton* primaryButton_ = nullptr;
    KvDialogFooterButton* secondaryButton_ = nullptr;
};

} // namespace kv
