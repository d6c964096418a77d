#pragma once
// Adds one load entry (a session's total distance and its type), with a live comparison against
// the current stage's target distance.

#include "app/pages/return_to_play/sheets/rtp_sheet_frame.h"
#include "app/models/return_to_play.h"

namespace kv {

class KvLabel;

using RtpLoadConfirm = std::function<QCoro::Task<void>(double, QString)>;

class RTPLoadSheet : public RtpSheetFrame {
    Q_OBJECT
public:
    RTPLoadSheet(const ReturnToPlayProgression& progression, RtpLoadConfirm onConfirm, QWidget* parent = nullptr);
    static QCoro::Task<void> show(const QWidget* context, const ReturnToPlayProgression& progression, RtpLoadConfirm onConfirm);

    // The analysis of a typed distance against the stage's target.
    struct Analysis {
        bool shown = false;     // the text parses as a number
        bool hasTarget = false; // the plan has a baseline
        double percent = 0;     // infinity when the target is 0
        QString message;        // "Below target - Safe progression" …
        QString figure;         // "85% of 2400m target" or "No load planned"
        KvColor tone = KvColor::green;
        char32_t icon = 0;
    };
    static Analysis analyse(const QString& distanceText, RTPStage stage, std::optional<double> baselineDistanceM);
    static const QString& noTargetSentence();

    RtpTextField* distanceField() const { return distance_; }
    QString sessionType() const { return sessionType_; }
    KvButtonBase* sessionTypeChip(const QString& label) const;
    // The analysis panel, shown while the distance field holds text.
    QWidget* analysisPanel() const { return panel_; }
    Analysis shownAnalysis() const { return shown_; }

protected:
    void confirmPressed() override;

private:
    void setSessionType(const QString& type);
    void onLoadChanged();

    RtpLoadConfirm onConfirm_;
    RTPStage stage_;
    std::optional<double> baseline_;
    QString sessionType_ = QStringLiteral("Training");
    RtpTextField* distance_;
    QList<KvButtonBase*> types_;
    RtpTintBox* panel_;
    QWidget* figureRow_;
    RtpIcon* panelIcon_;
    KvLabel* figure_;
    KvLabel* message_;
    KvLabel* noTarget_;
    Analysis shown_;
};

} // namespace kv
