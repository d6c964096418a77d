#pragma once

#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;

namespace kv {

class KvNavigator;
class OverlayHost;

// The desktop's ways back, for the pages of one window: Escape, Alt+Left, Backspace (when no text
// field has the focus) and the mouse's back button run the navigator's back, unless a page has
// taken the key itself or a dialog or sheet is open over the page.
class BackNavigationFilter : public QObject {
    Q_OBJECT
public:
    BackNavigationFilter(QWidget* root, KvNavigator* navigator, OverlayHost* overlays);
    ~BackNavigationFilter() override;

    // Whether the key or button press asks to go back (text fields keep their Backspace).
    static bool isBackRequest(const QEvent* event, const QWidget* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool overlayOpen() const;
    QPointer<QWidget> root_;
    KvNavigator* navigator_;
    OverlayHost* overlays_;
};

} // namespace kv
