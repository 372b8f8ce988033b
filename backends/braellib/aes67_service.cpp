// The network-audio discovery service.
#include "backends/braellib/aes67_service.h"

#include <cstdio>

#include <fmt/format.h>

#include "backends/baselib/SocketText.h"
#include "backends/baselib/_Com_block.h"
#include "backends/baselib/console_block.h"
#include "backends/baselib/interval_timer.h"
#include "backends/braellib/ParseProto.h"
#include "common/BytePreview.h"
#include "common/RtFid.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_read.h"

namespace {

// Listens for stream announcements on UDP and takes commands from the GUI link, both through one
// communicator. The run loop opens the listener of the current address, while the reader callback
// on the loop thread sorts each read by its key: link bytes become commands, the rest goes to
// m_intake, whose outcome decides what is logged and sent. An address named over the link is
// picked up by the next upkeep. The callbacks hold only weak references, so a shared_ptr must own
// the service before run is called.
constexpr const char* kFile = "..\\..\\braellib\\aes67_service";

} // namespace

aes67_service::aes67_service(const std::string& logFolder) : base_ad_service("aes67", 0, logFolder) {}

aes67_service::~aes67_service()
{
    // The loop thread runs the callbacks that use the table: it must be gone first.
    stop_communicator();
}

bool aes67_service::set_ip(const std::string& ip)
{
    // A refused text leaves the earlier address in force.
    if (!qimo::coms::is_ipv4(ip)) {
        write_logger_error(fmt::format("refused interface address [{}]: not a dotted IPv4 address", ip));
        return false;
    }
    set_interface_address(ip);
    return true;
}

std::string aes67_service::listener_key() const
{
    return qimo::coms::communicator::make_key(qimo::coms::com_index::udp,
                                              interface_address() + ":" + std::to_string(kAnnouncePort));
}

void aes67_service::install_callbacks()
{
    // Empty unless a shared_ptr already owns the service, so this cannot move into the
    // constructor. A strong reference here would let the communicator, which the service holds,
    // keep the service alive for ever.
    const auto self = weak_from_this();
    m_communicator->set_reader(_Register_excute_reader(self));
    m_communicator->set_sender(_Register_excute_sender(self));
}

int aes67_service::run()
{
    install_callbacks();
    if (start().code < 0)
        return 0;
    auto timer = qimo::interval_timer::started(m_upkeepPeriod);
    if (exit_flag().load())
        return 0;
    while (!exit_flag().load()) {
        if (timer.ran()) {
            check_listener();
            log_suppressed();
            timer.reset();
        }
        // Asleep until the next upkeep; an exit request wakes it (the flag is set before the wake).
        exit_wake().wait_until(timer.due());
    }
    log_suppressed(true);
    return 0;
}

void aes67_service::check_listener()
{
    const std::string ip = interface_address();
    // No address yet, from the command line or the link: there is nothing to listen on.
    if (ip.empty())
        return;
    const std::string key = listener_key();
    // The mapper is the record of what is open. A changed address gives another key, and so a
    // listener of its own.
    if (m_mapper->contains(key))
        return;
    const qimo::cerr r = m_communicator->open_udp(ip, kAnnouncePort, kAnnounceGroup);
    if (r.code != 0) {
        // Tried again every upkeep: one line a minute, then the count.
        const std::string line = fmt::format("[Excutor: ] [{}] Open Failed: {}", key, r.msg);
        if (log_gate(line))
            write_logger_error(line);
        return;
    }
    // Added only after a successful open, so that a failed one is tried again at the next upkeep.
    m_mapper->add(key);
    m_communicator->set_read_holdoff(key, kListenerHoldoff);
    write_logger_info(fmt::format("[Excutor: ] [{}] Open success...", key));
    const qimo::cerr j = m_communicator->join(key, kAnnounceGroup);
    write_logger_info(fmt::format("[Excutor: ] [{}] Join IGMP {}...", key, j.msg));
}

qimo::coms::communicator::callback aes67_service::_Register_excute_reader(const std::weak_ptr<aes67_service>& self)
{
    return [self](const qimo::cerr& r, const std::string& key, const std::string& peer) {
        if (exit_flag().load())
            return;
        // Holds the service for the whole callback. Were this the last reference, the destructor
        // would run here, on the loop thread it has to stop; main therefore stops the communicator
        // before it lets go.
        const auto service = self.lock();
        if (!service) {
            qimo::print_console_block(stdout, false, kFile, __LINE__, "aes67_service::_Register_excute_reader",
                                      "***** GC WEAK OBJECT FROM READING....");
            return;
        }
        // One reader serves the link and the listeners; only the key tells them apart.
        if (service->is_rt(key)) {
            service->on_rt_command(
                std::make_shared<qimo::coms::cb_node>(qimo::coms::cb_node{r.code, r.msg, key, peer}));
            return;
        }
        service->on_announcement(r, key, peer);
    };
}

qimo::coms::communicator::callback aes67_service::_Register_excute_sender(const std::weak_ptr<aes67_service>& self)
{
    return [self](const qimo::cerr&, const std::string&, const std::string&) {
        if (exit_flag().load())
            return;
        if (!self.lock())
            qimo::print_console_block(stdout, false, kFile, __LINE__, "aes67_service::_Register_excute_sender",
                                      "***** GC WEAK OBJECT FROM WRITTING....");
    };
}

void aes67_service::on_announcement(const qimo::cerr& r, const std::string& key, const std::string& peer)
{
    // The code is 0 for nothing to do, negative for an error and otherwise the size of the new
    // datagram in bytes.
    if (r.code == 0)
        return;
    if (r.code < 0) {
        const std::string line = fmt::format("[{}] has a error: {}", key, r.msg);
        if (log_gate(line))
            write_logger_error(line);
        // Marks the port for closing and forgets its key, so check_listener opens a new listener
        // at its next turn.
        if (const auto block = m_communicator->find(key))
            block->close.store(1);
        m_mapper->remove(key);
        return;
    }
    using kind = announcement_intake::outcome::kind;
    announcement_intake::outcome out;
    // take edits the sender's buffer in place, so it runs inside with_buffer; logging and sending
    // wait until that has returned. False means the lambda's outcome is not to be used.
    if (!m_communicator->with_buffer(key, peer, [&](std::string& buffer, qimo::coms::buffer_note& note) {
            out = m_intake.take(buffer, static_cast<std::size_t>(r.code), note);
        }))
        return;
    // Only what is news is logged: a known stream's repeats log nothing after its first, and a
    // flood of failures or new streams logs a few lines a minute and the count of the rest.
    const auto parsed = [&] {
        // A lambda, so the text is built only for a line the gate lets through.
        return fmt::format("ParseProto Res: Succ:{}, PayLen:{}, Msg:{}, $$$$$$$$$$$$$$$$$$$$\n", out.parse.ok,
                           out.parse.length, out.parse.msg);
    };
    switch (out.what) {
        case kind::deletion:
            // The gate gets a fixed text, not the line itself: lines naming different streams then
            // share one allowance.
            if (log_gate("session deletion", kDeletionLines)) {
                if (out.stream)
                    write_logger_info(fmt::format("session deletion, not a stream: name:[{}], ip:[{}]",
                                                  out.stream->devname, out.stream->devaddr));
                else
                    write_logger_info(fmt::format("session deletion from [{}], not a stream", peer));
            }
            return;
        case kind::failed:
            // The message is part of the gate's text, so each kind of failure is counted apart.
            if (log_gate("ParseProto Error: msg:" + out.parse.msg)) {
                write_logger_info(parsed());
                write_logger_error(fmt::format("ParseProto Error: msg:{}", out.parse.msg));
            }
            return;
        case kind::known:
            // first_repeat is tested first, so later repeats of a stream use up none of the
            // allowance.
            if (out.first_repeat && log_gate("old aes67 stream", kNewStreamLines))
                write_logger_info(fmt::format("old aes67 stream: name:[{}], ip:[{}], ch_c:[{}]", out.stream->devname,
                                              out.stream->devaddr, out.stream->aes67ChannelCounts));
            return;
        case kind::fresh: {
            // Asked once and kept, because a second call would count the same stream twice.
            const bool logged = log_gate("Has a new aes67 stream", kNewStreamLines);
            if (out.evicted && log_gate("stream table full", kEvictionLines))
                write_logger_error(fmt::format(
                    "stream table full ({} streams): dropped the stream not seen the longest: name:[{}], ip:[{}]",
                    kMaxStreams, out.evicted->devname, out.evicted->devaddr));
            if (logged) {
                std::fwrite(out.trace.data(), 1, out.trace.size(), stderr);
                write_logger_info(parsed());
            }
            // Outside the gate on purpose: with 100 new streams in a minute about 64 are logged,
            // but all 100 are sent to the GUI.
            send_rt(rtmsg::buildAES67Dev(RtHeader(), out.stream));
            if (logged)
                write_logger_info(fmt::format("Has a new aes67 stream: name:[{}], ip:[{}], ch_c:[{}]",
                                              out.stream->devname, out.stream->devaddr,
                                              out.stream->aes67ChannelCounts));
            return;
        }
    }
}

void aes67_service::on_rt_command(const std::shared_ptr<qimo::coms::cb_node>& node)
{
    if (exit_flag().load() || !node)
        return;
    if (node->code < 0) {
        on_rt_error(node->msg);
        return;
    }
    if (node->code == 0) {
        on_rt_error("ret:0");
        return;
    }
    const std::string chunk = m_communicator->take(node->key, node->peer);
    // The buffer keeps nothing of what was taken, so a message split over two reads can only be
    // joined inside m_link, which outlives this call.
    m_communicator->consume(node->key, node->peer, chunk.size());
    for (const auto& m : m_link.feed(chunk)) {
        if (!m.ok()) {
            // One bad message is reported and the rest of the chunk is still handled.
            on_stream_error(bytePreview(chunk, 64), m.error);
            continue;
        }
        // A disconnect ends the work here: messages after it in the same chunk are dropped.
        if (m.header.fid == static_cast<uint8_t>(RtFid::RtDis)) {
            on_rt_error("has a rtdis cmd...");
            return;
        }
        on_link_message(m);
    }
}

void aes67_service::on_link_message(const rtmsg::Received& m)
{
    if (m.header.fid != static_cast<uint8_t>(RtFid::UseIp))
        return;
    std::string ip;
    try {
        // parseText may throw; caught here, a malformed message is skipped and the exception does
        // not leave the reader callback.
        ip = rtmsg::parseText(m.msg);
    } catch (const std::exception& e) {
        write_logger_error(fmt::format("use ip: skipped a message without a text \"dt\": {}", e.what()));
        return;
    }
    // set_ip logs its own refusal, so only success is logged here.
    if (set_ip(ip))
        write_logger_info(fmt::format("use ip: {}", ip));
}
