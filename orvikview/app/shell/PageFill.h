// Fills a device page from the backend server's caches. A page builder describes each side of its
// page as the blocks its channels carry, in the order the page takes them; this routine reads
// each block's cached value once per channel, converts it to the page's record and hands it to
// the page's setter for that block. It never talks to a backend.
#pragma once

#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "orvikview/app/kit/ProjectSeam.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/app/link/rtSvr.h"
#include "orvikview/pages/DelaySamples.h"
#include "orvikview/pages/PayloadConverters.h"

#include <QList>
#include <QString>

#include <string>
#include <type_traits>
#include <vector>

// One block of a channel, named as the page setters name it. Group only collects the channel's
// group id: the builder hands the collected ids to the page itself.
enum class PageBlock {
    Group,
    Mute,
    Inverse,
    Solo,
    Db,
    Delay,
    Compress,
    Limit,
    Expand,
    Feedback,
    NoiseGate,
    SigGen,
    Fir,
    Route,
    Hpf,
    Lpf,
    Peq, // every band of the channel, band 0 first
    PeqBypass,
    DelayBypass,
    CompBypass,
    LimitBypass,
    ExpandBypass,
    FeedbackBypass,
    NoiseGateBypass,
    SigGenBypass,
    FirBypass,
};

// One side of a page: input or output, how many channels, how many PEQ bands each.
struct PageSide {
    bool isin = true;
    int channels = 1;
    int bands = 0;
};

template <class Page>
class PageFill
{
public:
    PageFill(const rtSvr& server, const std::string& composeAddr, Page& page)
        : m_server(server), m_key(composeAddr), m_page(page)
    {
    }

    // Channel by channel, the listed blocks in their order. Returns the group ids a Group block
    // read, one per channel (empty without one).
    template <PageBlock... Blocks>
    std::vector<int> side(const PageSide& s)
    {
        std::vector<int> groups;
        for (int ch = 0; ch < s.channels; ++ch) {
            const RtHeader h(m_key, ch, s.isin, 1);
            (block<Blocks>(h, ch, s, groups), ...);
        }
        return groups;
    }

    // The cached preset names, in slot order.
    void presetList()
    {
        QList<QString> presets;
        for (const std::string& name : m_server.getPresetList(m_key))
            presets.append(qstringFromStd(name));
        m_page.setPresetList(presets);
    }

    // The line array the device is bound in; unit 0 for a device outside any.
    void arrayPlace(const ProjectSeam& project)
    {
        m_page.setArrayName(qstringFromStd(project.arrayNameOf(m_key)));
        m_page.setUnitId(project.unitIdOf(m_key) + 1);
    }

    // The name and the current preset from the device header, when there is one.
    void deviceHeader()
    {
        if (const kyv::devheader_ptr header = m_server.deviceHeader(m_key)) {
            m_page.setDeviceName(header->name);
            m_page.setCurrentPreset(header->pid);
        }
    }

private:
    // Hands a value to a page setter in the form the page declares it: with the side flag or
    // without (a block one side alone has takes none), by reference or by pointer.
    template <class Set, class V>
    void put(Set set, const V& v, int ch, bool isin)
    {
        if constexpr (std::is_invocable_v<Set, Page&, const V&, int, bool>)
            set(m_page, v, ch, isin);
        else if constexpr (std::is_invocable_v<Set, Page&, const V*, int, bool>)
            set(m_page, &v, ch, isin);
        else if constexpr (std::is_invocable_v<Set, Page&, const V&, int>)
            set(m_page, v, ch);
        else
            set(m_page, &v, ch);
    }

    template <class Set>
    void putBypass(Set set, const RtHeader& h, RtFid blockCode, int ch, bool isin)
    {
        put(set, m_server.getBypass(h, fidByte(blockCode)) != 0, ch, isin);
    }

    template <PageBlock B>
    void block(const RtHeader& h, int ch, const PageSide& s, std::vector<int>& groups)
    {
        const bool in = s.isin;
        // Each setter lifted into a callable, so put() can try the forms the page may declare.
#define PAGE_SETTER(name) [](auto& p, auto&&... a) -> decltype(p.name(a...)) { p.name(a...); }
        if constexpr (B == PageBlock::Group)
            groups.push_back(m_server.getGroupLink(h));
        else if constexpr (B == PageBlock::Mute)
            put(PAGE_SETTER(setMute), m_server.getMute(h), ch, in);
        else if constexpr (B == PageBlock::Inverse)
            put(PAGE_SETTER(setInverse), m_server.getInv(h), ch, in);
        else if constexpr (B == PageBlock::Solo)
            put(PAGE_SETTER(setSolo), m_server.getSolo(h), ch, in);
        else if constexpr (B == PageBlock::Db)
            put(PAGE_SETTER(setDb), double(m_server.getDb(h)), ch, in);
        else if constexpr (B == PageBlock::Delay)
            put(PAGE_SETTER(setDelay), samplesToMs(m_server.getDelay(h)), ch, in);
        else if constexpr (B == PageBlock::Compress)
            put(PAGE_SETTER(setCompress), drcFromMsg(m_server.getComp(h)), ch, in);
        else if constexpr (B == PageBlock::Limit)
            put(PAGE_SETTER(setLimit), drcFromMsg(m_server.getLimit(h)), ch, in);
        else if constexpr (B == PageBlock::Expand)
            put(PAGE_SETTER(setExpand), drcFromMsg(m_server.getExpand(h)), ch, in);
        else if constexpr (B == PageBlock::Feedback)
            put(PAGE_SETTER(setFeedback), int(m_server.getFeedback(h).level), ch, in);
        else if constexpr (B == PageBlock::NoiseGate)
            put(PAGE_SETTER(setNoiseGate), noiseGateFromMsg(m_server.getNoiseGate(h)), ch, in);
        else if constexpr (B == PageBlock::SigGen)
            put(PAGE_SETTER(setSigGen), sigGenFromMsg(m_server.getSigGen(h)), ch, in);
        else if constexpr (B == PageBlock::Fir)
            put(PAGE_SETTER(setFir), firFromMsg(m_server.getFir(h)), ch, in);
        else if constexpr (B == PageBlock::Route)
            put(PAGE_SETTER(setRoute), m_server.getRoute(h), ch, in);
        else if constexpr (B == PageBlock::Hpf)
            put(PAGE_SETTER(setHpf), hlpfTypeFromMsg(m_server.getHpf(h)), ch, in);
        else if constexpr (B == PageBlock::Lpf)
            put(PAGE_SETTER(setLpf), hlpfTypeFromMsg(m_server.getLpf(h)), ch, in);
        else if constexpr (B == PageBlock::Peq) {
            const auto setPeq = PAGE_SETTER(setPeq);
            // The loop's band: a cached record's own band field could name another band.
            for (int band = 0; band < s.bands; ++band) {
                const vwData::peq eq = peqFromMsg(m_server.getPeq(h, band)).second;
                if constexpr (std::is_invocable_v<decltype(setPeq), Page&, const vwData::peq&, int, int, bool>)
                    setPeq(m_page, eq, ch, band, in);
                else
                    setPeq(m_page, &eq, ch, band, in);
            }
        }
        else if constexpr (B == PageBlock::PeqBypass)
            putBypass(PAGE_SETTER(setPeqBypass), h, RtFid::Peq, ch, in);
        else if constexpr (B == PageBlock::DelayBypass)
            putBypass(PAGE_SETTER(setDelayBypass), h, RtFid::Delay, ch, in);
        else if constexpr (B == PageBlock::CompBypass)
            putBypass(PAGE_SETTER(setCompBypass), h, RtFid::Comp, ch, in);
        else if constexpr (B == PageBlock::LimitBypass)
            putBypass(PAGE_SETTER(setLimitBypass), h, RtFid::Limit, ch, in);
        else if constexpr (B == PageBlock::ExpandBypass)
            putBypass(PAGE_SETTER(setExpandBypass), h, RtFid::Expand, ch, in);
        else if constexpr (B == PageBlock::FeedbackBypass)
            putBypass(PAGE_SETTER(setFeedbackBypass), h, RtFid::Feedback, ch, in);
        else if constexpr (B == PageBlock::NoiseGateBypass)
            putBypass(PAGE_SETTER(setNoiseGateBypass), h, RtFid::NoiseGate, ch, in);
        else if constexpr (B == PageBlock::SigGenBypass)
            putBypass(PAGE_SETTER(setSigGenBypass), h, RtFid::SigGen, ch, in);
        else if constexpr (B == PageBlock::FirBypass)
            putBypass(PAGE_SETTER(setFirBypass), h, RtFid::Fir, ch, in);
#undef PAGE_SETTER
    }

    const rtSvr& m_server;
    const std::string m_key;
    Page& m_page;
};
