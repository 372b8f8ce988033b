// One row of the family table: everything the GUI does differently for one device family, so
// that the window, the search, the help menu and the project page never name a family.
#pragma once

#include "orvikview/app/kit/BilingualText.h"
#include "orvikview/app/shell/FamilyRule.h"

#include <QString>

#include <cstdint>
#include <string>

class MainWnd;
class QWidget;
struct DevicePageContext;
namespace kyv {
struct dev_headers;
}

struct DeviceFamily {
    // --- identity ---
    std::string name;     // the family in logs and tests
    std::string typeWord; // the first word of its device keys, as its backend announces it
    // Loudspeaker units: canvas icons that move and bind to line-array units, receivers of the
    // route table, identification LEDs the Device menu switches off.
    bool speaker = false;

    // --- how it claims a text: one rule per purpose, for the rules differ between purposes ---
    FamilyRule page;   // device key -> the page that opens, shows and reloads it; the copy timing
    FamilyRule meter;  // device key -> the page its meter values go to
    FamilyRule search; // search key -> the family searched for
    FamilyRule help;   // help entry -> the family whose document it opens
    FamilyRule light;  // device key -> pressing its canvas icon toggles the identification LED

    // --- its page in the window ---
    int slot = 0;                                   // MainWnd::PageSlot of the page
    QWidget* (*pageOf)(const MainWnd&) = nullptr;   // the page in the stack
    const std::string& (*shownKey)(const MainWnd&) = nullptr; // the device the page was built for
    // Its page builder: fills the page from the server's caches and shows it.
    void (*build)(MainWnd&, const std::string& key, const kyv::dev_headers& header) = nullptr;
    // Its meter entry: one level for a channel of the shown device.
    void (*meterEntry)(MainWnd&, bool drcFlag, uint8_t level, int chaidx, bool isin) = nullptr;
    // Its binder: connects the page's signals to the server through the hooker.
    void (*bind)(MainWnd&, const DevicePageContext&) = nullptr;
    void (*applyTexts)(MainWnd&, BilingualText::Lang) = nullptr;
    void (*increaseFonts)(MainWnd&) = nullptr;
    // A preset recall or the link failed: the page's progress stops and its preset area turns red.
    void (*markFailure)(MainWnd&) = nullptr;

    // --- documents, timings, pictures ---
    QString helpDoc;              // relative to the working folder
    int perUnitMs = 1000;         // what one unit takes per parameter file or copy
    bool searchStartsDhcp = true; // its network search hands out addresses from the GUI's DHCP server
    QString icon;                 // canvas picture
    // The model the picture is for; empty: every model of the type word that no row names.
    std::string iconModel;
};
