// Fuzz target: unit replies written into both scene records, the discovery check, and parameter
// files read back into scenes and converted for the link, on any bytes.
#include "backends/sevralib/exchange/WhoIsCheck.h"
#include "backends/sevralib/scene/RecordConverters.h"
#include "backends/sevralib/scene/SceneBytes.h"
#include "backends/sevralib/scene/Tq508SceneSetters.h"
#include "backends/sevralib/scene/Tq61wSceneSetters.h"
#include "backends/sevralib/tq/TqProtocol.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace sevra;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// A writer either applied, ignored or failed with a reason; never two at once.
void checkApply(const ApplyResult& r)
{
    check(!(r.applied && !r.error.empty()));
}

void checkWhoIs(int code, bool hasHead, const std::string& text)
{
    check(code == 0 || (code >= 2 && code <= 6));
    check(!text.empty());
    check((code == 0 || code == 5) == hasHead);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Every reply object in the bytes, through every writer of both models.
    std::string rest = bytes;
    tq508rw::TQ508SceneInfo s508;
    tq61w::TQ61WSceneInfo s61;
    for (int n = 0; n < 64; ++n) {
        nlohmann::json reply;
        if (takeDeviceReply(rest, reply).code <= 0 || !reply.is_object())
            break;
        for (const auto& [ops, setter] : tq508rw::sceneSetters())
            checkApply(setter(reply, s508));
        for (const auto& [ops, setter] : tq61w::sceneSetters())
            checkApply(setter(reply, s61));
    }
    check(sceneToBytes(s508).size() == 217 && sceneToBytes(s61).size() == 2709);

    const LocalCard card{"192.168.1.20", 0xFFFFFF00u};
    const auto a = tq508rw::checkWhoIsReply(card, bytes, "192.168.1.5");
    checkWhoIs(a.code, a.head != nullptr, a.text);
    const auto b = tq61w::checkWhoIsReply(card, bytes);
    checkWhoIs(b.code, b.head != nullptr, b.text);

    // The bytes as a parameter file: only an exact size is a scene, and any scene converts safely.
    if (auto scene = sceneFromBytes<tq61w::TQ61WSceneInfo>(bytes)) {
        check(toLinkFir(scene->fir).coefs.size() <= FirBlock::kMaxCoeffs);
        for (const auto& band : scene->inPeq)
            (void)unpackPeqBand(band);
        (void)toLinkFilter(scene->inFilter, true);
    }
    if (size >= sizeof(FirBlock)) {
        FirBlock fir;
        std::memcpy(&fir, data, sizeof fir);
        check(toLinkFir(fir).coefs.size() <= FirBlock::kMaxCoeffs);
    }
    return 0;
}
