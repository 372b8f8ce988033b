// What the backend server's core tells its owner, in the order it happens: the server's signals
// and the write path to a link.
#pragma once

#include "common/kyv/aes67_ds.h"
#include "common/kyv/aes67_route_info.h"
#include "common/kyv/dev_headers.h"

#include <cstdint>
#include <string>

class LinkEvents
{
public:
    using LinkId = uint64_t;

    virtual ~LinkEvents() = default;

    // --- the signals of the server (declared in rtSvr.h) ---
    virtual void voltage(const std::string& caddr, bool isin, int chaidx, bool drcFlag, uint8_t voltage) = 0;
    virtual void fileImportSucc(const std::string& caddr) = 0;
    virtual void presetInvokeSucc(const std::string& caddr) = 0;
    virtual void presetInvokeTimeout(const std::string& caddr, int oldpid, int newpid) = 0;
    virtual void presetInvokeErr(const std::string& caddr, int oldpid, int newpid, const std::string& msg) = 0;
    virtual void heartBeatTimeout(const std::string& name, const std::string& caddr) = 0;
    virtual void deviceCheckTypeFailed(const std::string& name) = 0;
    virtual void cfgs(const std::string& ty1, const std::string& ty2) = 0;
    virtual void supportUartKey(const std::string& key) = 0;
    virtual void supportNetKey(const std::string& key) = 0;
    virtual void phyHeader(const kyv::devheader_ptr& header) = 0;
    virtual void virHeader(const kyv::devheader_ptr& header) = 0;
    virtual void aes67Dev(const kyv::aes67ptr& stream) = 0;
    virtual void aes67Route(const kyv::aes67_route_info& info) = 0;

    // --- the write path: the link takes the text whole, or it is closed ---
    virtual bool isOpen(LinkId link) const = 0;
    virtual void write(LinkId link, const std::string& text) = 0;
};
