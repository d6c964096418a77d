#pragma once
// Adds a note to the plan; template chips append a line to the note.

#include "app/pages/return_to_play/sheets/rtp_progress_sheet.h"

#include <QStringList>

namespace kv {

class KvLabel;

class RTPNoteSheet : public RtpSheetFrame {
    Q_OBJECT
public:
    // authorName: whom the note will be attributed to (the signed-in user).
    RTPNoteSheet(const ReturnToPlayProgression& progression, QString authorName, RtpTextConfirm onConfirm, QWidget* parent = nullptr);
    static QCoro::Task<void> show(const QWidget* context, const ReturnToPlayProgression& progression, QString authorName,
                                  RtpTextConfirm onConfirm);
    static const QStringList& templates();
    // "Ada Moss • 5/3/2025 9:07"; without a name only the time.
    static QString attributionText(const QString& authorName, const DateTime& now);
    RtpTextField* noteField() const { return note_; }
    KvButtonBase* templateChip(const QString& text) const;
    QString shownAttribution() const;

protected:
    void confirmPressed() override;
    void showEvent(QShowEvent*) override;

private:
    RtpTextConfirm onConfirm_;
    QString authorName_;
    RtpTextField* note_;
    QList<KvButtonBase*> chips_;
    KvLabel* attribution_;
};

} // namespace kv
