// Crash report of the program: a fatal signal or std::terminate leaves coreDump/<name>_(time)_<tid>.dmp.
#pragma once

#include <string>

class CrashDump
{
public:
    static constexpr const char* kFolder = "coreDump";

    // Stores the dump name ("Dornak", "SevraApp", "TovikApp") and installs the process's crash
    // handlers; calling again replaces the name. folder is injectable for tests. Returns false
    // when the handlers could not be installed.
    static bool install(const std::string& name, const std::string& folder = kFolder);
    // The installed name; "App" before install.
    static std::string dumpName();
    // Local time as "(%Y_%m_%d_%H_%M_%S)", the middle of the report's file name.
    static std::string timeStamp();

private:
    CrashDump() = delete;
};
