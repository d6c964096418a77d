#pragma once

#include "app/components/kv_button_base.h"
#include "app/utils/form_validators.h"

namespace kv {

class KvFormField;

// The square button beside a password field that shows its text in clear or masks it.
class PasswordVisibilityToggle : public KvButtonBase {
    Q_OBJECT
public:
    PasswordVisibilityToggle(bool hoverAccent, QWidget* parent = nullptr);
    void setShown(bool shown);
    bool isShown() const { return shown_; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool shown_ = false;
    bool hoverAccent_;
};

// A labelled one-line password field, masked until its toggle shows it in clear.
class PasswordField : public QWidget {
    Q_OBJECT
public:
    PasswordField(const QString& label, Validator validator, bool hoverAccent, QWidget* parent = nullptr);
    KvFormField* field() const { return field_; }
    PasswordVisibilityToggle* toggle() const { return toggle_; }
    QString text() const;
    void clear();
    bool isMasked() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    KvFormField* field_;
    PasswordVisibilityToggle* toggle_;
};

} // namespace kv
