// Per-channel record holder that each block view takes as its second base.
//
// Spell the base exactly as viewDataMans<vwData::drc> (or <level_idx_t>, <vwData::peqCurveVector>...)
// in the view's declaration: moc takes that spelling as the name qobject_cast-style lookups use.
#pragma once

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/controls/vwData.h"

#include <vector>

template <typename T>
struct viewDataMans {
    // More channels than any unit has; a count beyond it is a caller's fault, not a size to allocate.
    static constexpr int g_maxCount = 1024;

    int m_index = 0;
    std::vector<T> m_items;

    viewDataMans() { registerVwDataTypes(); }
    virtual ~viewDataMans() = default;

    // count copies of item, one per channel; m_index stays. A negative or huge count is refused
    // with a log line and the held records are kept (an exception here would end the GUI).
    virtual void setData(int count, const T& item)
    {
        if (count < 0 || count > g_maxCount) {
            GuiLog::warn(QStringLiteral("channel data refused: count %1 outside 0..%2").arg(count).arg(g_maxCount));
            return;
        }
        std::vector<T> fresh(static_cast<size_t>(count), item); // built first: item may be one of ours
        m_items.swap(fresh);
    }

    virtual void setIndex(int chaidx) { m_index = chaidx; }

    // The record of a channel, or null when the channel is outside the held records.
    T* itemAt(int chaidx)
    {
        if (chaidx < 0 || static_cast<size_t>(chaidx) >= m_items.size())
            return nullptr;
        return &m_items[static_cast<size_t>(chaidx)];
    }
    const T* itemAt(int chaidx) const { return const_cast<viewDataMans*>(this)->itemAt(chaidx); }
};
