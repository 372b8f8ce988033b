// Reads any bytes as the settings file and checks what the store must always do: every getter
// answers, no value keeps a CR at its end, and what save() would write reads back the same.
#include "common/AppConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Paths that never exist: the store starts from its defaults and reads no file.
constexpr const char* kNoFile = "/nonexistent/velmora-fuzz/cfg_orvik.ini";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    AppConfig cfg(kNoFile, "");
    cfg.readText(std::string_view(reinterpret_cast<const char*>(data), size));

    for (const auto& [key, value] : cfg.values()) {
        check(value.find('\n') == std::string::npos);
        check(value.empty() || value.back() != '\r');
        check(key.empty() || key.front() == '[');
        (void)cfg.intValue(key);
    }
    for (int number = -1; number <= 14; ++number)
        check(cfg.text(number).data() != nullptr);
    (void)cfg.lang();
    (void)cfg.fontPt();
    (void)cfg.detachExe();
    (void)cfg.aes67Enable();

    AppConfig again(kNoFile, "");
    again.readText(cfg.formatText());
    check(again.values() == cfg.values());
    return 0;
}
