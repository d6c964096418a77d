#pragma once

#include "app/components/kv_tile_button.h"
#include "app/utils/form_validators.h"

namespace kv {

class KvFormField;

// A labelled one-line password field, masked until its toggle (the square button beside it,
// selected while the text shows in clear) shows it in clear.
class PasswordField : public QWidget {
    Q_OBJECT
public:
    PasswordField(const QString& label, Validator validator, bool hoverAccent, QWidget* parent = nullptr);
    KvFormField* field() const { return field_; }
    KvTileButton* toggle() const { return toggle_; }
    QString text() const;
    void clear();
    bool isMasked() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    KvFormField* field_;
    KvTileButton* toggle_;
};

} // namespace kv
