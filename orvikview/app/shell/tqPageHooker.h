// What the two TQ page hookers share: each handler reads the page's device key when its signal
// arrives, finds the devices the edit concerns, converts the value and calls the server's sender.
#pragma once

#include "orvikview/controls/vwData.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <set>
#include <string>

class MainWnd;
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

    MainWnd* m_wnd = nullptr;
};
