// Binds the sSevraTQ508RWView page: the frame, the shared edits and four bypass switches.
#include "orvikview/app/shell/sevraTQ508RWHooker.h"

#include "common/RtFid.h"
#include "orvikview/pages/sSevraTQ508RWView.h"

// Connects one device page to the handlers of the base class: first the frame and the shared
// channel and filter edits, then a table of bypass signals that all end in onBypass, told apart by
// a block code.
void sevraTQ508RWHooker::bind(const DevicePageContext& ctx, sSevraTQ508RWView* page)
{
    m_ctx = ctx;
    using P = sSevraTQ508RWView;
    bindFrame(page);
    bindChannelEdits(page);
    bindFilterEdits(page);
    const std::pair<void (P::*)(int, bool, bool), RtFid> bypasses[] = {{&P::onsigPeqBypass, RtFid::Peq},
                                                                       {&P::onsigDelayBypass, RtFid::Delay},
                                                                       {&P::onsigCompBypass, RtFid::Comp},
                                                                       {&P::onsigLimitBypass, RtFid::Limit}};
    for (const auto& [signal, block] : bypasses) {
        const uint8_t code = fidByte(block);
        // Each lambda holds its own copy of code, so a switch still names its block after the loop
        // has ended.
        connect(page, signal, this, [this, page, code](int i, bool in, bool b) { onBypass(*page, i, in, code, b); });
    }
}
