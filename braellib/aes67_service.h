// The network-audio discovery service: one announcement listener per interface address the GUI
// names, every new stream reported once over the link.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "baselib/base_ad_service.h"
#include "baselib/shared_object.h"
#include "common/LinkReceiver.h"
#include "common/kyv/aes67_ds.h"

class aes67_service : public base_ad_service, public qimo::shared_object<aes67_service>
{
public:
    static constexpr uint16_t kAnnouncePort = 9875;
    static constexpr const char* kAnnounceGroup = "239.255.255.255";
    // Streams kept; past it new streams are logged once and not reported.
    static constexpr std::size_t kMaxStreams = 4096;
    static constexpr double kUpkeepPeriod = 0.3;

    explicit aes67_service(const std::string& logFolder = "logs");
    ~aes67_service() override;

    // The interface to listen on; a text that is not a dotted IPv4 address is refused (logged).
    bool set_ip(const std::string& ip);
    int run();
    // Listener upkeep of the run loop: opens and joins the listener of the current address.
    void check_listener();
    std::string listener_key() const;
    void on_rt_command(const std::shared_ptr<qimo::coms::cb_node>& node);

    static qimo::coms::communicator::callback _Register_excute_reader(const std::weak_ptr<aes67_service>& self);
    static qimo::coms::communicator::callback _Register_excute_sender(const std::weak_ptr<aes67_service>& self);

    // Installs both callbacks (before the link opens, so no default ever sees the link's bytes).
    void install_callbacks();
    std::size_t stream_count() const { return m_streams.size(); }

private:
    void on_announcement(const qimo::cerr& r, const std::string& key, const std::string& peer);
    void on_link_message(const rtmsg::Received& m);

    std::map<std::string, kyv::aes67ptr> m_streams; // loop thread only
    rtmsg::LinkReceiver m_link;                     // loop thread only
    bool m_fullLogged = false;
};
