#pragma once

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/models/faq_model.h"
#include "platform/state/provider.h"

#include <QList>
#include <vector>

class QTreeView;

namespace kv {

class KvButtonBase;
class KvSearchInput;
class EmptyState;

// The questions as parents (by id), their answers as children (one "No answer available" child
// for a question without answers). New questions change only the questions that differ.
class FaqListModel : public KvRowsModelBase {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, IconRole };
    enum Kind { question, answer, noAnswer };
    explicit FaqListModel(QObject* parent = nullptr);
    void setRows(std::vector<FaqModel> rows);
    const std::vector<FaqModel>& rows() const { return rows_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    int storedCount() const override { return int(rows_.size()); }

private:
    // The question whose answers carry this id, or -1.
    int questionOf(quintptr id) const;
    // Question i takes f: its answers come, go and change.
    void changeQuestion(int i, const FaqModel& f);

    std::vector<FaqModel> rows_;
    std::vector<quintptr> ids_; // per question, the id its answers' indexes carry
    quintptr nextId_ = 1;
};

// "/profile/faq": the help centre: search, category chips, the questions and the way to support.
class FaqPage : public KvWidget {
    Q_OBJECT
public:
    explicit FaqPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~FaqPage() override;

    KvSearchInput* search() const { return search_; }
    QList<KvButtonBase*> chips() const { return chips_; }
    QTreeView* list() const { return tree_; }
    FaqListModel* model() const { return model_; }
    // The notice shown (its title), or empty while the questions are listed.
    QString noticeTitle() const;
    KvButtonBase* contactButton() const { return contact_; }
    QString category() const { return category_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void fitList();
    void showNotice(char32_t glyph, const QString& title, const QString& text);

    ProviderContainer& container_;
    QString category_ = QStringLiteral("All");
    QString searchText_;
    KvSearchInput* search_;
    QList<KvButtonBase*> chips_;
    QWidget* loading_;
    EmptyState* notice_ = nullptr;
    QWidget* noticeHolder_;
    QTreeView* tree_;
    FaqListModel* model_;
    QWidget* supportCard_;
    KvButtonBase* contact_;
    ProviderSubscription faqWatch_;
};

} // namespace kv
