#pragma once
// Grants medical clearance with the notes of the assessment.

#include "app/pages/return_to_play/sheets/rtp_progress_sheet.h"

#include <QStringList>

namespace kv {

class RTPClearanceSheet : public RtpSheetFrame {
    Q_OBJECT
public:
    RTPClearanceSheet(const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm, QWidget* parent = nullptr);
    static QCoro::Task<void> show(const QWidget* context, const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm);
    static const QStringList& commonNotes();
    // "5/3/2025": day, month and year without leading zeros.
    static QString dateText(const DateTime& now);
    RtpTextField* notesField() const { return notes_; }
    KvButtonBase* noteChip(const QString& note) const;

protected:
    void confirmPressed() override;

private:
    RtpTextConfirm onConfirm_;
    RtpTextField* notes_;
    QList<KvButtonBase*> chips_;
};

} // namespace kv
