#pragma once
// Small pieces shared by the import sheet, its cards and the format guide.

#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_tokens.h"

#include <QPointer>
#include <QString>
#include <utility>
#include <vector>
#include <optional>

class QBoxLayout;

namespace kv {

class KvLabel;

// A box tinted with a tone (fill at the given opacity), optionally bordered in the line colour
// or in the tone, optionally with a 3 px bar of the tone on its left edge.
class ImportTintBox : public KvWidget {
    Q_OBJECT
public:
    struct Look {
        std::optional<KvColor> tone{};
        double fillOpacity = 0.08;
        enum class Border { none, line, tone } border = Border::none;
        bool leftBar = false;
        double radius = 8;
    };
    explicit ImportTintBox(Look look, QWidget* parent = nullptr);
    Look look() const { return look_; }
    // The tone the box's fill blends into its surface, for readable text on it.
    QColor fillColor() const;
    // Keeps the label in the tone, darkened or lightened just enough to read on this fill.
    void keepReadable(KvLabel* label, KvColor tone);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void showEvent(QShowEvent*) override;
    void themeChanged() override;

private:
    void applyReadable();
    Look look_;
    std::vector<std::pair<QPointer<KvLabel>, KvColor>> readable_;
};

// A text of the sheet: wrapping unless one line is asked for (then cut with an ellipsis).
KvLabel* importText(const QString& text, double size, int weight, KvColor color, QWidget* parent = nullptr, bool oneLine = false);
// A caption: 9 px bold letter-spaced capitals in the subtle ink.
KvLabel* importCaption(const QString& text, QWidget* parent = nullptr);
// A bullet: a small square in the colour and the text; with a reason, the reason under it, indented.
QWidget* importBullet(const QString& text, KvColor square, const std::optional<QString>& reason = std::nullopt, QWidget* parent = nullptr);

} // namespace kv
