#pragma once
// The frame and the controls of the signed-out pages.

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_input_box.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_tap_widget.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QKeyEvent;
class QLineEdit;
class QVBoxLayout;

namespace kv {

class KvLabel;
class KvSpinner;

enum class KeyboardAction { none, next, done };

// A labelled field in a surface box with an accent border while focused and an optional
// trailing text control.
class KvAuthField : public KvEditorField {
    Q_OBJECT
public:
    KvAuthField(const QString& label, const QString& hint, KeyboardType keyboard, KeyboardAction action, bool obscure,
                QWidget* parent = nullptr);
    QLineEdit* input() const { return input_; }
    QString label() const { return label_; }
    bool isFocusedField() const { return isFocused(); }
    void setObscure(bool obscure);
    // A trailing control with the label (upper-cased); tapping it emits trailingTapped().
    void setTrailing(const QString& label);
    QString trailingLabel() const;
    QColor borderColor() const;

signals:
    void trailingTapped();
    void submitted();

protected:
    QWidget* focusEditor() const override;
    void paintEvent(QPaintEvent*) override;
    void themeChanged() override;

private:
    void styleInput();
    QString label_;
    KvLabel* labelView_;
    QLineEdit* input_;
    KvButtonBase* trailing_ = nullptr;
    KvLabel* trailingText_ = nullptr;
    KeyboardAction action_;
};

// The sign-in forms' text field; a password field starts obscured with "SHOW"/"HIDE".
class DesktopAuthTextField : public KvWidget {
    Q_OBJECT
public:
    DesktopAuthTextField(const QString& label, const QString& hint, bool password, KeyboardType keyboard = KeyboardType::text,
                         KeyboardAction action = KeyboardAction::none, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    bool isObscured() const { return obscured_; }
    KvAuthField* field() const { return field_; }
    QLineEdit* input() const;

signals:
    void submitted();

private:
    KvAuthField* field_;
    bool password_;
    bool obscured_;
};

// A button of the signed-out pages, its label as title: the full-width primary one (label, arrow
// and optional icon; a spinner while busy), the full-width outlined one, or a small text button in
// the accent colour.
enum class AuthButtonLook { filled, outlined, link };
KvTileButton* authButton(AuthButtonLook look, const QString& label, KvIcon icon = {}, QWidget* parent = nullptr);
// A busy button takes no press; a filled one shows its spinner instead of the label.
void setAuthButtonBusy(KvTileButton* button, bool busy);
bool isAuthButtonBusy(const KvTileButton* button);

// The inline error box above a form's fields.
class DesktopAuthErrorBanner : public KvWidget {
    Q_OBJECT
public:
    explicit DesktopAuthErrorBanner(const QString& message, QWidget* parent = nullptr);
    // A hidden banner and the gap below it, added to a form's column.
    static DesktopAuthErrorBanner* addTo(QVBoxLayout* column, QWidget* parent);
    void setMessage(const QString& message);
    // Sets the message and shows the banner (and its gap) only while there is one.
    void showMessage(const QString& message);
    QString message() const;
    // The banner keeps room for two lines, or for this message when it is longer, shown or not.
    void keepRoomFor(const QString& longest);

protected:
    void paintEvent(QPaintEvent*) override;
    void themeChanged() override;

private:
    static constexpr double kFillOpacity = 0.1;
    KvLabel* text_;
    QWidget* gap_ = nullptr;
};

// "PRIVACY · TERMS · SUPPORT" and the version.
class AuthFooter : public KvWidget {
    Q_OBJECT
public:
    explicit AuthFooter(const QString& pendingVersion, QWidget* parent = nullptr);
    QString versionText() const;
    // "v<version>" from the application's version ("<version>+<build>"), or the placeholder.
    static QString versionFor(const QString& applicationVersion, const QString& pending);

private:
    KvLabel* version_;
};

// The frame of the signed-out pages: brand stage and form column side by side from 1100 wide,
// else the brand band above the form (no footer). The back chip asks to go back.
class DesktopAuthLayout : public KvWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 1100;
    // Without `frameFooter` the wide column has no footer (the child brings its own).
    DesktopAuthLayout(QWidget* child, bool showBack, bool frameFooter = true, QWidget* parent = nullptr);
    bool isWide() const { return wide_; }
    // The "BACK" chip (null when not shown).
    KvTileButton* backChip() const;
    QWidget* child() const { return child_; }

signals:
    // The back chip was tapped.
    void backRequested();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void arrange();
    QWidget* child_;
    bool showBack_;
    bool frameFooter_;
    QWidget* current_ = nullptr;
    bool wide_ = false;
};

// A clickable line: the lead upper-cased in muted ink, then the action in the accent ("New here?");
// owners connect to clicked.
class AuthSwitchLine : public KvTapWidget {
    Q_OBJECT
public:
    AuthSwitchLine(const QString& lead, const QString& action, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

// What the signed-out form pages share: the form column, the frame around it, the error banner
// with its message, the busy flag shown by the page's main buttons, and Escape going back.
class DesktopAuthPage : public KvWidget {
    Q_OBJECT
public:
    DesktopAuthLayout* frame() const { return frame_; }
    // The banner's message, empty while none is held.
    QString errorMessage() const { return error_; }
    bool isBusy() const { return busy_; }
    KvNavigator& navigation() const { return nav_; }

protected:
    DesktopAuthPage(const QString& objectName, KvNavigator& navigation, QWidget* parent);
    // The column the page fills top to bottom, and its widget (the parent of the controls).
    QVBoxLayout* form() const { return form_; }
    QWidget* formWidget() const;
    // The hidden banner and its gap, at the column's current end; it keeps room for `longest`,
    // the longest message the page itself gives.
    void addErrorBanner(const QString& longest = {});
    // Wraps the filled column in the frame; the back chip, and Escape, pop the current location.
    void placeInFrame(bool showBack, bool frameFooter = true);
    void setError(const QString& message);
    // A full-width primary button at the end of column (a child of parent) that shows the page's
    // busy flag; a tap runs onTap.
    KvTileButton* addBusyButton(QVBoxLayout* column, QWidget* parent, const QString& label, const QString& objectName,
                                     std::function<void()> onTap);
    void setBusy(bool busy);
    // The control that takes the keyboard focus when the page is first shown.
    void setInitialFocus(QWidget* widget) { initialFocus_ = widget; }
    // Ends the page's request: busy is cleared and a failure shows the message `text` gives for
    // it (none: no banner). True when the request failed.
    bool endRequest(std::exception_ptr failure, const std::function<std::optional<QString>(std::exception_ptr)>& text);
    void open(const QString& location) const;
    void go(const QString& location) const;
    // Whether the router has already left this page (it hides the page it leaves): a request that
    // ends after that leaves the navigation to the router (an invitation resumed at sign-in).
    bool leftByRouter() const;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    KvNavigator& nav_;
    QWidget* initialFocus_ = nullptr;
    bool focusedOnce_ = false;
    QVBoxLayout* form_;
    DesktopAuthLayout* frame_ = nullptr;
    DesktopAuthErrorBanner* banner_ = nullptr;
    QList<KvTileButton*> busyButtons_;
    QString error_;
    bool busy_ = false;
    bool escapeGoesBack_ = false;
};

// Step label, title and lead text (or, when `lead` is null, nothing after the title).
struct AuthHeadingGaps {
    int afterStep = 10, afterTitle = 8, after = 24;
    double leadHeight = 1.5;
};
void addAuthHeading(QVBoxLayout* column, const QString& step, const QString& title, const QString& lead, AuthHeadingGaps gaps = {});

} // namespace kv
