// What the layers below the shell ask about a device's family. The shell's family table answers;
// the window installs it before it builds its pages. With none installed no family is known: no
// picture, no loudspeaker, no light.
#pragma once

#include <QString>

#include <string>

class FamilyLookup
{
public:
    virtual ~FamilyLookup() = default;

    // The canvas picture of a device of these type words; empty for a kind the GUI does not show.
    virtual QString iconOf(const std::string& ty1, const std::string& ty2) const = 0;
    // Devices of this first type word are loudspeakers: their icons move and bind to line-array units.
    virtual bool isSpeaker(const std::string& ty1) const = 0;
    // Pressing this device's canvas icon toggles its identification LED.
    virtual bool pressTogglesLight(const std::string& composeAddr) const = 0;

    // The lookup in force. GUI thread only, as every caller.
    static const FamilyLookup& current();
    // Puts `lookup` in force (not owned: it must outlive its use); null puts back the one that
    // knows no family.
    static void install(const FamilyLookup* lookup);
};
