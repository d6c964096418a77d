#pragma once
// The pieces the new-session dialog and the new-session page share: what a pick, a filter and a
// creation do, and the painted controls of the form in the dialog's look and in the page's.

#include "app/components/kv_button_base.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"
#include "app/models/session_template_model.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/date_time.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace kv {

class CreateSessionTeamPicker;
class KvColorAnim;
class KvFlowLayout;
class KvLabel;
class KvTween;
class ProviderContainer;
class SessionModel;
class TeamModel;

// ---- what both forms do ---------------------------------------------------------------------

// The templates of this activity (any when none) and this sport (any when empty), without case.
std::vector<SessionTemplateModel> templatesMatching(const std::vector<SessionTemplateModel>& all,
                                                    const std::optional<QString>& activity, const QString& sport);
// A flow in box with this gap both ways, each line from the start, without margins.
KvFlowLayout* createSessionFlow(QWidget* box, int gap);
// Takes a picked team (none for "No team") into the picker and pickedTeamId; the team's sport
// when it has one.
std::optional<QString> takePickedTeam(CreateSessionTeamPicker* picker, const std::optional<TeamModel>& team,
                                      std::optional<QString>& pickedTeamId);
// The date picker over `over`, from 2020 to 2100, opened on shown's day; the picked day.
QCoro::Task<std::optional<DateTime>> pickSessionDay(QWidget* over, DateTime shown);

// What a creation ended with: the new session's id, or a failure (already logged).
struct SessionCreation {
    std::optional<QString> id;
    bool failed = false;
};
// Inserts record (from the template when one is given) and links the team and its players.
QCoro::Task<SessionCreation> createSessionLogged(ProviderContainer* container, SessionModel record,
                                                 std::optional<SessionTemplateModel> templ, std::optional<QString> teamId);

// ---- the dialog's look: spaced mono capitals, 120 ms colour changes -------------------------

// A small caption in bold spaced capitals, muted.
KvLabel* createSessionCaption(const QString& text, QWidget* parent);
TextStyle createSessionCaptionStyle();

// The look of a control both forms show: the dialog's (spaced mono capitals, 120 ms colour
// changes) or the page's (sans texts on raised fills).
enum class CreateSessionLook { dialog, page };

// One of the activity buttons or a sport chip, accent filled when selected. In the dialog's look a
// chip's border turns accent under the pointer; in the page's the buttons are the segments of the
// activity control.
class CreateSessionChoice : public KvButtonBase {
public:
    CreateSessionChoice(const QString& label, bool chip, bool selected, CreateSessionLook look, QWidget* parent);
    void setSelected(bool on);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    bool chip_;
    bool selected_;
    CreateSessionLook look_;
    KvColorAnim* fill_ = nullptr; // the dialog's look
    KvColorAnim* border_ = nullptr;
};

// The date box: a calendar icon, the date and a down arrow.
class CreateSessionDateBox : public KvButtonBase {
public:
    explicit CreateSessionDateBox(QWidget* parent);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override { return QSize(240, 40); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

// A section title in capitals followed by a hairline filling the row.
class CreateSessionSectionHeader : public KvWidget {
public:
    CreateSessionSectionHeader(const QString& title, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* line_;
};

// "Use a template" with its switch; the whole row toggles.
class CreateSessionTemplateToggle : public KvButtonBase {
public:
    explicit CreateSessionTemplateToggle(QWidget* parent);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override { return QSize(320, 60); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool on_ = false;
    KvTween* knob_;
};

// One template to choose: its kind icon, the name and its planned minutes; the dialog's look
// writes them in capitals and tints the card when chosen, the page's fills it with the accent.
class CreateSessionTemplateCard : public KvButtonBase {
public:
    // radius: the page's corners (the dialog's are 6).
    CreateSessionTemplateCard(const SessionTemplateModel& templ, bool chosen, CreateSessionLook look, QWidget* parent, double radius = 6);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintDialogLook(QPainter& p);
    void paintPageLook(QPainter& p);

    QString name_;
    QString minutes_;
    bool training_;
    bool chosen_;
    CreateSessionLook look_;
    double radius_;
    KvColorAnim* fill_ = nullptr; // the dialog's look
    KvColorAnim* border_ = nullptr;
};

// The box of the template grid's empty note.
class CreateSessionNoteBox : public KvWidget {
public:
    explicit CreateSessionNoteBox(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override;
};

// ---- the page's look: sans texts on raised fills ----------------------------------------------

TextStyle createSessionSans(double size, int weight = 400);
// A label readable on the fill `on`.
KvLabel* createSessionText(const QString& text, const TextStyle& style, KvColor color, KvColor on, QWidget* parent);
// "<label> *" with the mark in red.
QWidget* createSessionRequiredLabel(const QString& text, QWidget* parent);

// A painted button: primary (accent), secondary (outlined) or plain text, with an optional icon
// before or after the label; a busy primary shows a small spinner instead of its label.
class CreateSessionButton : public KvButtonBase {
public:
    enum class Kind { primary, secondary, text };
    CreateSessionButton(const QString& label, Kind kind, QWidget* parent, std::optional<KvIcon> lead = {},
                        std::optional<KvIcon> trail = {});
    void setBusy(bool busy);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    Kind kind_;
    std::optional<KvIcon> lead_, trail_;
    bool busy_ = false;
};

// The date or time box: a leading icon, the value (or its placeholder) and a trailing icon; a
// press on the trailing close icon calls onClear instead of a tap.
class CreateSessionSelector : public KvButtonBase {
public:
    CreateSessionSelector(const QString& name, KvIcon icon, QWidget* parent);
    void setValue(const QString& text, bool placeholder, bool clearable);
    QString text() const { return text_; }
    QRect clearRect() const { return QRect(width() - 40, 0, 40, height()); }
    std::function<void()> onClear;
    QSize sizeHint() const override { return QSize(300, 44); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    KvIcon icon_;
    QString text_;
    bool placeholder_ = true;
    bool clearable_ = false;
};

// A sidebar item: its badge (done, current or later), title and subtitle.
class CreateSessionStepItem : public KvButtonBase {
public:
    // state: -1 done, 0 current, 1 later.
    CreateSessionStepItem(int ordinal, const QString& title, const QString& subtitle, int state, bool tappable, double radius,
                          QWidget* parent);
    bool isTappable() const { return tappable_; }
    QSize sizeHint() const override { return QSize(200, 56); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int ordinal_;
    QString title_, subtitle_;
    int state_;
    bool tappable_;
    double radius_;
};

// The template row: icon, title, caption and the switch (whose area is a control of its own).
class CreateSessionTemplateRow : public KvButtonBase {
public:
    CreateSessionTemplateRow(bool on, double radius, QWidget* parent);
    QRect switchRect() const { return QRect(width() - 64, 0, 64, height()); }
    std::function<void(bool)> onSwitch;
    QSize sizeHint() const override { return QSize(400, 64); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    bool on_;
    double radius_;
};

// A filled panel with a line border.
class CreateSessionPanel : public KvWidget {
public:
    CreateSessionPanel(KvColor fill, double radius, QWidget* parent) : KvWidget(parent), fill_(fill), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvColor fill_;
    double radius_;
};

// A thin vertical or horizontal rule in the border colour.
class CreateSessionRule : public KvWidget {
public:
    CreateSessionRule(bool vertical, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A drill number on an accent badge.
class CreateSessionBadge : public KvWidget {
public:
    CreateSessionBadge(int n, QWidget* parent) : KvWidget(parent), n_(n) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int n_;
};

// The strip under the preview: accent at 30 %.
class CreateSessionStrip : public KvWidget {
public:
    explicit CreateSessionStrip(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kv
