// What the two TQ page hookers share: each handler reads the page's device key when its signal
// arrives, finds the devices the edit concerns, converts the value and calls the server's sender.
#pragma once

#include "orvikview/app/shell/DevicePageContext.h"
#include "orvikview/controls/vwData.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <set>
#include <string>

class tqPageFrame;

class tqPageHooker : public QObject
{
    Q_OBJECT

public:
    tqPageHooker(const tqPageHooker&) = delete;
    tqPageHooker& operator=(const tqPageHooker&) = delete;

protected:
    tqPageHooker() = default;

    // Connects the frame's signals (return, file, rename and preset actions) in their order.
    void bindFrame(tqPageFrame* page);
    // Connects the strip and dynamics edits both pages have: mute, polarity, level, delay,
    // compressor and limiter, in that order.
    template <class Page>
    void bindChannelEdits(Page* page)
    {
        connect(page, &Page::onsigMute, this, [this, page](int i, bool in, bool v) { onMute(*page, i, in, v); });
        connect(page, &Page::onsigInverse, this, [this, page](int i, bool in, bool v) { onInverse(*page, i, in, v); });
        connect(page, &Page::onsigDb, this, [this, page](int i, bool in, double v) { onDb(*page, i, in, v); });
        connect(page, &Page::onsigDelay, this,
                [this, page](int i, bool in, vwData::delay d) { onDelay(*page, i, in, d); });
        connect(page, &Page::onsigCompress, this,
                [this, page](int i, bool in, vwData::drc d) { onCompress(*page, i, in, d); });
        connect(page, &Page::onsigLimit, this,
                [this, page](int i, bool in, vwData::drc d) { onLimit(*page, i, in, d); });
    }
    // Connects the filter edits both pages have: high-pass, low-pass and PEQ, in that order.
    template <class Page>
    void bindFilterEdits(Page* page)
    {
        connect(page, &Page::onsigHpf, this,
                [this, page](int i, bool in, vwData::hlpf_pair v) { onHpf(*page, i, in, v); });
        connect(page, &Page::onsigLpf, this,
                [this, page](int i, bool in, vwData::hlpf_pair v) { onLpf(*page, i, in, v); });
        connect(page, &Page::onsigPeq, this,
                [this, page](int i, bool in, int eqid, vwData::peq eq) { onPeq(*page, i, in, eqid, eq); });
    }

    // Shapes of the handlers. Each refuses a page with no device key, with a log line.
    void onSaveToPc(const tqPageFrame& page, const QString& path);
    void onLoadFromPc(const tqPageFrame& page, const QString& path);
    void onDeviceRename(const tqPageFrame& page, const QString& name);
    void onPresetSave(const tqPageFrame& page, int no);
    void onPresetRemove(const tqPageFrame& page, int no);
    void onPresetCall(const tqPageFrame& page, int no);
    void onPresetSaveas(const tqPageFrame& page, int src, int dest);
    void onPresetRename(const tqPageFrame& page, int no, const QString& name);
    void onMute(const tqPageFrame& page, int idx, bool isin, bool v);
    void onInverse(const tqPageFrame& page, int idx, bool isin, bool v);
    void onDb(const tqPageFrame& page, int idx, bool isin, double v);
    void onDelay(const tqPageFrame& page, int idx, bool isin, const vwData::delay& delay);
    void onCompress(const tqPageFrame& page, int idx, bool isin, const vwData::drc& drc);
    void onLimit(const tqPageFrame& page, int idx, bool isin, const vwData::drc& drc);
    void onHpf(const tqPageFrame& page, int idx, bool isin, const vwData::hlpf_pair& v);
    void onLpf(const tqPageFrame& page, int idx, bool isin, const vwData::hlpf_pair& v);
    void onPeq(const tqPageFrame& page, int idx, bool isin, int eqid, const vwData::peq& eq);
    void onBypass(const tqPageFrame& page, int idx, bool isin, uint8_t blockCode, bool bypass);

    // The page's device key, or false (with a log line naming the signal) when it has none.
    bool hasDevice(const tqPageFrame& page, const char* what) const;
    // Group or array friends, less the keys the server does not know (each logged); always
    // holds the page's own device.
    std::set<std::string> groupFriends(const std::string& key) const;
    std::set<std::string> arrayFriends(const std::string& key) const;
    // Status text `id` with its placeholders filled; text 12 (offline) when no link serves the
    // device, so no success is shown for a message that was not written.
    void showStatus(const tqPageFrame& page, int id, const QStringList& args);

    DevicePageContext m_ctx;
};
