#pragma once

#include "app/design_system/kv_widget.h"

#include <QCoroTask>
#include <QList>

namespace kv {

class KvButtonBase;

// "/support": how to reach the maker's support, its help material and feedback; opens signed out too.
class ChatSupport : public KvWidget {
    Q_OBJECT
public:
    struct Entry {
        QString section, title, second, third, url;
        char32_t glyph;
    };
    // The cards in order, for the support address and site given.
    static QList<Entry> entries(const QString& supportEmail, const QString& site);

    explicit ChatSupport(QWidget* parent = nullptr);
    QList<KvButtonBase*> cards() const { return cards_; }
    QString footer() const { return footer_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<void> launchUrl(QString url);
    QList<KvButtonBase*> cards_;
    QString footer_;
};

} // namespace kv
