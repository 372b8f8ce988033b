// Fuzz target: brael's per-sender announcement buffering and its stream table, as the service's
// reader drives them: each datagram is appended to its sender's buffer (with the endpoint's caps),
// the intake parses it and consumes what it used. The input is one datagram from sender 0, or
// several, each after the marker "\x00SAP\x00" and three control bytes (sender low, sender high,
// repeat count), so the announcement files seed it as they are. The table holds four streams and is
// checked against a plain model of its rule.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "backends/baselib/_Icom_helper.h"
#include "backends/braellib/announcement_intake.h"

namespace {

constexpr std::size_t kCapacity = 4;
constexpr std::string_view kMarker("\x00SAP\x00", 5);

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Only the buffers of an endpoint.
class Buffers : public qimo::coms::communicator::_Icom_helper
{
public:
    Buffers() : _Icom_helper(qimo::coms::com_index::udp) {}
    void connect(qimo::cerr&) override {}
    void read(qimo::cerr&, std::string&, std::string&) override {}
    void write(qimo::cerr&, const std::string&, const std::string&) override {}
    std::string name() const override { return "127.0.0.1:9875"; }
    bool is_open() const override { return true; }
    bool is_connected() const override { return true; }
};

// The table's rule written plainly: least recently seen goes, streams seen once before the others.
class Model
{
public:
    // Returns the evicted key ("" when none) and whether the key was new.
    std::pair<std::string, bool> see(const std::string& key)
    {
        ++m_clock;
        for (auto& e : m_entries) {
            if (e.key == key) {
                e.again = true;
                e.last = m_clock;
                return {"", false};
            }
        }
        std::string evicted;
        if (m_entries.size() >= kCapacity) {
            std::size_t victim = m_entries.size();
            for (bool again : {false, true}) {
                for (std::size_t i = 0; i < m_entries.size(); ++i)
                    if (m_entries[i].again == again && (victim == m_entries.size() || m_entries[i].last < m_entries[victim].last))
                        victim = i;
                if (victim != m_entries.size())
                    break;
            }
            evicted = m_entries[victim].key;
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(victim));
        }
        m_entries.push_back({key, false, m_clock});
        return {evicted, true};
    }
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        std::string key;
        bool again;
        uint64_t last;
    };
    std::vector<Entry> m_entries;
    uint64_t m_clock = 0;
};

struct Datagram {
    std::string peer;
    std::string_view bytes;
    int repeat = 1;
};

std::vector<Datagram> split(std::string_view input)
{
    std::vector<Datagram> out;
    for (std::size_t pos = 0;;) {
        const std::size_t marker = input.find(kMarker, pos);
        const std::string_view piece =
            input.substr(pos, marker == std::string_view::npos ? std::string_view::npos : marker - pos);
        if (pos == 0) {
            out.push_back({"00:0", piece, 1});
        } else if (piece.size() >= 3) {
            const unsigned sender =
                (static_cast<unsigned char>(piece[0]) | static_cast<unsigned>(static_cast<unsigned char>(piece[1])) << 8) %
                300;
            out.push_back({"0s:" + std::to_string(sender), piece.substr(3), 1 + static_cast<unsigned char>(piece[2]) % 8});
        }
        if (marker == std::string_view::npos)
            return out;
        pos = marker + kMarker.size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Buffers endpoint;
    announcement_intake intake(kCapacity);
    Model model;
    using kind = announcement_intake::outcome::kind;
    for (const auto& d : split(input)) {
        // One read takes at most this much; an empty datagram reaches no parser.
        const std::string datagram(d.bytes.substr(0, Buffers::kReadSize));
        if (datagram.empty())
            continue;
        for (int r = 0; r < d.repeat; ++r) {
            endpoint.append(d.peer, datagram);
            check(endpoint.peer_count() <= Buffers::kMaxPeers);
            std::string& buffer = endpoint.buffer(d.peer);
            check(buffer.size() <= Buffers::kPeerBufferCap);
            check(buffer.size() >= datagram.size());
            const std::string before = buffer;
            const std::size_t streams = intake.table().size();
            const auto out = intake.take(buffer, datagram.size(), endpoint.note(d.peer));
            if (out.what != kind::deletion) {
                // The note-driven test must give the parser's verdict on the whole buffer.
                kyv::aes67_ds whole;
                ParseResult plain;
                std::string trace;
                ParseProto(whole, plain, before, trace);
                check(plain.ok == (out.what != kind::failed));
                check(plain.ok || plain.msg == out.parse.msg);
            }
            switch (out.what) {
                case kind::deletion:
                    check(buffer == before.substr(0, before.size() - datagram.size()));
                    check(intake.table().size() == streams);
                    break;
                case kind::failed:
                    check(buffer == before);
                    check(!out.stream);
                    check(intake.table().size() == streams);
                    break;
                case kind::known:
                case kind::fresh: {
                    check(out.parse.ok && out.stream);
                    check(out.parse.length <= before.size());
                    check(buffer == before.substr(static_cast<std::size_t>(out.parse.length)));
                    const auto [evicted, isNew] = model.see(out.stream->devaddr);
                    check(isNew == (out.what == kind::fresh));
                    check(evicted == (out.evicted ? out.evicted->devaddr : std::string()));
                    check(intake.table().contains(out.stream->devaddr));
                    check(evicted.empty() || !intake.table().contains(evicted));
                    check(intake.table().size() == model.size());
                    check(intake.table().size() <= kCapacity);
                    break;
                }
            }
            endpoint.release_if_empty(d.peer);
        }
    }
    return 0;
}
