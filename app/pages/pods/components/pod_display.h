#pragma once
// What the pod screens share: their routes (with the other paths), the named status colours, the
// battery glyph and the confirmation and message dialogs.

#include "app/config/route_paths.h"
#include "app/models/pod_model.h"
#include "app/theme/kv/kv_tokens.h"

#include <QCoroTask>
#include <QColor>
#include <QString>
#include <optional>
#include <vector>

class QPainter;
class QRectF;
class QWidget;

namespace kv {

// The pod screens' status colours.
namespace podColors {
inline const QColor green{0xFF4CAF50u};
inline const QColor orange{0xFFFF9800u};
inline const QColor red{0xFFF44336u};
inline const QColor grey{0xFF9E9E9Eu};
inline const QColor blue{0xFF2196F3u};
QColor of(PodStatusColor c);
// Green at 70 and above, orange at 30 and above, red below, grey without a value.
QColor battery(std::optional<int64_t> percentage);
} // namespace podColors

// The theme roles that texts in those colours use, so that they read in both themes.
namespace podRoles {
KvColor of(PodStatusColor c);
KvColor battery(std::optional<int64_t> percentage);
} // namespace podRoles

// A battery outline filled to `level` (0 to 1); a level of 0 draws an exclamation mark inside.
void paintPodBattery(QPainter& p, const QRectF& r, double level, const QColor& color);

// A question with "Cancel" first and the destructive `action` second; true only for the action.
QCoro::Task<bool> confirmPodAction(QWidget* context, QString title, QString message, QString action);
// The unlink question about a pod shown as `name`: an unlinked pod stays, with its recordings,
// under "Inactive" until it is paired again.
QString podUnlinkQuestion(const QString& name);
// A message with one "OK".
QCoro::Task<void> showPodMessage(QWidget* context, QString title, QString message);

// The search, status filter and sort a pod list page shows its pods with.
class PodListQuery {
public:
    QString statusFilter() const { return filter_; }
    QString sortKey() const { return sortKey_; }

protected:
    QString search_;
    QString filter_ = QStringLiteral("all");
    QString sortKey_ = QStringLiteral("name");
    bool ascending_ = true;
};

// For a list model whose rows stay: moves each of pods (as many as rows) that differs from its row
// into it, calling changed(row) after each.
template <class Changed>
void takeChangedPods(std::vector<PodModel>& rows, std::vector<PodModel>& pods, Changed changed) {
    for (size_t i = 0; i < pods.size(); ++i) {
        if (pods[i] == rows[i]) continue;
        rows[i] = std::move(pods[i]);
        changed(int(i));
    }
}

} // namespace kv

#include "app/components/kv_icon_view.h"
#include "app/design_system/kv_widget.h"
#include "app/design_system/kv_icon.h"

class QVBoxLayout;

namespace kv {

// Icons of the pod screens that the shared icon set lacks.
namespace podIcons {
inline KvIcon bluetooth() { return KvIcon::material(0xe1a7); }
inline KvIcon bluetoothConnected() { return KvIcon::material(0xe1a8); }
inline KvIcon bluetoothDisabled() { return KvIcon::material(0xe1a9); }
inline KvIcon bluetoothSearching() { return KvIcon::material(0xe1aa); }
inline KvIcon signal() { return KvIcon::material(0xe1c8); }
inline KvIcon sensors() { return KvIcon::material(0xe8bf); }
inline KvIcon settings() { return KvIcon::material(0xe8b8); }
inline KvIcon wifiOff() { return KvIcon::material(0xe648); }
inline KvIcon fingerprint() { return KvIcon::material(0xe90d); }
inline KvIcon save() { return KvIcon::material(0xe161); }
inline KvIcon battery() { return KvIcon::material(0xe1a4); }
} // namespace podIcons

// A rounded box tinted with a tone: fill and border at the given opacities.
class PodTintBox : public KvWidget {
public:
    PodTintBox(KvColor tone, double fillAlpha, double borderAlpha, double radius = 8, QWidget* parent = nullptr);
    void setTone(KvColor tone);
    KvColor tone() const { return tone_; }
    // The opaque colour of the fill over the surface (what text on it is read against).
    QColor fillOver(const QColor& below) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvColor tone_;
    double fillAlpha_, borderAlpha_, radius_;
};

// The column of a pod sheet: its margins and spacing, and the drag handle on top unless the window
// (of parent, else of the sheet) is a tablet's.
QVBoxLayout* podSheetColumn(QWidget* sheet, QWidget* parent);

// An icon drawn in a colour role at a size that, unlike a plain KvIconView, takes the mouse
// events over it.
class PodIconView : public KvIconView {
public:
    PodIconView(KvIcon icon, double size, KvColor color, QWidget* parent = nullptr);
    void setIcon(KvIcon icon, KvColor color);
};

} // namespace kv
