#pragma once
// Looks shared by the return-to-play components and sheets: stage colours and icons, guideline
// lookups, a tinted box, a one-line label that shrinks to fit and the action button.

#include "app/design_system/kv_button_base.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/kv_widget.h"
#include "app/models/return_to_play.h"

#include <QList>
#include <QPair>
#include <QString>

namespace kv {

class AdaptiveLoadingIndicator;
class KvLabel;

namespace RtpIcons {
inline constexpr char32_t hospital = 0xe548, bed = 0xe53a, walk = 0xe536, dumbbell = 0xeb43, football = 0xea2f,
                          celebration = 0xea65, eye = 0xe8f4, healing = 0xe3f3, verified = 0xef76, checkCircleOutline = 0xe92d,
                          cancel = 0xe5c9, arrowForward = 0xe5c8, arrowBack = 0xe5c4, warning = 0xe002, warningAmber = 0xf083,
                          info = 0xe88f, lightbulb = 0xe90f, add = 0xe145, person = 0xe7fd, personOutline = 0xe7ff,
                          calendar = 0xe935, document = 0xe873, trendingUp = 0xe8e5, barChart = 0xe26b, showChart = 0xe6e1,
                          lotus = 0xea78, ruler = 0xe41c, play = 0xe037, noteAdd = 0xe89c, check = 0xe5ca, error = 0xe000,
                          close = 0xe5cd, schedule = 0xe8b5, trackChanges = 0xe8e1;
}

// The stage's colour role: red at injured and rest, amber at active recovery and partial
// training, green at full training, the accent from return to play on.
KvColor rtpStageColor(RTPStage stage);
// Amber below 75, green below 100, the accent from 100.
KvColor rtpProgressColor(double percent);
char32_t rtpStageIcon(RTPStage stage);
// A text entry of the stage's guideline ("name", "description", "duration", "criteria").
QString rtpGuideline(RTPStage stage, const char* key);
// The guideline's share of the pre-injury load, 0 … 1.
double rtpTargetShare(RTPStage stage);
// "80% of normal".
QString rtpTargetLoadText(RTPStage stage);
// The next and the previous stage, staying put at either end.
RTPStage rtpNextStage(RTPStage stage);
RTPStage rtpPreviousStage(RTPStage stage);

// A rounded box filled with a tint of a tone over a base fill, optionally bordered; the labels
// given to it are kept readable in the tone (or in their own role) on that tint.
class RtpTintBox : public KvWidget {
    Q_OBJECT
public:
    RtpTintBox(std::optional<KvColor> tone, KvColor base, QWidget* parent = nullptr);
    // With no tone the box is the base fill itself.
    void setTone(std::optional<KvColor> tone);
    std::optional<KvColor> tone() const { return tone_; }
    void setBorder(bool on) { border_ = on; update(); }
    void setRadius(double r) { radius_ = r; update(); }
    void setTintOpacity(double o) { opacity_ = o; update(); }
    // label's colour: role made readable on this box's fill.
    void keepReadable(KvLabel* label, KvColor role);
    QColor fillColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void themeChanged() override;

private:
    std::optional<KvColor> tone_;
    KvColor base_;
    bool border_ = false;
    double radius_ = 10;
    double opacity_ = 0.12;
    QList<QPair<KvLabel*, KvColor>> labels_;
};

// A Material icon in a tone, kept readable (3:1) on the tint box it sits in, else on the page.
class RtpIcon : public KvWidget {
    Q_OBJECT
public:
    RtpIcon(char32_t icon, double size, KvColor tone, QWidget* parent = nullptr);
    void setIcon(char32_t icon);
    void setTone(KvColor tone);
    QColor shownColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    char32_t icon_;
    double size_;
    KvColor tone_;
};

// One line of text that is scaled down as a whole when its space is too narrow; never cut or
// wrapped.
class OneLineLabel : public KvWidget {
    Q_OBJECT
public:
    OneLineLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    void setColor(const QColor& color);
    // The factor the text is drawn at in the present width (1 when it fits).
    double scale() const;
    double naturalWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    TextStyle style_;
    QColor color_;
};

// A full-width action button in a tone: filled (text on the tone) or outlined (text in the tone).
// While busy it shows a spinner in place of its icon and its busy label, and takes no press.
class RtpActionButton : public KvButtonBase {
    Q_OBJECT
public:
    enum class Look { filled, outlined };
    RtpActionButton(const QString& label, char32_t icon, KvColor tone, Look look = Look::filled, QWidget* parent = nullptr);
    void setBusy(bool busy, const QString& busyLabel = {});
    bool isBusy() const { return busy_; }
    bool isActive() const override { return activeFlag() && !busy_; }
    QString label() const;
    OneLineLabel* labelView() const { return label_; }
    AdaptiveLoadingIndicator* spinner() const { return spinner_; }
    QColor fillColor() const;
    QColor contentColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    void themeChanged() override;

private:
    void place();
    QString idleLabel_;
    char32_t icon_;
    KvColor tone_;
    Look look_;
    bool busy_ = false;
    OneLineLabel* label_;
    AdaptiveLoadingIndicator* spinner_;
};

} // namespace kv
