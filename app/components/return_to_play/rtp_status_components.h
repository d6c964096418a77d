#pragma once
// The state of a return-to-play plan at a glance: the recovery progress bar with its stage
// timeline, the current-stage card, the compact stage badge and one entry of the stage history.
// Built from their values alone; none holds state or talks to the backend.

#include "app/components/return_to_play/rtp_parts.h"
#include "app/design_system/kv_widget.h"
#include "app/models/return_to_play.h"

#include <functional>
#include <optional>

namespace kv {

class KvLabel;

class RTPProgressIndicator : public KvWidget {
    Q_OBJECT
public:
    explicit RTPProgressIndicator(const ReturnToPlayProgression& progression, QWidget* parent = nullptr);
    // "75%".
    QString progressText() const;
    KvColor progressColor() const { return rtpProgressColor(percent_); }
    // Timeline segments up to and including the current stage.
    int filledSegments() const { return int(stage_) + 1; }
    double barFraction() const { return std::clamp(percent_ / 100.0, 0.0, 1.0); }

protected:
    void themeChanged() override;

private:
    RTPStage stage_;
    double percent_;
    KvLabel* percentLabel_ = nullptr;
};

class RTPStageCard : public KvWidget {
    Q_OBJECT
public:
    RTPStageCard(const ReturnToPlayProgression& progression, std::function<void()> onProgress = {},
                 std::function<void()> onRegress = {}, QWidget* parent = nullptr);
    KvColor stageColor() const { return rtpStageColor(stage_); }
    RtpActionButton* progressButton() const { return progress_; }
    RtpActionButton* regressButton() const { return regress_; }
    QWidget* clearanceBox() const { return clearance_; }
    // "12 days": whole days from the stage start to now.
    static QString daysInStageText(const DateTime& stageStart, const DateTime& now);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RTPStage stage_;
    RtpActionButton* progress_ = nullptr;
    RtpActionButton* regress_ = nullptr;
    QWidget* clearance_ = nullptr;
};

class RTPStatusBadge : public KvWidget {
    Q_OBJECT
public:
    explicit RTPStatusBadge(const ReturnToPlayProgression& progression, QWidget* parent = nullptr);
    QString text() const { return text_; }
    KvColor stageColor() const { return rtpStageColor(stage_); }
    QSize sizeHint() const override;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    RTPStage stage_;
    QString text_;
};

class RTPStageHistoryTile : public KvWidget {
    Q_OBJECT
public:
    RTPStageHistoryTile(const RTPStageHistory& entry, bool isLast, QWidget* parent = nullptr);
    // "Same day", "1 day", "5 days".
    static QString durationText(int64_t days);
    // "Mar 3 – Mar 8 · 5 days" (or "… – Present · …").
    static QString periodText(const RTPStageHistory& entry);
    static bool isRegressionNote(const std::optional<QString>& notes);
    bool hasLine() const { return !isLast_; }
    // The notes box, or null when the entry has no notes to show.
    RtpTintBox* notesBox() const { return notes_; }
    bool isSuccessful() const { return successful_; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    bool isLast_;
    bool successful_;
    RtpTintBox* notes_ = nullptr;
};

} // namespace kv
