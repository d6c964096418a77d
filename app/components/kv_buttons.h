#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_design_enums.h"

#include <functional>

namespace kv {

class KvSpinner;

// Press handling shared by the buttons: left click inside, Space/Enter with keyboard focus,
// hover value, hand or "not allowed" cursor, focus ring for keyboard focus.
class KvButtonBase : public KvWidget {
    Q_OBJECT
public:
    explicit KvButtonBase(QWidget* parent = nullptr);
    void setOnPressed(std::function<void()> action);
    bool hasAction() const { return bool(action_); }
    // Enabled when it has an action and nothing else disables it.
    virtual bool isActive() const { return bool(action_); }
    bool isDown() const { return down_; }
    // Runs the action as a tap would (nothing when inactive).
    void activate();

signals:
    void tapped();

protected:
    void syncEnabled();
    bool keyboardFocused() const { return keyboardFocus_; }
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    std::function<void()> action_;
    bool down_ = false;
    bool keyboardFocus_ = false;
};

// The filled accent button of a page's main action.
class KvPrimaryButton : public KvButtonBase {
    Q_OBJECT
public:
    KvPrimaryButton(const QString& label, std::function<void()> onPressed = {}, KvIcon icon = {}, bool loading = false,
                    QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    bool isActive() const override { return hasAction() && !loading_; }
    QColor fillColor() const;
    QColor contentColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    KvIcon icon_;
    bool loading_;
    KvSpinner* spinner_;
    KvColorAnim* fill_;
};

// The outlined button beside the primary one; compact for bars.
class KvSecondaryButton : public KvButtonBase {
    Q_OBJECT
public:
    KvSecondaryButton(const QString& label, std::function<void()> onPressed = {}, KvIcon icon = {}, bool compact = false,
                      QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    QColor fillColor() const;
    QColor borderColor() const;
    QColor contentColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    KvIcon icon_;
    bool compact_;
    KvColorAnim* fill_;
    KvColorAnim* border_;
};

// A compact button of toolbars and banners, in one of three variants; the label is upper-cased.
class KvButton : public KvButtonBase {
    Q_OBJECT
public:
    KvButton(const QString& label, KvButtonVariant variant = KvButtonVariant::primary, KvIcon icon = {},
             std::function<void()> onTap = {}, QWidget* parent = nullptr);
    QString shownLabel() const { return label_.toUpper(); }
    KvButtonVariant variant() const { return variant_; }
    QColor fillColor() const;
    QColor contentColor() const;
    QColor borderColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    KvButtonVariant variant_;
    KvIcon icon_;
};

} // namespace kv
