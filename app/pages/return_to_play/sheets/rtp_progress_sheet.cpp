/*
 * Collects the notes that justify a move to the next stage, showing both stages and the details of
 * the next one. Medical clearance is read once, at construction, and decides two things: whether
 * the warning banner exists and, through canConfirm, whether the frame lets the user confirm.
 * Accepted text goes to the frame's submit, which runs the callback.
 */
#include "app/pages/return_to_play/sheets/rtp_progress_sheet.h"

#include "app/components/kv_label.h"
#include "app/design_system/standard_snackbar.h"

#include <QVBoxLayout>

namespace kv {

// cleared_ is a copy, so a clearance given while the sheet is open does not enable it. It must be
// set before setConfirmButton below, which asks canConfirm for the button's first state.
RTPProgressSheet::RTPProgressSheet(const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm, QWidget* parent)
    : RtpSheetFrame(0.75, parent), onConfirm_(std::move(onConfirm)), cleared_(progression.medicalClearance) {
    setObjectName(QStringLiteral("rtpProgressSheet"));
    setAccessibleName(QStringLiteral("Progress to Next Stage"));
    const RTPStage current = progression.currentStage;
    const RTPStage next = rtpNextStage(current);
    auto* header = new QWidget(this);
    auto* hv = new QVBoxLayout(header);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(12);
    hv->addWidget(RtpSheetParts::title(QStringLiteral("Progress to Next Stage"), header));
    hv->addWidget(RtpSheetParts::stageMove(RtpSheetParts::stageChip(QStringLiteral("Current"), rtpGuideline(current, "name"), KvColor::amber, header),
                                           RtpIcons::arrowForward, KvColor::accent,
                                           RtpSheetParts::stageChip(QStringLiteral("Next"), rtpGuideline(next, "name"), KvColor::green, header),
                                           header));
    setHeader(header);
    // With clearance warning_ stays null, and so does the result of clearanceWarning. The banner
    // sits outside the scrolling body and remains in view.
    if (!cleared_) {
        warning_ = RtpSheetParts::banner(RtpIcons::warning, QStringLiteral("Medical clearance required to progress"), KvColor::red, this);
        warning_->setObjectName(QStringLiteral("rtpClearanceRequired"));
        setBanner(warning_);
    }
    QWidget* b = bodyWidget();
    body()->addWidget(RtpSheetParts::caption(QStringLiteral("Progression Notes"), QStringLiteral("Document why the player is ready to progress"), b));
    notes_ = new RtpTextField({.hint = QStringLiteral("e.g., Completed all criteria without pain, full range of motion restored"),
                               .minLines = 3, .maxLines = 5}, b);
    notes_->setObjectName(QStringLiteral("rtpProgressNotes"));
    notes_->editor()->setAccessibleName(QStringLiteral("Progression Notes"));
    body()->addWidget(notes_);
    body()->addSpacing(6);
    RtpTintBox* details = RtpSheetParts::infoBox(KvColor::accent, RtpIcons::info, QStringLiteral("Next Stage Details"), b);
    // Each row appends itself to the box's layout, so the returned widgets need no handling here.
    RtpSheetParts::labelValueRow(QStringLiteral("Duration"), rtpGuideline(next, "duration"), details);
    RtpSheetParts::labelValueRow(QStringLiteral("Target Load"), rtpTargetLoadText(next), details);
    RtpSheetParts::labelValueRow(QStringLiteral("Criteria"), rtpGuideline(next, "criteria"), details);
    body()->addWidget(details);
    body()->addStretch(1);
    setConfirmButton(new RtpActionButton(QStringLiteral("Confirm Progress"), RtpIcons::arrowForward, KvColor::accent), QStringLiteral("Progressing..."));
    // The frame adds the confirm button to this chain when it is enabled. Without clearance the
    // editor is the sole stop and Tab stays on it.
    setFocusOrder(notes_->editor(), [this] { return QList<QWidget*>{notes_->editor()}; });
}

QCoro::Task<void> RTPProgressSheet::show(const QWidget* context, const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm) {
    std::function<QWidget*()> build = [progression, onConfirm] { return new RTPProgressSheet(progression, onConfirm); };
    return present(context, std::move(build));
}

// Handles the text alone: clearance is tested again inside submit, so a direct call without it
// starts nothing.
void RTPProgressSheet::confirmPressed() {
    const QString text = notes_->text().trimmed();
    if (text.isEmpty()) {
        StandardSnackbarVariants::warning(this, QStringLiteral("Please add progression notes"));
        return;
    }
    submit([onConfirm = onConfirm_, text] { return onConfirm(text); });
}

} // namespace kv
