// The network-audio discovery service: one announcement listener per interface address the GUI
// names, every new stream reported once over the link.
#pragma once

#include <memory>
#include <string>

#include "backends/baselib/base_ad_service.h"
#include "backends/baselib/shared_object.h"
#include "backends/braellib/announcement_intake.h"
#include "common/LinkReceiver.h"
#include "common/kyv/aes67_ds.h"

class aes67_service : public base_ad_service, public qimo::shared_object<aes67_service>
{
public:
    static constexpr uint16_t kAnnouncePort = 9875;
    static constexpr const char* kAnnounceGroup = "239.255.255.255";
    // Streams kept; past it the stream not seen the longest gives way (stream_table).
    static constexpr std::size_t kMaxStreams = stream_table::kDefaultCapacity;
    static constexpr double kUpkeepPeriod = 0.3;
    // A listener rests this long after each drain: many devices' announcements are read a batch
    // a wake-up, and the first of a quiet spell at once.
    static constexpr double kListenerHoldoff = 0.02;
    // Lines logged a minute per kind of a flood: new streams, table evictions, deletions.
    static constexpr std::size_t kNewStreamLines = 64;
    static constexpr std::size_t kEvictionLines = 8;
    static constexpr std::size_t kDeletionLines = 16;

    explicit aes67_service(const std::string& logFolder = "logs");
    ~aes67_service() override;

    // The interface to listen on; a text that is not a dotted IPv4 address is refused (logged).
    bool set_ip(const std::string& ip);
    // Runs until the exit flag is set: the listener upkeep every upkeep period, waiting on the
    // exit wake-up in between.
    int run();
    // For tests: a period the wait must be woken from.
    void set_upkeep_period(double seconds) { m_upkeepPeriod = seconds; }
    // Listener upkeep of the run loop: opens and joins the listener of the current address.
    void check_listener();
    std::string listener_key() const;
    void on_rt_command(const std::shared_ptr<qimo::coms::cb_node>& node);

    static qimo::coms::communicator::callback _Register_excute_reader(const std::weak_ptr<aes67_service>& self);
    static qimo::coms::communicator::callback _Register_excute_sender(const std::weak_ptr<aes67_service>& self);

    // Installs both callbacks (before the link opens, so no default ever sees the link's bytes).
    void install_callbacks();
    std::size_t stream_count() const { return m_intake.table().size(); }

private:
    void on_announcement(const qimo::cerr& r, const std::string& key, const std::string& peer);
    void on_link_message(const rtmsg::Received& m);

    announcement_intake m_intake{kMaxStreams}; // loop thread only
    rtmsg::LinkReceiver m_link;                // loop thread only
    double m_upkeepPeriod = kUpkeepPeriod;
};
