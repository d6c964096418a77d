#include "app/pages/players/record/player_performance_stand_ins.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

QString standInNumber(double v, int decimals) { return toStringAsFixed(v, decimals); }

} // namespace

StandInFiguresCard::StandInFiguresCard(const QString& title, QWidget* parent) : KvWidget(parent), title_(title) {
    setObjectName(QStringLiteral("standIn_") + title);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(18, 14, 18, 16);
    v->setSpacing(10);
    auto* t = new KvLabel(title.toUpper(), KvTheme::monoStyle({.fontSize = 11, .fontWeight = 800, .letterSpacing = 1.3}), KvColor::ink, this);
    t->setReadableOn(KvColor::surface);
    v->addWidget(t);
    rows_ = new QWidget(this);
    new QGridLayout(rows_);
    rows_->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(rows_);
}

void StandInFiguresCard::setRows(const std::vector<std::pair<QString, QString>>& rows) {
    shown_ = rows;
    auto* grid = static_cast<QGridLayout*>(rows_->layout());
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int r = 0;
    for (const auto& [label, value] : rows) {
        auto* l = new KvLabel(label, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, rows_);
        l->setReadableOn(KvColor::surface);
        auto* v = new KvLabel(value, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::ink, rows_);
        v->setReadableOn(KvColor::surface);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, r, 0);
        grid->addWidget(v, r, 1);
        ++r;
    }
}

QStringList StandInFiguresCard::rowTexts() const {
    QStringList out;
    for (const auto& [label, value] : shown_) out << label + QStringLiteral(": ") + value;
    return out;
}

void StandInFiguresCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.line);
}

PlayerLoadOverview::PlayerLoadOverview(QString, const QString& playerName, const PlayerPerformance& performance, QWidget* parent)
    : StandInFiguresCard(QStringLiteral("Load · ") + playerName, parent) {
    setRows({{QStringLiteral("ACWR"), standInNumber(performance.acwr, 2)},
             {QStringLiteral("Acute load"), standInNumber(performance.acuteLoad, 0)},
             {QStringLiteral("Chronic load"), standInNumber(performance.chronicLoad, 0)}});
}

} // namespace kv
