#pragma once

#include "app/models/faq_model.h"

#include <QCoroTask>
#include <vector>

namespace kv {

// The entries of the help pages.
class FaqService {
public:
    QCoro::Task<std::vector<FaqModel>> getFaq();
};

} // namespace kv
