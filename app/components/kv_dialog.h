#pragma once

#include "app/components/kv_close_button.h"
#include "app/components/kv_button.h"
#include "app/design_system/overlay_host.h"

#include <optional>

namespace kv {

class KvLabel;

// The frame of the design system's dialogs: an upper-case title strip with a close button, the
// content, and a footer of up to two actions (reported by primaryPressed() and secondaryPressed());
// centred or as a bottom sheet.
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
    // The primary action closes the shown dialog with true, the secondary one with false.
    void answerWithButtons();
    // A dialog with modes: a new title, and a new width also while shown.
    void setTitle(const QString& title);
    void setWidth(double width);
    bool isBusy() const { return options_.busy; }
    QString shownTitle() const { return title_.toUpper(); }
    const Options& options() const { return options_; }
    KvButton* primaryButton() const { return primaryButton_; }
    KvButton* secondaryButton() const { return secondaryButton_; }
    KvCloseButton* closeButton() const { return close_; }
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

signals:
    void primaryPressed();
    void secondaryPressed();

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString title_;
    KvLabel* titleLabel_ = nullptr;
    Options options_;
    KvCloseButton* close_;
    KvButton* primaryButton_ = nullptr;
    KvButton* secondaryButton_ = nullptr;
};

} // namespace kv
