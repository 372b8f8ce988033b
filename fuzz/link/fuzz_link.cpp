// Fuzz target: local-link framing (splitter and receive helper), header parse and every payload
// reader, on any bytes. Also checks the splitter against the re-parsing reference on small inputs,
// that the receive helper's messages do not depend on how the bytes were chunked, and that the
// meter reader without the JSON tree reads what the general path reads.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/MeterFrame.h"
#include "common/rtmsg.h"
#include "tests/support/QuadraticSplitter.h"

using rtmsg::json;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// A builder's text must be exactly one message with a readable header.
void checkBuilt(const std::string& text)
{
    std::string buf = text;
    std::vector<json> out;
    const auto r = rtmsg::splitMessages(buf, out);
    check(r.count == 1 && r.dropped == 0 && buf.empty());
    check(rtmsg::parseHeader(out[0]).has_value());
}

template <class F>
void guarded(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
        // a rejected payload: what a receiver logs and drops
    }
}

void readEverything(const json& msg, int depth)
{
    std::string why;
    const auto hp = rtmsg::parseHeader(msg, &why);
    check(hp.has_value() || !why.empty());
    const RtHeader h = hp ? *hp : RtHeader();

    guarded([&] { checkBuilt(rtmsg::buildUseIp(h, rtmsg::parseText(msg))); });
    guarded([&] {
        auto o = rtmsg::parseOnline(msg);
        checkBuilt(rtmsg::buildOnline(h, o.st, o.reas));
    });
    guarded([&] { checkBuilt(rtmsg::buildVoltage(h, rtmsg::parseVoltage(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildMute(h, rtmsg::parseSwitch(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildGain(h, rtmsg::parseGain(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildGroupLink(h, rtmsg::parseGroupLink(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildDelay(h, rtmsg::parseDelay(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildPeq(h, rtmsg::parsePeq(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildHpf(h, rtmsg::parseHlpf(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildFir(h, rtmsg::parseFir(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildRoute(h, rtmsg::parseRoute(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildComp(h, rtmsg::parseDrc(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildFeedback(h, rtmsg::parseFeedback(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildNoiseGate(h, rtmsg::parseNoiseGate(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildSigGen(h, rtmsg::parseSigGen(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildBypass(h, rtmsg::parseBypass(msg).on ? 1 : 0)); });
    guarded([&] { checkBuilt(rtmsg::buildFileSave(h, rtmsg::parseFilePath(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildPresetList(h, rtmsg::parsePresetList(msg))); });
    guarded([&] {
        auto p = rtmsg::parsePresetName(msg);
        checkBuilt(rtmsg::buildPresetRename(h, p.id, p.name));
    });
    guarded([&] {
        auto p = rtmsg::parseIntPair(msg);
        checkBuilt(rtmsg::buildPresetSaveAs(h, p.first, p.second));
    });
    guarded([&] {
        auto d = rtmsg::parsePhyHeader(msg);
        check(d && d->flag == 1);
        const std::string text = rtmsg::buildPhyHeader(h, d);
        checkBuilt(text);
        // Strings that parsed are valid UTF-8, so the record comes back whole.
        if (d->name.find('\0') == std::string::npos) {
            auto back = rtmsg::parsePhyHeader(json::parse(text));
            check(back->name == d->name && back->coms == d->coms && back->ty1 == d->ty1 && back->addr == d->addr);
        }
    });
    guarded([&] { checkBuilt(rtmsg::buildVirHeader(h, rtmsg::parseVirHeader(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildAES67Dev(h, rtmsg::parseAES67Dev(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildAES67Route(h, rtmsg::parseAES67Route(msg))); });
    guarded([&] { checkBuilt(rtmsg::buildSupportNetKey(h, rtmsg::parseKeys(msg))); });
    guarded([&] {
        auto b = rtmsg::parseBindCfgs(msg);
        checkBuilt(rtmsg::buildBindCfgs(h, b.at(0), b.at(1)));
    });
    guarded([&] { rtmsg::parseInvokeTimeout(msg); });
    guarded([&] {
        auto e = rtmsg::parseInvokeErr(msg);
        checkBuilt(rtmsg::buildPresetInvokeErr(h, e.msg, e.oldPreset, e.newPreset));
    });
    guarded([&] { checkBuilt(rtmsg::buildDeviceCheckTypeFailed(h, rtmsg::parseName(msg))); });
    guarded([&] {
        auto s = rtmsg::parseBase(msg);
        checkBuilt(rtmsg::buildDeviceSync(s.base, s.src));
    });
    guarded([&] {
        // A batch: each text is cut again, as the backend link unpacks it.
        const auto list = rtmsg::splitSyncList(msg);
        checkBuilt(rtmsg::buildSyncPack(list));
        if (depth > 0)
            return;
        for (const auto& t : list) {
            std::string b = t;
            std::vector<json> inner;
            rtmsg::splitMessages(b, inner);
            if (!inner.empty())
                readEverything(inner[0], depth + 1);
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // Splitter: what is left is a suffix of the input; header error leaves it whole.
    std::string buf = input;
    std::vector<json> out;
    const auto r = rtmsg::splitMessages(buf, out);
    check(buf.size() <= input.size() && input.compare(input.size() - buf.size(), buf.size(), buf) == 0);
    if (r.count < 0)
        check(buf == input && out.empty() && r.error == "header error");
    else
        check(static_cast<int64_t>(out.size()) == r.count && (r.dropped == 0) == (r.error.empty()));
    for (const auto& m : out) {
        check(m.is_object());
        readEverything(m, 0);
    }

    // Where nothing was dropped the one-pass splitter cuts what the re-parsing one cuts. (The
    // re-parse also takes a byte-order mark after a cut, which no sender writes.)
    if (size <= 1024 && r.dropped == 0 && input.find("\xEF\xBB\xBF") == std::string::npos) {
        std::string qbuf = input;
        std::vector<json> qout;
        const auto q = fakes::quadraticSplit(qbuf, qout);
        check(q.count == r.count && q.error == r.error && qbuf == buf && qout == out);
    }

    // The meter reader that skips the tree: what it takes, the general path reads the same.
    if (size > 0) {
        rtmsg::LinkReceiver frames(1 << 20);
        frames.feed(input, [](std::string_view text) {
            RtHeader fast;
            std::vector<rtmsg::MeterEntry> entries;
            if (!rtmsg::readMeterFrame(text, fast, entries))
                return false;
            const json msg = json::parse(text);
            const auto general = rtmsg::parseHeader(msg);
            check(general && general->fid == fast.fid && general->composeAddr == fast.composeAddr &&
                  general->s == fast.s && general->n == fast.n && general->dir == fast.dir &&
                  general->index == fast.index);
            const auto read = rtmsg::parseVoltage(msg);
            check(read.size() == entries.size());
            for (std::size_t i = 0; i < read.size(); ++i)
                check(read[i].dir == entries[i].dir && read[i].chaidx == entries[i].chaidx &&
                      read[i].voltage == entries[i].voltage && read[i].drcFlag == entries[i].drcFlag);
            return false;
        });
    }

    // Receive helper: the same messages whatever the chunking.
    if (size > 0) {
        const std::size_t step = 1 + data[0] % 17;
        rtmsg::LinkReceiver whole(1 << 20), chunked(1 << 20);
        std::vector<std::string> a, b;
        for (auto& m : whole.feed(input))
            if (m.ok())
                a.push_back(rtmsg::dump(m.msg));
            else
                check(!m.error.empty());
        for (std::size_t pos = 0; pos < size; pos += step)
            for (auto& m : chunked.feed(std::string_view(input).substr(pos, step)))
                if (m.ok())
                    b.push_back(rtmsg::dump(m.msg));
        check(a == b && whole.buffered() == chunked.buffered());

        // A small cap never lets the buffer grow past cap plus one chunk.
        rtmsg::LinkReceiver small(64);
        for (std::size_t pos = 0; pos < size; pos += step) {
            small.feed(std::string_view(input).substr(pos, step));
            check(small.buffered() <= 64);
        }
    }
    return 0;
}
