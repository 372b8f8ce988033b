#include "orvikview/app/shell/sevraTQ508RWHooker.h"

#include "common/RtFid.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/pages/sSevraTQ508RWView.h"

void sevraTQ508RWHooker::bind(MainWnd* wnd)
{
    m_wnd = wnd;
    sSevraTQ508RWView* page = wnd->tq508rwPage();
    using P = sSevraTQ508RWView;
    bindFrame(page);
    connect(page, &P::onsigMute, this, [this, page](int i, bool in, bool v) { onMute(*page, i, in, v); });
    connect(page, &P::onsigInverse, this, [this, page](int i, bool in, bool v) { onInverse(*page, i, in, v); });
    connect(page, &P::onsigDb, this, [this, page](int i, bool in, double v) { onDb(*page, i, in, v); });
    connect(page, &P::onsigDelay, this, [this, page](int i, bool in, vwData::delay d) { onDelay(*page, i, in, d); });
    connect(page, &P::onsigCompress, this,
            [this, page](int i, bool in, vwData::drc d) { onCompress(*page, i, in, d); });
    connect(page, &P::onsigLimit, this, [this, page](int i, bool in, vwData::drc d) { onLimit(*page, i, in, d); });
    connect(page, &P::onsigHpf, this, [this, page](int i, bool in, vwData::hlpf_pair v) { onHpf(*page, i, in, v); });
    connect(page, &P::onsigLpf, this, [this, page](int i, bool in, vwData::hlpf_pair v) { onLpf(*page, i, in, v); });
    connect(page, &P::onsigPeq, this,
            [this, page](int i, bool in, int eqid, vwData::peq eq) { onPeq(*page, i, in, eqid, eq); });
    const std::pair<void (P::*)(int, bool, bool), RtFid> bypasses[] = {{&P::onsigPeqBypass, RtFid::Peq},
                                                                       {&P::onsigDelayBypass, RtFid::Delay},
                                                                       {&P::onsigCompBypass, RtFid::Comp},
                                                                       {&P::onsigLimitBypass, RtFid::Limit}};
    for (const auto& [signal, block] : bypasses) {
        const uint8_t code = fidByte(block);
        connect(page, signal, this, [this, page, code](int i, bool in, bool b) { onBypass(*page, i, in, code, b); });
    }
}
