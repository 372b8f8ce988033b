// The device families the GUI knows, one row each, as kmix keeps one row per mixer backend: the
// window, the search, the help menu and (through FamilyLookup) the project page ask this table
// and never name a family themselves.
#pragma once

#include "orvikview/app/shell/DeviceFamily.h"

#include <string_view>
#include <vector>

class FamilyLookup;

class DeviceFamilies
{
public:
    // Every row, in the order of the window's page stack.
    static const std::vector<DeviceFamily>& rows();
    // The row of that name; null for none.
    static const DeviceFamily* named(std::string_view name);

    // The row whose rule for that purpose claims the text. A narrower rule beats a wider one (an
    // exact word, then a held word, then Otherwise); between equal ones the earlier row wins.
    // Null when no row claims it.
    static const DeviceFamily* claiming(FamilyRule DeviceFamily::*purpose, std::string_view text);
    static const DeviceFamily* forPage(std::string_view key) { return claiming(&DeviceFamily::page, key); }
    static const DeviceFamily* forMeter(std::string_view key) { return claiming(&DeviceFamily::meter, key); }
    static const DeviceFamily* forSearch(std::string_view key) { return claiming(&DeviceFamily::search, key); }
    static const DeviceFamily* forHelp(std::string_view name) { return claiming(&DeviceFamily::help, name); }

    // --- answers for callers that want a value, not a row ---
    // The help document of an entry, relative to the working folder; empty for none.
    static QString helpDocOf(const QString& name);
    // What one unit of the key's family takes per parameter file or copy.
    static int perUnitMsOf(std::string_view key);
    // A network search for this key hands out addresses from the GUI's DHCP server first.
    static bool searchStartsDhcp(std::string_view searchKey);
    static bool isSpeakerType(std::string_view ty1);
    static QString iconOf(std::string_view ty1, std::string_view ty2);
    static bool pressTogglesLight(std::string_view key);

    // The table as the layers below the shell ask it.
    static const FamilyLookup& lookup();
};
