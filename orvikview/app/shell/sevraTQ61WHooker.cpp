// Binds the sSevraTQ61WView page: the shared paths plus the blocks only this page has.
#include "orvikview/app/shell/sevraTQ61WHooker.h"

#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "orvikview/app/link/rtSvr.h"
#include "orvikview/pages/PayloadConverters.h"
#include "orvikview/pages/sSevraTQ61WView.h"

// Connects a device page to the backend server, using the base class for the shared edits and its
// own handlers for the remaining blocks. Each of these handlers first asks hasDevice and sends
// nothing if that fails, then converts the page's value where needed and builds a header from
// address, channel and side. Most edits go out once per address returned by groupFriends; the LED
// goes to the page's device alone. m_ctx is stored before any connection because the handlers
// reach the server through it.
void sevraTQ61WHooker::bind(const DevicePageContext& ctx, sSevraTQ61WView* page)
{
    m_ctx = ctx;
    using P = sSevraTQ61WView;
    connect(page, &P::onsigLed, this, [this, page](bool on) { onLed(*page, on); });
    bindFrame(page);
    bindChannelEdits(page);
    connect(page, &P::onsigExpand, this, [this, page](int i, bool in, vwData::drc d) { onExpand(*page, i, in, d); });
    connect(page, &P::onsigFeedback, this, [this, page](int i, bool in, int l) { onFeedback(*page, i, in, l); });
    connect(page, &P::onsigSigGen, this, [this, page](int i, bool in, vwData::sigGen g) { onSigGen(*page, i, in, g); });
    connect(page, &P::onsigNoiseGate, this,
            [this, page](int i, bool in, vwData::noiseGate g) { onNoiseGate(*page, i, in, g); });
    connect(page, &P::onsigFir, this, [this, page](int i, bool in, vwData::firData f) { onFir(*page, i, in, f); });
    bindFilterEdits(page);
    // The block code of a bypass is the command code of the block it switches.
    const std::pair<void (P::*)(int, bool, bool), RtFid> bypasses[] = {{&P::onsigPeqBypass, RtFid::Peq},
                                                                       {&P::onsigDelayBypass, RtFid::Delay},
                                                                       {&P::onsigCompBypass, RtFid::Comp},
                                                                       {&P::onsigLimitBypass, RtFid::Limit},
                                                                       {&P::onsigExpandBypass, RtFid::Expand},
                                                                       {&P::onsigFeedbackBypass, RtFid::Feedback},
                                                                       {&P::onsigNoiseGateBypass, RtFid::NoiseGate},
                                                                       {&P::onsigSigGenBypass, RtFid::SigGen},
                                                                       {&P::onsigFirBypass, RtFid::Fir}};
    for (const auto& [signal, block] : bypasses) {
        const uint8_t code = fidByte(block);
        // The code is copied into the lambda, so one handler serves all the switches and each call
        // still names its own block.
        connect(page, signal, this, [this, page, code](int i, bool in, bool b) { onBypass(*page, i, in, code, b); });
    }
}

void sevraTQ61WHooker::onLed(const tqPageFrame& page, bool on)
{
    // The text names the feature for the check; on false the edit ends here and no command leaves.
    if (!hasDevice(page, "LED"))
        return;
    m_ctx.server->setLed(page.composeAddr, on);
}

// Sends a single command that carries the page's own address in the header and the friends as a
// set, so the server does the spreading. The other group edits below loop over the friends
// themselves.
void sevraTQ61WHooker::onExpand(const tqPageFrame& page, int idx, bool isin, const vwData::drc& drc)
{
    if (!hasDevice(page, "expander"))
        return;
    RtHeader header(page.composeAddr, idx, isin, 1);
    m_ctx.server->setExpand(header, drcToMsg(drc), groupFriends(page.composeAddr));
}

void sevraTQ61WHooker::onFeedback(const tqPageFrame& page, int idx, bool isin, int level)
{
    if (!hasDevice(page, "feedback suppressor"))
        return;
    rtmsg::FeedbackParam fb;
    fb.level = level;
    // One command per address, each with its own header, while channel and side stay the same. The
    // loop is the only sender, so exactly the addresses in groupFriends are reached.
    for (const std::string& key : groupFriends(page.composeAddr))
        m_ctx.server->setFeedback(RtHeader(key, idx, isin, 1), fb);
}

void sevraTQ61WHooker::onNoiseGate(const tqPageFrame& page, int idx, bool isin, const vwData::noiseGate& data)
{
    if (!hasDevice(page, "noise gate"))
        return;
    // Converted once before the loop, so every friend gets identical settings.
    const rtmsg::NoiseGateParam gate = noiseGateToMsg(data);
    for (const std::string& key : groupFriends(page.composeAddr))
        m_ctx.server->setNoiseGate(RtHeader(key, idx, isin, 1), gate);
}

void sevraTQ61WHooker::onSigGen(const tqPageFrame& page, int idx, bool isin, const vwData::sigGen& data)
{
    if (!hasDevice(page, "signal generator"))
        return;
    const rtmsg::SigGenParam gen = sigGenToMsg(data);
    for (const std::string& key : groupFriends(page.composeAddr))
        m_ctx.server->setSigGen(RtHeader(key, idx, isin, 1), gen);
}

// Replaces the coefficients on each friend by reading its record, changing one field and sending
// the record back.
void sevraTQ61WHooker::onFir(const tqPageFrame& page, int idx, bool isin, const vwData::firData& data)
{
    if (!hasDevice(page, "FIR"))
        return;
    for (const std::string& key : groupFriends(page.composeAddr)) {
        const RtHeader header(key, idx, isin, 1);
        // Has to be fetched inside the loop: a record read once would carry one device's other FIR
        // fields over to all its friends.
        rtmsg::FirParam fir = m_ctx.server->getFir(header);
        fir.coefs = data.coeffs;
        m_ctx.server->setFir(header, fir);
    }
}
