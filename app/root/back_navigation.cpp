/*
 * Turns Escape, Alt+Left, Backspace, the Back key and the mouse back button into a step back in
 * the navigator. The filter sits on the whole application, so it narrows events down by type,
 * window, request and open overlays before asking whether there is a page to leave. An event that
 * fails a check goes on to its receiver.
 */
#include "app/root/back_navigation.h"

#include "app/design_system/kv_navigator.h"
#include "app/design_system/overlay_host.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace kv {

namespace {

bool takesText(const QWidget* w) {
    if (!w) return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    // Catches widgets that accept input-method text without deriving from the classes above.
    return w->testAttribute(Qt::WA_InputMethodEnabled);
}

} // namespace

BackNavigationFilter::BackNavigationFilter(QWidget* root, KvNavigator* navigator, OverlayHost* overlays)
    : QObject(root), root_(root), navigator_(navigator), overlays_(overlays) {
    qApp->installEventFilter(this);
}

BackNavigationFilter::~BackNavigationFilter() {
    // qApp is null once the application object is gone, and the filter may outlive it.
    if (qApp) qApp->removeEventFilter(this);
}

bool BackNavigationFilter::isBackRequest(const QEvent* event, const QWidget* focus) {
    if (event->type() == QEvent::MouseButtonPress) return static_cast<const QMouseEvent*>(event)->button() == Qt::BackButton;
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Modifiers are compared exactly below, so the keypad flag must go first: Alt with the
    // keypad's Left then matches, while Alt+Shift+Left does not.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Escape: return mods == Qt::NoModifier;
    case Qt::Key_Back: return true;
    case Qt::Key_Left: return mods == Qt::AltModifier;
    case Qt::Key_Backspace: return mods == Qt::NoModifier && !takesText(focus);
    default: return false;
    }
}

bool BackNavigationFilter::overlayOpen() const {
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return true;
    return overlays_ && !overlays_->routes().isEmpty();
}

bool BackNavigationFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::MouseButtonPress) || !root_ || !navigator_) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Qt hands input to the QWindow first; the cast skips that delivery, so widgets get their
    // turn. Other top-level windows keep their own keys.
    if (!widget || widget->window() != root_->window()) return false;
    // A key reaches the window only when no widget inside took it; a back button goes back
    // wherever it is pressed.
    if (type == QEvent::KeyPress && widget != root_->window()) return false;
    if (!isBackRequest(event, QApplication::focusWidget()) || overlayOpen()) return false;
    // A full-screen page can be left even when canPop() is false.
    if (!navigator_->canPop() && !navigator_->showsFullScreenPage()) return false;
    navigator_->back();
    event->accept();
    return true;
}

} // namespace kv
