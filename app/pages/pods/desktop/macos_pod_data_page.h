#pragma once
// A pod's recordings: the searchable, sortable list, the preview of the recording picked and its
// details with "Open Session"; and the plain list of the same recordings.

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_look.h"
#include "app/models/display_units.h"
#include "app/models/pod_model.h"
#include "app/pages/pods/components/pod_display.h"
#include "app/pages/pods/desktop/pod_plain_page.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <optional>
#include <vector>

class QListView;
class QStackedWidget;

namespace kv {

class KvLabel;
class KvSearchInput;
class PodMenuButton;

namespace podData {
// "1m 1s", "60m 0s"; "—" when absent.
QString durationText(const std::optional<Duration>& duration);
// The distance in the unit (2 decimals in kilometres, none in metres); "—" when absent.
QString distanceText(DistanceUnit unit, const std::optional<double>& metres);
// Those whose session or player name contains the search (any case), sorted by "name",
// "distance" (none as 0) or "date" (the start); descending unless ascending.
std::vector<PodRecording> visible(const std::vector<PodRecording>& recordings, const QString& search, const QString& sortKey,
                                  bool ascending);
// The picked recording, else the first of the list; none for an empty list.
std::optional<PodRecording> selected(const std::vector<PodRecording>& recordings, const std::optional<QString>& pickedId);
// The columns a window width shows in a look.
bool showsList(const KvLook& look, int windowWidth);
bool showsDetails(const KvLook& look, int windowWidth);
} // namespace podData

class PodRecordingsModel : public KvRowsModel<PodRecording> {
    Q_OBJECT
public:
    explicit PodRecordingsModel(QObject* parent = nullptr);
    // Recordings come, go and move by id; another selection or unit repaints every row.
    void setRecordings(std::vector<PodRecording> recordings, std::optional<QString> selectedId, DistanceUnit unit);
    const std::vector<PodRecording>& recordings() const { return rows(); }
    const std::optional<QString>& selectedId() const { return selected_; }
    DistanceUnit unit() const { return unit_; }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::optional<QString> selected_;
    DistanceUnit unit_ = DistanceUnit::meters;
};

class MacOSPodDataPage : public KvWidget {
    Q_OBJECT
public:
    enum class Content { loadingPods, podsError, loadingRecordings, recordingsError, recordings };

    MacOSPodDataPage(ProviderContainer& container, QString id, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSPodDataPage() override;

    QString podId() const { return podId_; }
    Content content() const { return content_; }
    QString titleText() const;
    QString errorText() const;
    const std::vector<PodRecording>& visibleRecordings() const { return visible_; }
    std::optional<PodRecording> selectedRecording() const { return selected_; }
    QString countText() const;
    QString searchText() const { return search_; }
    QString sortKey() const { return sortKey_; }
    bool ascending() const { return ascending_; }
    bool showsListPanel() const;
    bool showsDetailsPanel() const;
    // The preview's stat card value ("Duration", "Distance", "Player") and the details rows.
    QString statValue(const QString& label) const;
    QString detailValue(const QString& label) const;
    QString previewTitle() const;

    void setSearchText(const QString& text);
    void setSort(const QString& key, bool ascending);
    void pick(const QString& recordingId);
    void retry();
    void openSession();

    KvSearchInput* searchInput() const { return search_input_; }
    PodMenuButton* sortButton() const { return sortButton_; }
    QListView* list() const { return list_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void layoutColumns();
    void fillPreview();
    void fillDetails();

    ProviderContainer& container_;
    QString podId_;
    KvNavigator& navigation_;
    std::optional<QString> picked_;
    QString search_;
    QString sortKey_ = QStringLiteral("date");
    bool ascending_ = false;
    std::vector<PodRecording> loaded_, visible_;
    std::optional<PodRecording> selected_;
    DistanceUnit unit_ = DistanceUnit::meters;
    Content content_ = Content::loadingPods;

    KvLabel* title_;
    QStackedWidget* stack_;
    QWidget* loading_;
    QWidget* error_;
    KvLabel* errorMessage_;
    QWidget* columns_;
    QWidget* listPanel_;
    QWidget* previewHost_;
    QWidget* detailsPanel_;
    QWidget* detailsHost_;
    KvSearchInput* search_input_;
    KvLabel* count_;
    PodMenuButton* sortButton_;
    QStackedWidget* listStack_;
    QListView* list_;
    PodRecordingsModel* model_;
    QWidget* emptyList_;
    QWidget* preview_ = nullptr;
    QWidget* details_ = nullptr;
    ProviderSubscription podsWatch_, recordingsWatch_, unitWatch_;
};

// The plain list of a pod's recordings, in the loaded order; it shows the empty state's title and
// message, or each card's title and subtitle.
class PodDataPage : public PodPlainPage {
    Q_OBJECT
public:
    PodDataPage(ProviderContainer& container, std::optional<QString> id, KvNavigator& navigation, QWidget* parent = nullptr);
    ~PodDataPage() override;
    void retry();
    void openRecording(int row);

private:
    void rebuild();
    std::vector<PodRecording> recordings_;
    ProviderSubscription watch_, unitWatch_;
};

// "d MMM yyyy, HH:mm · player · 12 min · 4.21 km", the known parts only.
QString podRecordingSubtitle(const PodRecording& recording, DistanceUnit unit);

} // namespace kv
