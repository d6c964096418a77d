#pragma once

#include "app/design_system/kv_tap_widget.h"

#include <QCoroTask>

namespace kv {

namespace legal_links {
// Opens the address in the system browser; on failure shows the error snackbar over context.
QCoro::Task<void> openLegalPage(const QWidget* context, QString address);
} // namespace legal_links

// A text link to a legal page.
class LegalLink : public KvTapWidget {
    Q_OBJECT
public:
    LegalLink(const QString& label, const QString& address, const TextStyle& style, double minHeight = 48, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString address() const { return address_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void open();
    QString label_;
    QString address_;
    TextStyle style_;
    double minHeight_;
};

} // namespace kv
