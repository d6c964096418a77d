#pragma once
// The navigator the tests hand the pages: it records every call and navigates nowhere.

#include "app/design_system/kv_navigator.h"

#include <QString>
#include <QStringList>
#include <any>
#include <utility>
#include <vector>

namespace kv::test {

class RecordingNavigator : public KvNavigator {
public:
    struct Push {
        QString location;
        std::any extra;
        // The extra as a T; a default T when it is none or of another type.
        template <typename T>
        T as() const {
            const T* value = std::any_cast<T>(&extra);
            return value ? *value : T{};
        }
    };

    // poppable: what canPop answers.
    explicit RecordingNavigator(bool poppable = false) : poppable(poppable) {}

    void go(const QString& location) override {
        went << location;
        trail << QStringLiteral("go ") + location;
    }
    void push(const QString& location) override {
        pushed << location;
        pushes.push_back({location, {}});
        trail << QStringLiteral("push ") + location;
    }
    void pushWith(const QString& location, std::any extra) override {
        extras.push_back({location, extra});
        pushes.push_back({location, std::move(extra)});
        trail << QStringLiteral("push ") + location;
    }
    bool canPop() const override { return poppable; }
    void pop() override {
        ++pops;
        trail << QStringLiteral("pop");
    }
    void back() override {
        ++backs;
        trail << QStringLiteral("back");
    }
    void backOr(const QString& fallback) override {
        ++backs;
        fallbacks << fallback;
        trail << QStringLiteral("back");
    }
    void replace(const QString& location) override {
        replaced << location;
        trail << QStringLiteral("replace ") + location;
    }

    QStringList went, replaced;
    QStringList pushed;         // the pushes without an extra
    std::vector<Push> extras;   // the pushes with an extra
    std::vector<Push> pushes;   // every push in order, the extra empty for a plain one
    // Where each backOr would have gone with nothing to pop.
    QStringList fallbacks;
    // Every call in order: "go /x", "push /x", "pop", "back", "replace /x".
    QStringList trail;
    int pops = 0, backs = 0;
    bool poppable = false;
};

} // namespace kv::test
