// Fuzz target with one packed record read from the input: through a reference when
// PLANT_MISALIGNED_READ is set (the fault the smoke check must catch), else through PackedField.
#include "backends/sevralib/tq/TqValues.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

#pragma pack(push, 1)
struct Level
{
    uint8_t tag = 0;
    float db = 0.0f; // offset 1: misaligned wherever the record starts on a 4-byte boundary
};
#pragma pack(pop)

volatile float g_sink = 0.0f;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    alignas(4) unsigned char bytes[sizeof(Level)] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    auto* rec = reinterpret_cast<Level*>(bytes);
#ifdef PLANT_MISALIGNED_READ
    const float& db = rec->db;
    g_sink = db;
#else
    g_sink = sevra::packedField(&rec->db).get();
#endif
    return 0;
}
