#pragma once
// The value texts and small painted parts the team analytics views share.

#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "platform/base/date_time.h"

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QPainter;

namespace kv {

// "—" when missing; metres with 0 decimals, kilometres with 1, a space and the unit.
QString teamDistanceText(DistanceUnit unit, std::optional<double> metres);
// "—" when missing; the speed in the unit with 1 decimal, a space and the unit.
QString teamSpeedText(SpeedUnit unit, std::optional<double> metresPerSecond);
// The team analytics' load figures are load scores (never the player load): the catalogue's name
// in capitals, "LOAD SCORE", and "AVG LOAD SCORE" for the mean per player and session.
QString teamLoadName();
QString teamAvgLoadName();
// "—" when missing; the load score with the catalogue's rounding and unit: "12.3 AU".
QString teamLoadText(std::optional<double> load);
// "Mar 5".
QString teamDayText(const DateTime& day);

// Rows of an analytics list: one accessible text per row.
class AnalyticsRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AnalyticsRowModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setRows(QStringList texts);
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(texts_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList texts_;
};

// A list of painted rows as tall as its rows (the page around it scrolls); a click or Enter on
// a row reports it.
class AnalyticsRowList : public QListView {
    Q_OBJECT
public:
    using Paint = std::function<void(QPainter&, const QRectF&, const KvTokens&, double textScale, int row, bool hovered, bool focused)>;
    AnalyticsRowList(int rowHeight, Paint paint, std::function<void(int row)> onActivate, QWidget* parent = nullptr);
    AnalyticsRowModel* rows() const { return model_; }
    // Re-fits the height after the rows changed.
    void fit();
    // The box of a row in the viewport.
    QRect rowRect(int row) const { return visualRect(model_->index(row)); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(160, sizeHint().height()); }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    AnalyticsRowModel* model_;
    int rowHeight_;
    std::function<void(int row)> onActivate_;
};

// A framed one-line text (the empty lists' message).
QWidget* analyticsFramedText(const QString& text, QWidget* parent = nullptr);

} // namespace kv
