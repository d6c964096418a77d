#pragma once

#include <QScrollArea>

namespace kv {

struct KvTokens;

// The style sheet of the thin scroll bars: token-coloured handles, no arrows, a clear groove.
QString thinScrollBarStyle(const KvTokens& t);

// A frameless, transparent scroll area with thin token-coloured scroll bars whose size hints
// follow its content (so a dialog or sheet is as tall as its content until space runs out).
class KvScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit KvScrollArea(QWidget* content = nullptr, Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void restyle();
    Qt::Orientation orientation_;
};

} // namespace kv
