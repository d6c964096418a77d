#pragma once

#include "app/design_system/kv_widget.h"

#include <QStringList>
#include <vector>

namespace kv {

// The grid, glow and pitch markings behind the brand stages.
class KvPitchGrid : public KvWidget {
    Q_OBJECT
public:
    explicit KvPitchGrid(double opacity = 0.4, QWidget* parent = nullptr);
    // The x positions of the vertical grid lines for a box of the given width.
    static std::vector<double> verticalLines(double width);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double opacity_;
};

// Logo and "KOR·VANE" word mark.
class KvBrandLockup : public KvWidget {
    Q_OBJECT
public:
    explicit KvBrandLockup(bool compact = false, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool compact_;
};

struct KvBrandStat {
    QString value;
    QString label;
};

// The brand panel beside the wide sign-in forms.
class KvBrandStageDesktop : public KvWidget {
    Q_OBJECT
public:
    KvBrandStageDesktop(const QStringList& lines, const QString& accentWord, const QString& copy,
                        const std::vector<KvBrandStat>& stats, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The brand band above the narrow sign-in forms.
class KvBrandStageMobile : public KvWidget {
    Q_OBJECT
public:
    KvBrandStageMobile(const QStringList& lines, const QString& accentWord, int height, bool hideHeadline = false,
                       QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The stages with the product's fixed texts.
KvBrandStageDesktop* makeDesktopBrandStage();
KvBrandStageMobile* makeMobileBrandStage();

} // namespace kv
