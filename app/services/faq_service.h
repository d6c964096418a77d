#pragma once

#include "app/models/faq_model.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <vector>

namespace kv {

// The entries of the help pages.
class FaqService {
public:
    explicit FaqService(ClientSource client) : client_(std::move(client)) {}
    QCoro::Task<std::vector<FaqModel>> getFaq();

private:
    ClientSource client_;
};

} // namespace kv
