#pragma once
// The drills of a training session or the periods of a match on the session details page, each
// a numbered row with its duration and status, under a header that folds the list.

#include "app/design_system/kv_widget.h"
#include "app/models/session_model.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

class KvButtonBase;
class SessionSectionListBox;

class MacOSSessionStructureSection : public KvWidget {
    Q_OBJECT
public:
    // A status as a symbol (a Material glyph) and its colour.
    struct StatusSymbol {
        char32_t icon = 0;
        QColor color;
        bool operator==(const StatusSymbol&) const = default;
    };
    // What one row shows, worked out from a drill or a match period.
    struct Row {
        int position = 0;                     // counted from 1 in the order shown
        QString name;                         // upper case
        std::optional<QString> description;   // a drill's description, on one line
        bool isBreak = false;                 // a period that is a break: "BREAK" and an amber dot
        QColor numberColor;                   // tint of the number square
        std::optional<QString> chip;          // a drill's category in upper case
        QColor chipColor;
        std::optional<QColor> dot;            // a drill's intensity, or amber for a break
        QString duration;                     // "15 MIN"
        StatusSymbol status;
    };

    static constexpr quint32 kAccent = 0xFFFF4A3D;
    static constexpr quint32 kGrey = 0xFF9E9E9E;
    static constexpr quint32 kAmber = 0xFFF59E0B;
    static constexpr quint32 kGreen = 0xFF4CAF50;

    MacOSSessionStructureSection(const SessionModel& session, bool isCollapsed, QWidget* parent = nullptr);

    // "training" exactly; everything else, a missing activity too, is a match.
    static bool isTraining(const SessionModel& session);
    static QColor categoryColor(const std::optional<QString>& category);
    static QColor intensityColor(const QString& level);
    static StatusSymbol drillStatus(const QString& status);
    static StatusSymbol periodStatus(const QString& status);
    // The rows of the list the session shows (drills for training, periods for a match).
    static std::vector<Row> rowsOf(const SessionModel& session);

    // Nothing is shown: the session has neither drills nor match periods.
    bool isEmpty() const { return empty_; }
    QString title() const { return title_; }
    int count() const { return int(rows_.size()); }
    const std::vector<Row>& rows() const { return rows_; }
    bool isCollapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);
    KvButtonBase* header() const { return header_; }
    SessionSectionListBox* list() const { return list_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The header was tapped; the host flips the collapsed flag.
    void collapseToggled();

private:
    bool empty_ = true;
    bool collapsed_ = false;
    QString title_;
    std::vector<Row> rows_;
    KvButtonBase* header_ = nullptr;
    SessionSectionListBox* list_ = nullptr;
};

} // namespace kv
