// The service shell in process: start, send_rt guards, and brael's crash dump at its fixed path.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "backends/baselib/_Com_block.h"
#include "backends/baselib/_Icom_helper.h"
#include "backends/braellib/aes67_service.h"
#include "backends/braellib/install_dump.h"
#include "common/LinkPort.h"
#include "tests/braellib/BraelRig.h"
#include "tests/support/FakeGuiServer.h"
#include "tests/support/PollUntil.h"

namespace fs = std::filesystem;

namespace {

class ServiceShellTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_logs = fs::temp_directory_path() / ("brael-shell-" + std::to_string(::getpid()));
        ::setenv(LinkPort::kVariable, std::to_string(m_gui.port()).c_str(), 1); // bound, nobody listens
        base_ad_service::exit_flag().store(false);
    }
    void TearDown() override
    {
        ::unsetenv(LinkPort::kVariable);
        base_ad_service::exit_flag().store(false);
        std::error_code ec;
        fs::remove_all(m_logs, ec);
    }
    std::size_t queued(base_ad_service& s, const std::string& key)
    {
        auto b = s.communicator()->find(key);
        if (!b)
            return 0;
        std::lock_guard<std::recursive_mutex> lock(b->mutex);
        return b->endpoint->queue_size();
    }

    fakes::FakeGuiServer m_gui;
    fs::path m_logs;
};

} // namespace

TEST_F(ServiceShellTest, StartRegistersTheLinkOnceAndSendRtQueuesOnlyWhileItMay)
{
    auto service = std::make_shared<aes67_service>(m_logs.string());
    service->install_callbacks();
    service->send_rt("{\"early\":1}"); // before start: nothing to queue on
    EXPECT_EQ(service->communicator()->size(), 0u);

    const auto first = service->start();
    ASSERT_EQ(first.code, 0) << first.text;
    EXPECT_EQ(first.text, "1127.0.0.1:" + std::to_string(service->rtport()));
    EXPECT_NE(service->rtport(), 0);
    EXPECT_TRUE(service->is_rt(first.text));
    EXPECT_FALSE(service->is_rt("0127.0.0.1:9875"));
    EXPECT_FALSE(service->is_rt(first.text + "1")); // holds the link's key but is another one
    const auto again = service->start();
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.text, "");
    EXPECT_EQ(service->communicator()->size(), 1u);

    // Nobody accepts, so nothing is written: the queue shows what send_rt did.
    service->send_rt("{\"a\":1}");
    EXPECT_EQ(queued(*service, first.text), 1u);
    base_ad_service::exit_flag().store(true);
    service->send_rt("{\"b\":2}");
    EXPECT_EQ(queued(*service, first.text), 1u);
    service->stop_communicator();
}

TEST_F(ServiceShellTest, UseIpMustBeADottedIpv4Address)
{
    auto service = std::make_shared<aes67_service>(m_logs.string());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(service->set_ip("eth0"));
    EXPECT_FALSE(service->set_ip("127.0.0.1 "));
    EXPECT_FALSE(service->set_ip(""));
    EXPECT_TRUE(service->set_ip("127.0.0.1"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(brael_rig::countOf(err, "refused interface address"), 3);
    EXPECT_EQ(service->listener_key(), "0127.0.0.1:9875");
    service->stop_communicator();
}

// The run loop sleeps until its next upkeep (an hour here): only the exit request's wake-up can
// end it. Half the rounds ask before the loop may have started, the others once its link is up.
TEST_F(ServiceShellTest, ExitRequestEndsTheRunLoopDuringItsWait)
{
    testing::internal::CaptureStdout(); // the console blocks of each round
    testing::internal::CaptureStderr();
    for (int round = 0; round < 30; ++round) {
        base_ad_service::exit_flag().store(false);
        auto service = std::make_shared<aes67_service>(m_logs.string());
        service->set_upkeep_period(3600.0);
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread runner([service, done] {
            service->run();
            done->store(true);
        });
        if (round % 2 == 1) { // EXPECT, not ASSERT: the runner must still be joined
            EXPECT_TRUE(fakes::pollUntil([&] { return service->rtport() != 0; }));
        }
        base_ad_service::request_exit();
        if (!fakes::pollUntil([&] { return done->load(); }, std::chrono::seconds(10))) {
            runner.detach(); // still waiting: leave it and the service behind
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            FAIL() << "run never returned in round " << round;
        }
        runner.join();
        service->stop_communicator();
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

TEST(InstallDumpTest, FatalSignalWritesTheDumpAtItsPath)
{
    const fs::path dir = fs::temp_directory_path() / ("brael-dump-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "aes67.dmp").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!install_dump(path))
            ::_exit(3);
        ::raise(SIGSEGV);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV); // the default action still ran
    const std::string report = brael_rig::readFile(path);
    EXPECT_NE(report.find("reason: signal 11 (SIGSEGV)"), std::string::npos) << report;
    EXPECT_NE(report.find("backtrace:"), std::string::npos);
    fs::remove_all(dir);
}
