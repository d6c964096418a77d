#pragma once
// Adds a note to the plan; template chips append a line to the note.

#include "app/pages/return_to_play/sheets/rtp_progress_sheet.h"

#include <QStringList>

namespace kv {

class KvLabel;

class RTPNoteSheet : public RtpSheetFrame {
    Q_OBJECT
public:
    RTPNoteSheet(const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm, QWidget* parent = nullptr);
    static QCoro::Task<void> show(const QWidget* context, const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm);
    static const QStringList& templates();
    // "Coach Name • 5/3/2025 9:07".
    static QString attributionText(const DateTime& now);
    RtpTextField* noteField() const { return note_; }
    KvButtonBase* templateChip(const QString& text) const;
    QString shownAttribution() const;

protected:
    void confirmPressed() override;
    void showEvent(QShowEvent*) override;

private:
    RtpTextConfirm onConfirm_;
    RtpTextField* note_;
    QList<KvButtonBase*> chips_;
    KvLabel* attribution_;
};

} // namespace kv
