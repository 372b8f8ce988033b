// Meta-type declarations of the values that the local-link signals carry (one place for all).
#pragma once

#include "common/kyv/aes67_ds.h"
#include "common/kyv/aes67_route_info.h"
#include "common/kyv/dev_headers.h"

#include <QMetaType>

#include <string>
#include <vector>

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(kyv::devheader_ptr)
Q_DECLARE_METATYPE(kyv::aes67ptr)
Q_DECLARE_METATYPE(kyv::aes67_route_info)

// Registers them under the names the signals use; safe to call more than once.
void registerLinkMetaTypes();
