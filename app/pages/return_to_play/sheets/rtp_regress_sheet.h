#pragma once

#include "app/pages/return_to_play/sheets/rtp_progress_sheet.h"

#include <QStringList>

namespace kv {

// Sets a plan back one stage with the reason; reason chips append a line to the reason.
class RTPRegressSheet : public RtpSheetFrame {
    Q_OBJECT
public:
    RTPRegressSheet(const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm, QWidget* parent = nullptr);
    static QCoro::Task<void> show(const QWidget* context, const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm);
    static const QStringList& commonReasons();
    RtpTextField* reasonField() const { return reason_; }
    KvButtonBase* reasonChip(const QString& reason) const;

protected:
    void confirmPressed() override;

private:
    RtpTextConfirm onConfirm_;
    RtpTextField* reason_;
    QList<KvButtonBase*> chips_;
};

} // namespace kv
