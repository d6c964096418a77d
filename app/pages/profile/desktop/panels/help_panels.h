#pragma once

#include "app/components/kv_panel.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>

namespace kv {

class KvBadge;
class KvLabel;
class KvTwoColumn;
class KvTileButton;

// The version and the build number of a version text "1.2.3+45" ("+" and build optional).
struct PackageInfo {
    QString version, buildNumber;
    static PackageInfo parse(const QString& text);
};

// The profile's "about" panel: logo, version, the web site and legal links, credits.
class AboutPanel : public KvPanel {
    Q_OBJECT
public:
    explicit AboutPanel(QWidget* parent = nullptr);
    // "VERSION —" while the version is empty.
    static QString badgeText(const PackageInfo& info);
    QString shownBadge() const;
    QList<KvTileButton*> links() const { return links_; }
    QString credits() const;
    // Stores the package information and redraws (the platform's answer).
    void setPackageInfo(const PackageInfo& info);

private:
    KvBadge* badge_;
    KvLabel* credits_;
    QList<KvTileButton*> links_;
};

// The profile's "support" panel: contact and resources; links open outside, FAQ inside.
class SupportPanel : public KvPanel {
    Q_OBJECT
public:
    explicit SupportPanel(QWidget* parent = nullptr);
    QList<KvTileButton*> rows() const { return rows_; }
    KvTwoColumn* columns() const { return columns_; }

private:
    QList<KvTileButton*> rows_;
    KvTwoColumn* columns_;
};

// The profile's "metrics" panel: the visible metrics and the team profile editor's place.
class MetricsPanel : public KvPanel {
    Q_OBJECT
public:
    explicit MetricsPanel(ProviderContainer& container, QWidget* parent = nullptr);
};

// Opens the address with the platform's default handler; a platform failure is only logged.
QCoro::Task<void> openPanelLink(const QWidget* context, QString url);

} // namespace kv
