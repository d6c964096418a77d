#pragma once
// The pieces the new-session dialog and the new-session page share: what a pick, a filter and a
// creation do, and the painted controls of the form in the dialog's look and in the page's.

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_tile_button.h"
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

// One of the activity buttons or a sport chip, accent filled when selected (setSelected). In the
// dialog's look a chip's border turns accent under the pointer; in the page's the buttons are the
// segments of the activity control.
KvTileButton* createSessionChoice(const QString& label, bool chip, bool selected, CreateSessionLook look, QWidget* parent);

// The date box: a calendar icon, the date (showCreateSessionValue) and a down arrow.
KvTileButton* createSessionDateBox(QWidget* parent);
// Shows text in a date box or a selector and names it so.
void showCreateSessionValue(KvTileButton* box, const QString& text);

// A section title in capitals followed by a hairline filling the row.
class CreateSessionSectionHeader : public KvWidget {
public:
    CreateSessionSectionHeader(const QString& title, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* line_;
};

// "Use a template" with its switch; the whole row toggles. On is its selected state.
KvTileButton* createSessionTemplateToggle(bool on, QWidget* parent);

// One template to choose: its kind icon, the name and its planned minutes; the dialog's look
// writes them in capitals and tints the card when chosen, the page's fills it with the accent.
// radius: the page's corners (the dialog's are 6).
KvTileButton* createSessionTemplateCard(const SessionTemplateModel& templ, bool chosen, CreateSessionLook look, QWidget* parent,
                                        double radius = 6);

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
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString label_;
    Kind kind_;
    std::optional<KvIcon> lead_, trail_;
    bool busy_ = false;
};

// The date or time box: a leading icon, the value (or its placeholder) and a trailing icon; a
// press on the trailing close icon (or Delete) calls onClear instead of a tap.
KvTileButton* createSessionSelector(const QString& name, KvIcon icon, QWidget* parent, std::function<void()> onClear = {});
// The value (or its placeholder, muted); a clearable one shows the close icon.
void setCreateSessionSelectorValue(KvTileButton* selector, const QString& text, bool placeholder, bool clearable);

// A sidebar item: its badge (done, current or later), title and subtitle; only a tappable one is
// active. state: -1 done, 0 current, 1 later.
KvTileButton* createSessionStepItem(int ordinal, const QString& title, const QString& subtitle, int state, bool tappable, double radius,
                                    QWidget* parent);

// The template row: icon, title, caption and the switch, whose area (the last 64 pixels) is a
// control of its own calling onSwitch with the flipped state.
KvTileButton* createSessionTemplateRow(bool on, double radius, std::function<void(bool)> onSwitch, QWidget* parent);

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

// The strip under the preview: accent at 30 %.
class CreateSessionStrip : public KvWidget {
public:
    explicit CreateSessionStrip(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kv
