#pragma once

#include "app/components/kv_button.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"

#include <QColor>
#include <QString>

class QVBoxLayout;

namespace kv {

class KvButton;
class KvSpinner;
class OverlayRoute;

// The fixed accent of the session edit and duplicate dialogs, the same in both themes.
QColor sessionDialogAccent();
// The accent darkened or lightened where a text in it must read on the dialog's surface.
QColor sessionDialogAccentText(const QWidget* context);
// The wash of the dialogs' input boxes: white at 5 % in the dark theme, black at 3 % in the light.
QColor sessionDialogInputWash(const QWidget* context);

// The box of the dialogs: surface fill, a 2-pixel border, radius 6 and a hard black shadow 4 to
// the right and 4 down (inside the widget, right of and below the box).
class SessionDialogFrame : public KvWidget {
    Q_OBJECT
public:
    static constexpr int kShadow = 4;
    explicit SessionDialogFrame(QWidget* parent = nullptr);
    // The column inside the border: header, body, footer.
    QVBoxLayout* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* column_;
};

// The top of the dialogs: an icon on an accent tile, the title and its subtitle, and the close
// button at the right.
class SessionDialogHeader : public KvWidget {
    Q_OBJECT
public:
    SessionDialogHeader(KvIcon icon, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    KvButton* closeButton() const { return close_; }
    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvIcon icon_;
    QString title_;
    KvButton* close_;
};

// A text in the dialogs' accent, made readable on their surface in each theme.
class SessionDialogAccentLabel : public KvLabel {
public:
    SessionDialogAccentLabel(const QString& text, const TextStyle& style, QWidget* parent);

protected:
    void themeChanged() override;
};

// A section title in the accent, bold spaced capitals.
KvLabel* sessionDialogSectionHeading(const QString& text, QWidget* parent);
// The line under a field that shows its error in the accent; hidden while there is none.
KvLabel* sessionDialogErrorLine(QWidget* parent);
void showSessionDialogError(KvLabel* line, const std::optional<QString>& error);
// The small label above a control, bold spaced capitals in the muted ink.
KvLabel* sessionDialogFieldLabel(const QString& text, QWidget* parent);

// A footer action: CANCEL outlined, the main action filled with the accent. While busy the main
// action shows a small spinner in place of its label (busy takes no presses away); an inactive
// button is dimmed, its label faded to inactiveOpacity.
KvButtonLook sessionDialogButtonLook(bool primary, double inactiveOpacity = 0.4);
KvButton* sessionDialogButton(const QString& label, bool primary, std::optional<KvIcon> icon = {}, QWidget* parent = nullptr);

// Left/Right (or Up/Down) on one of a row of choices moves the focus to the neighbour, as Tab and
// Shift+Tab do; true when the key was one of them.
bool sessionDialogArrowFocus(QWidget* from, int key, bool horizontal);

// A box that opens a picker: an icon, the value in capitals and a down arrow.
class SessionDialogSelector : public KvButtonBase {
    Q_OBJECT
public:
    SessionDialogSelector(KvIcon icon, const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    KvIcon icon_;
    QString text_;
};

// The route of a session dialog: centred, this wide (the shadow added) and at most this high; a
// click on the barrier does not close it.
OverlayRoute* makeSessionDialogRoute(QWidget* dialog, int width, int maxHeight);

} // namespace kv
