// Serial port list over a fake tty class folder: which entries are ports, which are skipped and said.
#include "platform/SerialPortList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string readAll(std::FILE* f)
{
    // Writing left the position at the end; rewinding also makes the switch from writing to
    // reading valid on this one stream.
    std::rewind(f);
    std::string text;
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    return text;
}

} // namespace

TEST(SerialPortList, ListsRealPortsAndSaysWhatItSkips)
{
    // The process id keeps runs at the same time apart, and the removal clears what an ended run
    // with the same id left behind.
    const fs::path root = fs::temp_directory_path() / ("ttyclass-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path devices = root / "devices";
    const fs::path tty = root / "tty";
    fs::create_directories(tty);
    struct Entry {
        const char* name;
        const char* why;
        std::string modalias; // empty: none
        const char* type;     // nullptr: no type file
        bool device;
    };
    // Type "0" drops ttyS1, while ttyUSB0 has no type file at all and must still be listed, so a
    // missing file is not the same as a zero.
    const Entry entries[] = {
        {"ttyS0", "plain port with a UART", "", "4", true},
        {"ttyS1", "8250 slot without a UART: skipped silently", "", "0", true},
        {"ttyUSB0", "USB adapter", "usb:v0403p6001d0600dc00dsc00dp00icFFiscFFipFFin00", nullptr, true},
        {"rfcomm0", "Bluetooth link: said once", "bluetooth:BTHENUM-00001101", nullptr, true},
        {"tty1", "virtual console: no device", "", nullptr, false},
        {"lp0", "parallel port", "", nullptr, true},
    };
    for (const auto& e : entries) {
        fs::create_directories(tty / e.name);
        if (!e.device)
            continue;
        const fs::path dev = devices / e.name;
        fs::create_directories(dev);
        if (!e.modalias.empty())
            write(dev / "modalias", e.modalias + "\n");
        // The class folder only links to the device folder, so modalias has to be read through
        // this link, while type sits beside it.
        fs::create_directory_symlink(dev, tty / e.name / "device");
        if (e.type)
            write(tty / e.name / "type", std::string(e.type) + "\n");
    }

    std::FILE* notes = std::tmpfile();
    ASSERT_NE(notes, nullptr);
    const auto ports = platform::enumComPorts(tty.string(), "/dev", notes);
    const std::string said = readAll(notes);
    std::fclose(notes);
    // Both results are compared whole: ttyS1 and tty1 may appear neither as ports nor in the
    // notes, and lp0's line has to come before rfcomm0's.
    EXPECT_EQ(ports, (std::list<std::string>{"/dev/ttyS0", "/dev/ttyUSB0"}));
    EXPECT_EQ(said, "ignore Parallel ports...\n"
                    "Ignore BTH Virtual COM: /dev/rfcomm0, bluetooth:BTHENUM-00001101\n");

    EXPECT_TRUE(platform::enumComPorts((root / "missing").string(), "/dev", notes).empty());
    fs::remove_all(root);
}
