#pragma once
// The sheets that move a plan a stage on (with the notes that justify it) or back (with the
// reason). Each hands the trimmed text to its callback and closes once it completes.

#include "app/pages/return_to_play/sheets/rtp_sheet_frame.h"
#include "app/models/return_to_play.h"

namespace kv {

using RtpTextConfirm = std::function<QCoro::Task<void>(QString)>;

class RTPProgressSheet : public RtpSheetFrame {
    Q_OBJECT
public:
    RTPProgressSheet(const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm, QWidget* parent = nullptr);
    static QCoro::Task<void> show(const QWidget* context, const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm);
    RtpTextField* notesField() const { return notes_; }
    QWidget* clearanceWarning() const { return warning_; }

protected:
    void confirmPressed() override;
    bool canConfirm() const override { return cleared_; }

private:
    RtpTextConfirm onConfirm_;
    bool cleared_;
    RtpTextField* notes_;
    QWidget* warning_ = nullptr;
};

} // namespace kv
