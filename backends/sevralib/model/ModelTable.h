// The models discovery tells apart: a reply belongs to the first row whose match takes it.
#pragma once

#include "backends/sevralib/model/ModelDescriptor.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace sevra {

// TQ508RW, then TQ61W: the TQ508RW takes a reply whose name holds its model word, the TQ61W,
// last, takes every other one.
const std::vector<const ModelDescriptor*>& modelTable();

// The row that owns the reply; null when no row takes it.
const ModelDescriptor* modelOfReply(const nlohmann::json& reply,
                                    const std::vector<const ModelDescriptor*>& table = modelTable());

} // namespace sevra
