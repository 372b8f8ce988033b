// The DHCP server against a real client: Debian's udhcpc in a second network namespace, joined to
// the server's namespace by a veth pair. All traffic stays between the two namespaces.
#include <gtest/gtest.h>

#include "orvikview/app/dhcp/DhcpServer.h"
#include "tests/support/NamespacePair.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using fakes::NamespacePair;

int run(const std::string& command, std::string* output = nullptr)
{
    return fakes::runCommand(command, output);
}

bool haveUdhcpc()
{
    return run("command -v udhcpc") == 0;
}

// Starts the server from a thread that has entered the server's namespace, so the card lookup
// and the socket both belong there.
DhcpStartResult startInNamespace(DhcpServer& server, const std::string& ns, const std::string& address)
{
    DhcpStartResult result{false, "could not enter namespace " + ns};
    NamespacePair::runIn(ns, [&] { result = server.start(address); });
    return result;
}

std::map<std::string, std::string> readValues(const fs::path& file)
{
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

struct Expected {
    const char* tag;
    const char* serverCidr;
    const char* serverAddress;
    const char* address;
    const char* subnet;
};

void obtainLease(const Expected& e)
{
    if (!haveUdhcpc())
        GTEST_SKIP() << "udhcpc is not installed (scripts/deps installs it)";
    const std::string tag = std::to_string(::getpid()) + "-" + e.tag;
    NamespacePair ns(tag, e.serverCidr);
    if (!ns.ok())
        GTEST_SKIP() << "cannot make network namespaces here (needs root): " << ns.error();

    const fakes::TempFolder folder("udhcpc-" + tag);
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    const fs::path script = dir / "event.sh";
    const fs::path result = dir / "bound.txt";
    {
        std::ofstream s(script);
        // udhcpc passes the lease in the environment; record it instead of configuring the card.
        s << "#!/bin/sh\n"
             "if [ \"$1\" = bound ]; then\n"
             "  { echo \"ip=$ip\"; echo \"subnet=$subnet\"; echo \"lease=$lease\"; echo \"serverid=$serverid\"; } > '"
          << result.string() << "'\nfi\nexit 0\n";
    }
    fs::permissions(script, fs::perms::owner_all);

    std::mutex mutex;
    std::vector<std::string> leases;
    DhcpServer::Options o;
    o.hostName = [] { return std::string("velmora-netns-server"); };
    o.console = [](int, const std::string&) {};
    DhcpServer server(o);
    server.setCallback([&](const std::string& a) {
        std::lock_guard<std::mutex> lock(mutex);
        leases.push_back(a);
    });
    const DhcpStartResult started = startInNamespace(server, ns.server(), e.serverAddress);
    ASSERT_TRUE(started.ok) << started.text;

    // -q: quit once bound; -n: give up instead of waiting forever; timeout bounds it all.
    std::string out;
    const int status = run("timeout 60 ip netns exec " + ns.client() + " udhcpc -f -q -n -i vcli -t 10 -T 1 -s '" +
                               script.string() + "'",
                           &out);
    server.stop();
    EXPECT_EQ(status, 0) << out;

    const auto values = readValues(result);
    EXPECT_EQ(values.count("ip") ? values.at("ip") : "", e.address) << out;
    EXPECT_EQ(values.count("subnet") ? values.at("subnet") : "", e.subnet);
    EXPECT_EQ(values.count("lease") ? values.at("lease") : "", "172800");
    EXPECT_EQ(values.count("serverid") ? values.at("serverid") : "", e.serverAddress);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(leases, std::vector<std::string>{e.address});
}

} // namespace

TEST(DhcpUdhcpc, ClientOnA24GetsTheFirstAddressOfTheRange)
{
    obtainLease({"24", "10.199.7.1/24", "10.199.7.1", "10.199.7.2", "255.255.255.0"});
}

TEST(DhcpUdhcpc, ClientOnA28GetsAHostAddressOfThatSubnet)
{
    // 10.199.8.0/28: hosts .1 to .14; the range wraps to its start, .1.
    obtainLease({"28", "10.199.8.9/28", "10.199.8.9", "10.199.8.1", "255.255.255.240"});
}
