#pragma once
// The small controls of the account access screens: choice cards and their indicators, the
// reach, level and manage-people choices, a team's row, pills, the error line and the
// screens' filled, outlined and text buttons.

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_tokens.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace kv {

class KvLabel;

enum class IndicatorShape { check, radio };
// "IndicatorShape.check" or "IndicatorShape.radio".
QString toString(IndicatorShape shape);

// The caption above a group of controls ("WHAT THEY CAN ACCESS").
KvLabel* accessCaption(const QString& text, QWidget* parent = nullptr);

// An 18 by 18 check box or radio mark.
class AccessIndicator : public KvWidget {
    Q_OBJECT
public:
    AccessIndicator(bool selected, IndicatorShape shape, QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    IndicatorShape shape() const { return shape_; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    bool selected_;
    IndicatorShape shape_;
};

// A selectable card: an optional indicator, a title (its title()) and a line of explanation. A
// press (click, Space or Enter) emits tapped().
struct AccessChoiceOptions {
    bool selected = false;
    std::optional<IndicatorShape> indicator{};
    bool compact = false;
    bool toggle = false; // a check box rather than one option of a group
};
KvTileButton* accessChoiceCard(const QString& title, const QString& body, AccessChoiceOptions options, QWidget* parent = nullptr);

// "SPECIFIC TEAMS" or "ALL TEAMS".
class ReachChoice : public QWidget {
    Q_OBJECT
public:
    explicit ReachChoice(bool allTeams, bool enabled = true, QWidget* parent = nullptr);
    KvTileButton* specificCard() const { return specific_; }
    KvTileButton* allCard() const { return all_; }

signals:
    void changed(bool allTeams);

private:
    KvTileButton* specific_;
    KvTileButton* all_;
};

// "READ" or "WRITE", side by side.
class LevelChoice : public QWidget {
    Q_OBJECT
public:
    LevelChoice(const QString& level, bool enabled, bool everyTeam, QWidget* parent = nullptr);
    KvTileButton* readCard() const { return read_; }
    KvTileButton* writeCard() const { return write_; }

signals:
    void changed(const QString& level);

private:
    KvTileButton* read_;
    KvTileButton* write_;
};

// "CAN MANAGE PEOPLE": a press calls changed with the flipped value.
KvTileButton* managePeopleChoice(bool value, bool enabled, std::function<void(bool)> changed, QWidget* parent = nullptr);

// A granted team: the scope's id and level.
using GrantedScope = std::pair<QString, QString>;

// One team that can be granted: a check row, and the level cards when granted.
class TeamScopeRow : public KvWidget {
    Q_OBJECT
public:
    TeamScopeRow(const QString& teamName, std::optional<GrantedScope> scope, bool enabled, QWidget* parent = nullptr);
    QString teamName() const { return teamName_; }
    bool isPresent() const { return scope_.has_value(); }
    KvButtonBase* toggleRow() const { return row_; }
    LevelChoice* levelChoice() const { return level_; }

signals:
    void grant();
    void revoke(const QString& scopeId);
    void levelChosen(const QString& scopeId, const QString& level);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString teamName_;
    std::optional<GrantedScope> scope_;
    KvButtonBase* row_;
    LevelChoice* level_ = nullptr;
};

// Replaces `content` (a child shown in `column`) with a new empty widget and gives its column
// (no margins, no spacing).
QVBoxLayout* accessFreshContent(QWidget*& content, QVBoxLayout* column, QWidget* owner);

// A failure line in red, announced to assistive technology.
KvLabel* accessErrorText(const QString& text, QWidget* parent = nullptr);

// A small bordered word in a colour ("PENDING", "OWNER").
class AccessPill : public KvWidget {
    Q_OBJECT
public:
    AccessPill(const QString& text, KvColor color, QWidget* parent = nullptr);
    QString text() const { return text_; }
    KvColor color() const { return color_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString text_;
    KvColor color_;
};
// The role in upper case: accent for "owner", blue for "admin", else inkSubtle.
AccessPill* rolePill(const QString& role, QWidget* parent = nullptr);

// The full-width buttons of the access screens: filled (accent), outlined (a colour's text and
// border) or text only (inkSubtle, size 12), with the label as title and accessible name.
// backdrop: the token the button stands on (its text is made readable on it).
enum class AccessButtonKind { filled, outlined, text };
KvTileButton* accessButton(const QString& label, AccessButtonKind kind, KvColor color = KvColor::accent, KvIcon icon = {},
                           int minHeight = 46, KvColor backdrop = KvColor::surface, QWidget* parent = nullptr);

} // namespace kv
