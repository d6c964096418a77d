#pragma once

#include <QString>

namespace kv {

// One choice of a brutalist segmented control or chip group: the value it stands for and its label.
struct BrutalistOption {
    QString value;
    QString label;
};

} // namespace kv
