#pragma once
// The frame of the segment editor's chart: the sidebar (recording summary, segment list, add),
// the toolbar (close, auto-detect, split mode, clear all), the bottom bar (trim, store, split
// actions) and the selected segment's details panel. Each shows what the page gives it and
// reports the coach's choices by signal; only the details panel keeps its own field texts.

#include "app/design_system/kv_button_base.h"
#include "app/design_system/kv_rows_model.h"
#include "app/config/metric_catalog.h"
#include "app/design_system/kv_widget.h"
#include "app/pages/sessions/desktop/components/snipping_editor.h"

#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QHBoxLayout;
class QVBoxLayout;

namespace kv {

class KvBadge;
class KvLabel;
class KvSpinner;

// The editor's buttons: a text with an optional icon, plain, outlined or filled in a colour,
// with a progress indicator in place of its text (or icon) while busy.
class SnipButton : public KvButtonBase {
    Q_OBJECT
public:
    enum class Kind { plain, outlined, filled };
    SnipButton(const QString& label, KvIcon icon, Kind kind, QColor color, QWidget* parent = nullptr);
    // A colour from the theme (followed through theme changes).
    void setRole(std::optional<KvColor> role) { role_ = role; update(); }
    void setColor(const QColor& color) { color_ = color; role_.reset(); update(); }
    void setLabel(const QString& label);
    void setIcon(const KvIcon& icon) { icon_ = icon; updateGeometry(); update(); }
    // While busy: inactive, the indicator in place of the text (or of the icon with keepText).
    void setBusy(bool busy, bool keepText = false);
    // What the button stands on, for a text that reads (the panels' fill by default).
    void setBackdrop(std::function<QColor(const KvTokens&)> backdrop) { backdrop_ = std::move(backdrop); update(); }
    bool isBusy() const { return busy_; }
    QString label() const { return label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QColor tone() const;
    QColor backdrop() const;
    void placeSpinner();
    std::function<QColor(const KvTokens&)> backdrop_;
    QString label_;
    KvIcon icon_;
    Kind kind_;
    QColor color_;
    std::optional<KvColor> role_;
    bool busy_ = false, keepText_ = false;
    KvSpinner* spinner_ = nullptr;
};

// A segment as a sidebar row: its place (the key, and the colour), name, times and mark.
struct SnippingSegmentRow {
    int at = 0;
    QString name, times;
    bool selected = false;
    bool operator==(const SnippingSegmentRow&) const = default;
};

// The list of segments as rows of the sidebar, by their places.
class SnippingSegmentListModel : public KvRowsModel<SnippingSegmentRow> {
    Q_OBJECT
public:
    enum Role { nameRole = Qt::UserRole + 1, timesRole, colorIndexRole, selectedRole };
    explicit SnippingSegmentListModel(QObject* parent = nullptr);
    // Changes only the rows that differ.
    void setSegments(const std::vector<SnippingSegment>& segments, std::optional<int> selected, SharedGpsPoints points);

protected:
    QVariant rowData(const SnippingSegmentRow& r, int column, int role) const override;

private:
    static SnippingSegmentRow rowFor(const SnippingSegment& s, int i, bool selected, const std::vector<GPSDataPoint>& points);
};

// Paints a sidebar row: colour bar, name, times, pencil and delete buttons.
class SnippingSegmentDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    enum class Part { body, rename, remove };
    explicit SnippingSegmentDelegate(QWidget* owner, QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    static QRectF boxOf(const QRect& row);
    static QRectF renameRect(const QRect& row);
    static QRectF removeRect(const QRect& row);
    static Part partAt(const QRect& row, const QPoint& pos);

signals:
    void partClicked(int row, Part part);

private:
    QWidget* owner_;
};

class SnippingSidebar : public KvWidget {
    Q_OBJECT
public:
    explicit SnippingSidebar(QWidget* parent = nullptr);
    // The summary of the recording (once per list).
    void setRecording(SharedGpsPoints points, const SnippingPointStats& stats);
    // The units the distance and the top speed are written in.
    void setUnits(MetricUnits units);
    void setSegments(const std::vector<SnippingSegment>& segments, std::optional<int> selected, int limit);

    QStringList summaryTexts() const;
    QString countText() const;
    QListView* list() const { return list_; }
    SnipButton* addButton() const { return add_; }
    SnippingSegmentListModel* model() const { return model_; }

signals:
    void segmentTapped(int index);
    void deleteRequested(int index);
    void renameRequested(int index);
    void addRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void fillFigures();
    SharedGpsPoints points_;
    double distanceM_ = 0, maxSpeedMs_ = 0;
    MetricUnits units_;
    QList<KvBadge*> chips_;
    KvLabel* count_;
    QListView* list_;
    QWidget* empty_;
    SnippingSegmentListModel* model_;
    SnippingSegmentDelegate* delegate_;
    SnipButton* add_;
};

class SnippingToolbar : public KvWidget {
    Q_OBJECT
public:
    struct Inputs {
        bool canAutoDetect = false;
        bool autoDetecting = false;
        bool isMatch = false;
        bool splitMode = false;
        bool canClearAll = false;
    };
    explicit SnippingToolbar(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    SnipButton* closeButton() const { return close_; }
    SnipButton* autoDetectButton() const { return autoDetect_; }
    SnipButton* splitButton() const { return split_; }
    SnipButton* clearAllButton() const { return clearAll_; }

signals:
    void closeRequested();
    void autoDetectRequested();
    void splitToggled();
    void clearAllRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SnipButton* close_;
    SnipButton* autoDetect_;
    SnipButton* split_;
    SnipButton* clearAll_;
};

class SnippingBottomBar : public KvWidget {
    Q_OBJECT
public:
    struct Inputs {
        int segmentCount = 0;
        bool processing = false;
        bool canCalculateMetrics = false;
        bool applyToAllMode = false;
        bool canSaveFullSession = false;
        bool canStoreForPlayer = false;
        bool canStoreForAll = false;
        bool splitMode = false;
        std::optional<double> splitMarker;
        QString keptHalf = QStringLiteral("left");
        bool canApplySplit = false;
        bool canTrim = false;
        // Why the metric actions are off (points of the chart cache); empty when they are not.
        QString metricsNote;
    };
    explicit SnippingBottomBar(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    // The labels of the buttons shown, left to right ("Cancel" first).
    QStringList shownButtons() const;
    SnipButton* button(const QString& label) const;
    QString noteText() const;

signals:
    void closeRequested();
    void saveFullSessionRequested();
    void storeForPlayerRequested();
    void storeForAllRequested();
    void keptHalfChosen(const QString& half);
    void applySplitRequested();
    void trimRequested();

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    SnipButton* cancel_;
    KvLabel* note_;
    SnipButton* trim_;
    SnipButton* saveFull_;
    SnipButton* forPlayer_;
    SnipButton* forAll_;
    SnipButton* keepLeft_;
    SnipButton* keepRight_;
    QWidget* halfToggle_;
    SnipButton* applySplit_;
};

class SnippingDetailsPanel : public KvWidget {
    Q_OBJECT
public:
    static inline const QString kInvalidText = QStringLiteral("Invalid format (HH:MM:SS)");
    static inline const QString kBeforeEndText = QStringLiteral("Must be before end time");
    static inline const QString kAfterStartText = QStringLiteral("Must be after start time");
    explicit SnippingDetailsPanel(QWidget* parent = nullptr);
    // A new set of inputs: fields whose value differs from the one last shown are refreshed.
    void setSegment(const SnippingSegment& segment, int index, const SnippingPointStats* stats);
    // The units the distance and the speeds are written in.
    void setUnits(MetricUnits units);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* startField() const { return start_; }
    QLineEdit* endField() const { return end_; }
    QString startError() const { return startError_; }
    QString endError() const { return endError_; }
    QString titleText() const;
    // The five figure rows' values: Range, Distance, Avg Speed, Max Speed, Data Points.
    QStringList figureTexts() const;
    QString durationText() const;
    void applyStart();
    void applyEnd();
    void applyName();

signals:
    void closeRequested();
    void rangeChanged(double start, double end);
    void nameChanged(std::optional<QString> title);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void themeChanged() override;

private:
    void showError(bool start, const QString& text);
    void restyle();
    void fillFigures();
    const SnippingPointStats* stats_ = nullptr;
    MetricUnits units_;
    SnippingSegment segment_;
    int index_ = -1;
    std::optional<SnippingSegment> shown_;
    int shownIndex_ = -1;
    KvLabel* title_;
    QLineEdit* name_;
    QLineEdit* start_;
    QLineEdit* end_;
    KvLabel* startErrorLabel_;
    KvLabel* endErrorLabel_;
    QString startError_, endError_;
    KvLabel* duration_;
    QList<KvLabel*> figures_;
    QList<SnipButton*> checks_;
};

} // namespace kv
