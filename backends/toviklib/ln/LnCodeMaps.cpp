// The filter type codes between the GUI and the LN devices.
#include "backends/toviklib/ln/LnCodeMaps.h"

#include <map>
#include <mutex>
#include <utility>

namespace tovik::ln {

namespace {

// Translates filter type codes in both directions through four maps that live as long as the
// process. Each translator calls initCodeMaps first, so the first call fills the maps. After that
// they are only read, which needs no lock.
struct CodeMaps {
    std::map<int, uint8_t> peqToDevice, peqToGui, hlpfToDevice, hlpfToGui;
};

CodeMaps& codeMaps()
{
    static CodeMaps g_maps;
    return g_maps;
}

std::once_flag g_mapsOnce;

uint8_t lookup(const std::map<int, uint8_t>& m, int code)
{
    const auto it = m.find(code);
    // An unknown code becomes 0, which is also a valid code, so the caller cannot tell the two
    // apart.
    return it == m.end() ? 0 : it->second;
}

} // namespace

void initCodeMaps()
{
    std::call_once(g_mapsOnce, [] {
        CodeMaps& m = codeMaps();
        for (int i = 0; i <= 5; ++i) {
            m.peqToDevice[i] = static_cast<uint8_t>(i);
            m.peqToGui[i] = static_cast<uint8_t>(i);
        }
        // GUI code first, device code second. The GUI side skips 1 and 9, so those reach the
        // device as 0; GUI 10 becomes 8, and 8 comes back as 10.
        const std::pair<int, int> hlpf[] = {{0, 0},   {2, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},   {7, 6},
                                            {8, 7},   {10, 8},  {11, 9},  {12, 10}, {13, 11}, {14, 12}, {15, 13},
                                            {16, 14}, {17, 15}, {18, 16}, {19, 17}, {20, 18}};
        for (const auto& [gui, device] : hlpf) {
            m.hlpfToDevice[gui] = static_cast<uint8_t>(device);
            m.hlpfToGui[device] = static_cast<uint8_t>(gui);
        }
    });
}

uint8_t peqToDevice(int gui)
{
    initCodeMaps();
    return lookup(codeMaps().peqToDevice, gui);
}

uint8_t peqToGui(int device)
{
    initCodeMaps();
    return lookup(codeMaps().peqToGui, device);
}

uint8_t hlpfToDevice(int gui)
{
    initCodeMaps();
    return lookup(codeMaps().hlpfToDevice, gui);
}

uint8_t hlpfToGui(int device)
{
    initCodeMaps();
    return lookup(codeMaps().hlpfToGui, device);
}

} // namespace tovik::ln
