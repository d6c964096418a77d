#pragma once

#include "app/components/kv_panel.h"

#include <QList>
#include <vector>

namespace kv {

class KvButton;
class KvSearchInput;
class KvLabel;

struct GlossaryEntry {
    QString name, description, category;
};

// The profile's "glossary" panel: twelve main metrics with a definition each, searchable; a
// card opens on a click to show its definition. FULL GLOSSARY opens the glossary page.
class GlossaryPanel : public KvPanel {
    Q_OBJECT
public:
    explicit GlossaryPanel(QWidget* parent = nullptr);
    static const std::vector<GlossaryEntry>& entries();
    // The entries whose name, definition or category holds the query (any case, not trimmed).
    static std::vector<GlossaryEntry> filter(const QString& query);

    KvSearchInput* search() const { return search_; }
    KvButton* fullGlossaryButton() const { return fullGlossary_; }
    // The names of the cards shown, in order.
    QStringList shownNames() const;
    // The no-match box's text; empty while cards are shown.
    QString emptyText() const;
    QList<QWidget*> cards() const { return cards_; }

private:
    void rebuild();
    QString query_;
    KvSearchInput* search_;
    KvButton* fullGlossary_;
    QWidget* list_;
    KvLabel* empty_;
    QList<QWidget*> cards_;
};

} // namespace kv
