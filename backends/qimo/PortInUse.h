// Marks a port in use for as long as a device task works on it.
#pragma once

#include "backends/qimo/PortContext.h"

#include <utility>

namespace qimo {

// Marks a port in use for the life of the guard.
class PortInUse
{
public:
    explicit PortInUse(PortPtr ctx) : m_ctx(std::move(ctx))
    {
        if (m_ctx)
            m_ctx->inUse().store(1);
    }
    ~PortInUse()
    {
        if (m_ctx)
            m_ctx->inUse().store(0);
    }
    PortInUse(const PortInUse&) = delete;
    PortInUse& operator=(const PortInUse&) = delete;

private:
    PortPtr m_ctx;
};

} // namespace qimo
