/*
 * Declares a button that is active only while its base flag is set and it is not loading, so
 * loading also gives it the inactive colours.
 */
#pragma once

#include "app/components/kv_button_base.h"

namespace kv {

class KvSpinner;

// The filled accent button of a page's main action.
class KvPrimaryButton : public KvButtonBase {
    Q_OBJECT
public:
    KvPrimaryButton(const QString& label, KvIcon icon = {}, bool loading = false, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    bool isActive() const override { return activeFlag() && !loading_; }
    QColor fillColor() const;
    QColor contentColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    KvIcon icon_;
    bool loading_;
    // Created once as a child of the button and shown or hidden, not rebuilt for each load.
    KvSpinner* spinner_;
    KvColorAnim* fill_;
};

} // namespace kv
