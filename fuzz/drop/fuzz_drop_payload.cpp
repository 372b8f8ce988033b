// Reads any bytes as a drop on the project canvas and checks what the reader must always do:
// a payload it takes is exactly two whole strings (it writes back to the same bytes), one it
// refuses leaves the pair untouched, and the lenient decoder never fails.
#include "orvikview/project/GuiKey.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    GuiKey::mtypePair pair{QStringLiteral("untouched"), QStringLiteral("untouched")};
    if (GuiKey::readTypePair(bytes, pair))
        check(GuiKey::encodeTypePair(pair) == bytes);
    else
        check(pair.ty1 == QLatin1String("untouched") && pair.ty2 == QLatin1String("untouched"));
    (void)GuiKey::decodeTypePair(bytes);
    return 0;
}
