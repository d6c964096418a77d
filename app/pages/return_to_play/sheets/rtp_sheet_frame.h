#pragma once
// The frame every return-to-play sheet shares: a drag handle, a fixed header, a divider, an
// optional fixed banner, a scrolling body and one full-width confirm button. As a bottom sheet it
// asks for a share of the window's height; as a dialog it is as tall as its content allows. The
// confirm step (busy button, callback, close on success, friendly error on failure) lives here.

#include "app/components/return_to_play/rtp_parts.h"
#include "app/design_system/kv_widget.h"

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace kv {

class KvInputBox;
class KvLabel;
class KvScrollArea;
class RtpActionButton;

// A text field of the sheets: one line (QLineEdit) or several (QPlainTextEdit), with an optional
// leading icon, suffix, length limit with a counter, digits-only input and a message line.
class RtpTextField : public KvWidget {
    Q_OBJECT
public:
    struct Options {
        QString hint{};
        int minLines = 1; // more than 1: a multi-line field
        int maxLines = 1;
        std::optional<int> maxLength{};
        std::optional<char32_t> icon{};
        KvColor iconColor = KvColor::accent;
        std::optional<QString> suffix{};
        bool digitsOnly = false;
    };
    explicit RtpTextField(Options options, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    // Appends a line (or sets the text when empty) and puts the cursor at the end.
    void appendLine(const QString& line);
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return line_; }
    QPlainTextEdit* textEdit() const { return multi_; }
    // "12/60" when the field has a limit, else empty.
    QString counterText() const;
    void setMessage(std::optional<QString> message);
    std::optional<QString> message() const { return message_; }
    // The cursor's place in the editor.
    int cursorPosition() const;

signals:
    void changed(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void themeChanged() override;

private:
    void edited();
    Options options_;
    KvInputBox* box_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    KvLabel* counter_ = nullptr;
    KvLabel* messageLabel_;
    std::optional<QString> message_;
    bool syncing_ = false;
};

class RtpSheetFrame : public KvWidget {
    Q_OBJECT
public:
    ~RtpSheetFrame() override;
    RtpActionButton* confirmButton() const { return confirm_; }
    bool isSubmitting() const { return submitting_; }
    // The share of the window's height asked for as a bottom sheet.
    double heightFactor() const { return factor_; }
    bool isStillShown() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

    // Shows the built sheet as AdaptiveSheet does (a dialog of at most 500 x 600 on desktop-sized
    // windows, else a bottom sheet); completes when it closes.
    static QCoro::Task<void> present(const QWidget* context, std::function<QWidget*()> build);

protected:
    RtpSheetFrame(double heightFactor, QWidget* parent);
    // Built by the sheet in this order: header, banner (optional), body, button.
    void setHeader(QWidget* header);
    void setBanner(QWidget* banner);
    QVBoxLayout* body() const { return bodyLayout_; }
    QWidget* bodyWidget() const { return body_; }
    void setConfirmButton(RtpActionButton* button, const QString& busyLabel);
    // The field focused on open, and the order Tab runs through.
    void setFocusOrder(QWidget* first, std::function<QList<QWidget*>()> chain);
    // The common confirm: busy label and disabled button while call runs; closes the sheet when it
    // completes, else the friendly text of the failure in an error snackbar. A press while busy
    // does nothing.
    void submit(std::function<QCoro::Task<void>()> call);
    // The button's press (never while submitting): the sheet checks its input, then submit().
    virtual void confirmPressed() = 0;
    // Whether the button may be pressed apart from the busy state.
    virtual bool canConfirm() const { return true; }
    void refreshButton();

    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    void setSubmitting(bool on);
    static QCoro::Task<void> run(QPointer<RtpSheetFrame> self, std::function<QCoro::Task<void>()> call);

    double factor_;
    QVBoxLayout* column_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    KvScrollArea* scroll_;
    QWidget* footer_;
    RtpActionButton* confirm_ = nullptr;
    QString busyLabel_;
    bool submitting_ = false;
    bool focusedOnce_ = false;
    QPointer<QWidget> first_;
    std::function<QList<QWidget*>()> chain_;
};

// Parts the sheets share.
namespace RtpSheetParts {
// A bold title.
KvLabel* title(const QString& text, QWidget* parent, KvColor color = KvColor::ink);
// A section caption and its muted help line.
QWidget* caption(const QString& label, const QString& help, QWidget* parent);
// A small muted label.
KvLabel* smallLabel(const QString& text, QWidget* parent);
// A tinted chip with an icon and a text in the tone.
RtpTintBox* toneChip(char32_t icon, const QString& text, KvColor tone, QWidget* parent);
// A tinted box with an icon, a bold title and the given rows below.
RtpTintBox* infoBox(std::optional<KvColor> tone, char32_t icon, const QString& title, QWidget* parent);
// A row of an icon and a text in the tone (or muted), top-aligned.
QWidget* iconRow(char32_t icon, const QString& text, KvColor tone, RtpTintBox* box, bool textInTone = true);
// A tinted banner: icon and a text in the tone.
RtpTintBox* banner(char32_t icon, const QString& text, KvColor tone, QWidget* parent);
// A chip with a plus sign and a text; owners connect to its tapped.
KvButtonBase* plusChip(const QString& text, KvColor plusColor, QWidget* parent);
// A stage chip: the small bold label in the tone above the stage name.
RtpTintBox* stageChip(const QString& label, const QString& stageName, KvColor tone, QWidget* parent);
// Two stage chips with an arrow in the tone between them.
QWidget* stageMove(RtpTintBox* from, char32_t arrow, KvColor arrowTone, RtpTintBox* to, QWidget* parent);
// "Label:" in a fixed-width muted column (after an optional muted icon), then the value, wrapping.
QWidget* labelValueRow(const QString& label, const QString& value, RtpTintBox* box, std::optional<char32_t> icon = {});
// Chips wrapped in rows, starting at the left.
QWidget* wrap(const QList<QWidget*>& chips, QWidget* parent);
} // namespace RtpSheetParts

} // namespace kv
