// The models discovery tells apart: a reply belongs to the first row whose match takes it.
#include "backends/sevralib/model/ModelTable.h"

#include "backends/sevralib/model/Tq508rwDescriptor.h"
#include "backends/sevralib/model/Tq61wDescriptor.h"

#include <nlohmann/json.hpp>

namespace sevra {

const std::vector<const ModelDescriptor*>& modelTable()
{
    static const std::vector<const ModelDescriptor*> g_table{&tq508rw::kDescriptor, &tq61w::kDescriptor};
    return g_table;
}

const ModelDescriptor* modelOfReply(const nlohmann::json& reply, const std::vector<const ModelDescriptor*>& table)
{
    for (const ModelDescriptor* model : table)
        if (model && model->takesReply && model->takesReply(reply))
            return model;
    return nullptr;
}

} // namespace sevra
