#pragma once
// The building blocks of the player record page: the profile panel on its left, the stats
// section of OVERVIEW, the team and info sections of PROFILE and the identity line. They show
// what they are given or watch and write nothing; the page owns the collapsed flags.

#include "app/design_system/kv_icon.h"
#include "app/config/metric_catalog.h"
#include "app/design_system/kv_tap_widget.h"
#include "app/models/coach_player_list_item.h"
#include "app/models/display_units.h"
#include "app/models/player_model.h"
#include "app/models/team_player_model.h"
#include "platform/state/provider.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class KvLabel;

namespace PlayerRecordText {
// The display name's initials: first letters of the first and last blank-separated parts (empty
// parts skipped), upper case; "?" for none.
QString _getInitials(const QString& displayName);
// 180 cm gives 5'11", 182.5 cm gives 6'0".
QString _formatHeightFeetInches(double centimetres);
// "Captain", "Vice Captain", "Starter", "Reserve", else "Player".
QString roleLabel(const std::optional<QString>& role);
bool isLeadershipRole(const std::optional<QString>& role);
} // namespace PlayerRecordText

// One stat card's content: label, value, optional subtitle, tint and value colour.
struct PlayerStatCard {
    QString label;
    QString value;
    std::optional<QString> subtitle;
    KvColor tint;
    std::optional<QColor> valueColor;
    KvIcon icon;
};

// A full-width header row of a collapsible section: chevron, icon and title; accent on hover.
class RecordCollapsibleHeader : public KvTapWidget {
    Q_OBJECT
public:
    RecordCollapsibleHeader(const QString& title, KvIcon icon, bool collapsed, bool brutalist, QWidget* parent = nullptr);
    bool isCollapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed) {
        collapsed_ = collapsed;
        update();
    }
    QString title() const { return title_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString title_;
    KvIcon icon_;
    bool collapsed_;
    bool brutalist_;
};

// The identity line: "16 yrs · U16 · Wing" from the age, the current playing category (else the
// player's age group) and the position; hidden when empty.
class PlayerIdentityLine : public KvWidget {
    Q_OBJECT
public:
    PlayerIdentityLine(ProviderContainer& container, PlayerModel player, Qt::Alignment alignment, QWidget* parent = nullptr);
    ~PlayerIdentityLine() override;
    QString text() const;

private:
    void refresh();
    ProviderContainer& container_;
    PlayerModel player_;
    KvLabel* label_;
    std::vector<ProviderSubscription> watches_;
};

// The fixed 320-wide column at the record page's left: avatar, name, identity line, the
// coach-managed badge, sport chips and the contact block.
class MacOSPlayerProfilePanel : public KvWidget {
    Q_OBJECT
public:
    MacOSPlayerProfilePanel(ProviderContainer& container, PlayerModel player, std::optional<TeamPlayerModel> membership,
                            QWidget* parent = nullptr);
    ~MacOSPlayerProfilePanel() override;
    // The labels of the sport chips shown ("RUGBY ★" for the primary one).
    QStringList sportChipLabels() const { return chipLabels_; }
    // The contact rows shown, as "label: value" or the value alone.
    QStringList contactRows() const { return contactRows_; }
    QString nameText() const;
    PlayerIdentityLine* identityLine() const { return identity_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void showSports();
    ProviderContainer& container_;
    PlayerModel player_;
    QWidget* chips_;
    QStringList chipLabels_;
    QStringList contactRows_;
    KvLabel* name_;
    PlayerIdentityLine* identity_;
    std::vector<ProviderSubscription> watches_;
};

// "Player Stats": six cards in three rows of two.
class MacOSPlayerStatsSection : public KvWidget {
    Q_OBJECT
public:
    MacOSPlayerStatsSection(ProviderContainer& container, PlayerModel player, bool collapsed, QWidget* parent = nullptr);
    ~MacOSPlayerStatsSection() override;
    // The top speed is the player's best over his session rows, in m/s (none shows a dash).
    static std::vector<PlayerStatCard> cards(const PlayerModel& player, std::optional<double> topSpeedMs, MetricUnits units,
                                             const QWidget* context);
    const std::vector<PlayerStatCard>& shownCards() const { return shown_; }
    RecordCollapsibleHeader* header() const { return header_; }
    void setCollapsed(bool collapsed);

signals:
    // The header was clicked.
    void toggleRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void fill();
    ProviderContainer& container_;
    PlayerModel player_;
    RecordCollapsibleHeader* header_;
    QWidget* grid_;
    std::vector<PlayerStatCard> shown_;
    std::vector<ProviderSubscription> watches_;
};

// "Additional Info": school and club, the ID number, height and weight; no space at all when
// the player has none of them.
class MacOSPlayerInfoSection : public KvWidget {
    Q_OBJECT
public:
    MacOSPlayerInfoSection(PlayerModel player, bool collapsed, QWidget* parent = nullptr);
    static bool hasContent(const PlayerModel& player);
    // Each card or row as "Label: value (subtitle)"; an empty half slot as "".
    QStringList entries() const { return entries_; }
    RecordCollapsibleHeader* header() const { return header_; }
    void setCollapsed(bool collapsed);

signals:
    // The header was clicked.
    void toggleRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RecordCollapsibleHeader* header_ = nullptr;
    QWidget* content_ = nullptr;
    QStringList entries_;
};

// "TEAM MEMBERSHIP": the membership the page was opened through, else the memberships as
// cards (a click opens the team), else a line saying there are none.
class MacOSPlayerTeamSection : public KvWidget {
    Q_OBJECT
public:
    MacOSPlayerTeamSection(PlayerModel player, std::optional<TeamPlayerModel> membership,
                           std::optional<std::vector<PlayerTeamMembershipSummary>> memberships, bool collapsed, QWidget* parent = nullptr);
    // The texts shown, top to bottom.
    QStringList lines() const { return lines_; }
    // The membership cards (in list order).
    QList<QWidget*> cards() const { return cards_; }
    RecordCollapsibleHeader* header() const { return header_; }
    void setCollapsed(bool collapsed);

signals:
    // The header was clicked.
    void toggleRequested();
    // A membership card was clicked.
    void teamOpened(const QString& teamId);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RecordCollapsibleHeader* header_;
    QWidget* content_;
    QStringList lines_;
    QList<QWidget*> cards_;
};

} // namespace kv
