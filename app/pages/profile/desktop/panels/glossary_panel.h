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
// card opens on a click to show its definition. A subset of the metrics glossary, and it says so;
// FULL GLOSSARY opens the glossary page.
class GlossaryPanel : public KvPanel {
    Q_OBJECT
public:
    explicit GlossaryPanel(QWidget* parent = nullptr);
    static const std::vector<GlossaryEntry>& entries();
    // "12 of 53 metrics: …": the share of the full glossary the panel shows.
    static QString subtitle();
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
