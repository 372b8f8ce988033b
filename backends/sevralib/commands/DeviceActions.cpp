// Whole-device commands as pure steps: the stored name of a rename, the virtual unit's header, the
// route request and the check of a parameter file.
#include "backends/sevralib/commands/DeviceActions.h"

#include "backends/sevralib/tq/TqRequests.h"
#include "common/kyv/DeviceKey.h"

#include <cstring>

namespace sevra::actions {

// Cuts at the first NUL, then to kNameBytes bytes; without a NUL, find returns npos and substr
// keeps the whole text.
std::string fieldName(const std::string& requested)
{
    std::string name = requested.substr(0, requested.find('\0'));
    if (name.size() > kNameBytes)
        name.resize(kNameBytes);
    return name;
}

// A name that already contains the word stays as it is, so renaming with a stored name does not
// add the suffix twice.
std::string tq508rwName(const std::string& requested)
{
    std::string name = fieldName(requested);
    if (name.find(kTq508rwWord) != std::string::npos)
        return name;
    // Room is kept for the suffix, so the result never exceeds kNameBytes; a long name loses its
    // end, not the suffix.
    const std::size_t room = kNameBytes - std::strlen(kTq508rwSuffix);
    if (name.size() > room)
        name.resize(room);
    return name + kTq508rwSuffix;
}

kyv::devheader_ptr virtualHeader(const std::string& path, int32_t outputs)
{
    // Lenient on purpose: a fourth part or an empty type or model still makes a unit.
    std::string addr = kyv::DeviceKey::addressOf(path);
    // Only a missing address is refused; callers must expect a null header.
    if (addr.empty())
        return nullptr;
    auto h = kyv::dev_headers::create();
    h->ty1 = kyv::DeviceKey::typeOf(path);
    h->ty2 = kyv::DeviceKey::modelOf(path);
    h->addr = std::move(addr);
    h->name = h->addr;
    h->ic = 1;
    h->oc = outputs;
    h->pid = 1;
    h->stat = 0;
    h->vir = true;
    return h;
}

// The text is set only together with ok; otherwise reason says what is missing.
RouteRequest routeRequest(const kyv::aes67_route_info& route, const std::string& recvPath)
{
    RouteRequest r;
    if (route.r_ch < 0) {
        r.reason = "no receiver channel";
        return r;
    }
    ProcAddr recv;
    recv.devPath = recvPath;
    recv.portIndex = route.r_ch;
    // Clearing needs just the receiver, so it is settled before the stream is checked, and a null
    // stream is fine here.
    if (!route.is_route) {
        r.ok = true;
        r.text = encodeClrRxCh(recv);
        return r;
    }
    if (!route.stream) {
        r.reason = "no stream";
        return r;
    }
    if (route.s_ch < 0) {
        r.reason = "no stream channel";
        return r;
    }
    ProcAddr src;
    src.devPath = route.stream->devaddr;
    src.portIndex = route.s_ch;
    r.ok = true;
    r.text = encodeMcastRx(src, recv, route.stream->toSummary(), true);
    return r;
}

SceneFile checkSceneFile(long long bytesRead, std::size_t recordSize)
{
    SceneFile f;
    f.size = bytesRead;
    // Tested before the cast below: -1 as an unsigned number would be huge and count as a wrong
    // size instead of a failed read.
    if (bytesRead < 0)
        f.check = FileCheck::Unreadable;
    else if (static_cast<unsigned long long>(bytesRead) != recordSize)
        f.check = FileCheck::WrongSize;
    else
        f.check = FileCheck::Ok;
    return f;
}

} // namespace sevra::actions
