#pragma once

#include <QString>
#include <QWidget>

namespace kv {

class KvLabel;

// A form label of the template sheets: the text in capitals, then the optional suffix
// ("(OPTIONAL)") smaller and muted after a 6-pixel gap.
class BrutalistSectionLabel : public QWidget {
public:
    explicit BrutalistSectionLabel(const QString& text, const QString& suffix = {}, QWidget* parent = nullptr);
    QString text() const;
    QString suffix() const;

private:
    KvLabel* text_;
    KvLabel* suffix_ = nullptr;
};

} // namespace kv
