#pragma once
// The small components of the team screens: the team list's loading, error and empty views with
// their accent button, the DASHBOARD crumb, the table's sort label, the create form's section
// header, the ranked player row and the plain bottom action bar of the compact forms.

#include "app/components/kv_back_link.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"

#include <QMargins>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QPainter;

namespace kv {

class KvTokens;

// An accent-filled button with an icon and an upper-case label (its object name); it dims under the
// pointer.
KvButton* teamPrimaryButton(const QString& label, KvIcon icon, QWidget* parent = nullptr);

// Title and line of the empty team list for a sport filter ("all" when none is set).
std::pair<QString, QString> teamListEmptyTexts(const QString& sportFilter);

// Centred views of the team list; the buttons report through the given handlers.
QWidget* teamListLoadingView(QWidget* parent = nullptr);
QWidget* teamListErrorView(std::function<void()> onRetry, QWidget* parent = nullptr);
QWidget* teamListEmptyView(const QString& sportFilter, std::function<void()> onNewTeam, QWidget* parent = nullptr);
// The pattern under them: a spinner over an upper-case line; and an icon box (red for errors),
// a title, a line and an optional button (the view takes it).
QWidget* teamLoadingView(const QString& name, const QString& text, QWidget* parent = nullptr);
QWidget* teamMessageView(const QString& name, KvIcon icon, bool error, const QString& title, const QString& line,
                         KvButton* button, QWidget* parent = nullptr);
// The same with the buttons side by side, and the line wrapped to lineWidth when given.
QWidget* teamMessageViewWith(const QString& name, KvIcon icon, bool error, const QString& title, const QString& line,
                             std::vector<QWidget*> buttons, QWidget* parent = nullptr, int lineWidth = 0);

// "DASHBOARD" with a left chevron, accent under the pointer: back one page when there is one,
// else home.
class TeamsDashboardCrumb : public KvBackLink {
    Q_OBJECT
public:
    explicit TeamsDashboardCrumb(QWidget* parent = nullptr);
};

// The back control of a full-screen team page ("pageBack"): back as the window's other ways back
// go (to the page beneath, else where the page belongs); without a navigator, the fallback.
QWidget* teamPageBackButton(std::function<void()> fallback, QWidget* parent = nullptr);

// A section caption of the create-team form: small heavy capitals, then a line to the end.
class TeamSectionHeader : public KvWidget {
    Q_OBJECT
public:
    explicit TeamSectionHeader(const QString& label, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
};

// One player of a ranked table: rank, name, value and chevron; a bar of the player's share of
// the leader; a secondary line.
struct TeamPlayerRowContent {
    int rank;
    QString name, value;
    double fraction;
    QString secondary;
};
// The accent part of the bar out of 1000.
int teamPlayerAccentWeight(double fraction);
// Draws one row in box (the row's look, for painted lists too).
void paintTeamPlayerRow(QPainter& p, const QRectF& box, const KvTokens& t, double textScale, const TeamPlayerRowContent& row, bool hovered,
                        bool focused);
// The row as a button of its own: a click (or Enter) reports tapped().
KvTileButton* teamPlayerRow(int rank, const QString& playerName, const QString& valueText, double fraction, const QString& secondary,
                            QWidget* parent = nullptr);

// The bottom action bar of the compact forms: a surface strip with a line along its top
// holding its child with the given padding. No on-screen keyboard covers this window, so it
// rests at the bottom.
class KeyboardPinnedBar : public KvWidget {
    Q_OBJECT
public:
    KeyboardPinnedBar(QWidget* child, QMargins padding, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* child_;
};

} // namespace kv
