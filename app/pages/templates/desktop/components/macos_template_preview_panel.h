#pragma once
// The right-hand panel of the template library: the selected template in full (activity,
// badges, name, description, details, drills) and its actions. Drawn from its inputs alone.

#include "app/design_system/kv_widget.h"
#include "app/models/session_template_model.h"

#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace kv {

class KvTileButton;

// "Training" when the activity, lower-cased, is "training"; "Match" for every other value.
QString templateActivityLabel(const QString& activity);
QColor templateActivityColor(const QString& activity);
// The activity chip (the cards' one carries an icon before the text); its size for the text.
QSizeF templateActivityChipSize(double textScale, const QString& activity, bool withIcon);
void paintTemplateActivityChip(QPainter& p, const KvTokens& tokens, double textScale, QPointF topLeft, const QString& activity, bool withIcon,
                               const QColor& under);
// The first character in capitals, the rest unchanged.
QString templateCapitalized(const QString& text);

class MacOSTemplatePreviewPanel : public KvWidget {
    Q_OBJECT
public:
    // A system template has no "Edit" and no delete button.
    MacOSTemplatePreviewPanel(const SessionTemplateModel& sessionTemplate, QWidget* parent = nullptr);

    const SessionTemplateModel& sessionTemplate() const { return template_; }
    // The details rows as label and value, in order.
    const std::vector<std::pair<QString, QString>>& detailRows() const { return details_; }
    // The badges of the header, in order ("System", "Public").
    QStringList badges() const;
    // "1. Warm-up 10m" per drill, or "No drills defined".
    QStringList drillTexts() const { return drills_; }
    KvTileButton* useButton() const { return use_; }
    KvTileButton* editButton() const { return edit_; }
    KvTileButton* duplicateButton() const { return duplicate_; }
    KvTileButton* deleteButton() const { return delete_; }

signals:
    void useTapped();
    void editTapped();
    void duplicateTapped();
    void deleteTapped();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SessionTemplateModel template_;
    std::vector<std::pair<QString, QString>> details_;
    QStringList drills_;
    KvTileButton* use_;
    KvTileButton* edit_ = nullptr;
    KvTileButton* duplicate_;
    KvTileButton* delete_ = nullptr;
};

} // namespace kv
