// GUI commands of the TQ61W session: parameters, presets, files, sync, routes, rename, virtual units.
#include "backends/sevralib/session/TQ61wBox.h"

#include "backends/sevralib/commands/SessionCommands.h"

using M = TQ61wBox::Model;
using namespace sevra::commands;

// Passes this session, the path and the pause unchanged to the command template shared through the
// model type M, and returns its int as it is. The message handlers below do the same with their
// JSON, so a change in how a command behaves belongs in SessionCommands and affects every model
// that instantiates it.
int TQ61wBox::applyScene(const std::string& path, int pauseMs)
{
    return sevra::commands::SessionCommands<M>::applyScene(*this, path, pauseMs);
}

void TQ61wBox::onReadDeviceRename(const nlohmann::json& msg)
{
    SessionCommands<M>::deviceRename(*this, msg);
}
void TQ61wBox::onReadCreateVir(const nlohmann::json& msg)
{
    SessionCommands<M>::createVirtual(*this, msg);
}
void TQ61wBox::onReadFileSave(const nlohmann::json& msg)
{
    SessionCommands<M>::fileSave(*this, msg);
}
void TQ61wBox::onReadFileImport(const nlohmann::json& msg)
{
    // An import also receives commandHooks(), as presetInvoke does below; the other preset and
    // file handlers pass only the session and the message.
    SessionCommands<M>::fileImport(*this, msg, commandHooks());
}
void TQ61wBox::onReadPresetSave(const nlohmann::json& msg)
{
    SessionCommands<M>::presetSave(*this, msg);
}
void TQ61wBox::onReadPresetSaveAs(const nlohmann::json& msg)
{
    SessionCommands<M>::presetSaveAs(*this, msg);
}
void TQ61wBox::onReadPresetRename(const nlohmann::json& msg)
{
    SessionCommands<M>::presetRename(*this, msg);
}
void TQ61wBox::onReadPresetRemove(const nlohmann::json& msg)
{
    SessionCommands<M>::presetRemove(*this, msg);
}
void TQ61wBox::onReadPresetInvoke(const nlohmann::json& msg)
{
    SessionCommands<M>::presetInvoke(*this, msg, commandHooks());
}

void TQ61wBox::onReadMute(const nlohmann::json& msg)
{
    // From here to onReadBypass the handlers differ only in the RtFid they pass. That id tells the
    // shared setter which parameter the message belongs to, so handler and id must stay paired
    // when one is added or copied.
    SessionCommands<M>::setter(*this, RtFid::Mute, msg);
}
void TQ61wBox::onReadInv(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Inv, msg);
}
void TQ61wBox::onReadGain(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Gain, msg);
}
void TQ61wBox::onReadDelay(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Delay, msg);
}
void TQ61wBox::onReadComp(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Comp, msg);
}
void TQ61wBox::onReadLimit(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Limit, msg);
}
void TQ61wBox::onReadHpf(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Hpf, msg);
}
void TQ61wBox::onReadLpf(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Lpf, msg);
}
void TQ61wBox::onReadPeq(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Peq, msg);
}
void TQ61wBox::onReadExpand(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Expand, msg);
}
void TQ61wBox::onReadFeedback(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Feedback, msg);
}
void TQ61wBox::onReadNoiseGate(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::NoiseGate, msg);
}
void TQ61wBox::onReadSigGen(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::SigGen, msg);
}
void TQ61wBox::onReadFir(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Fir, msg);
}
void TQ61wBox::onReadBypass(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Bypass, msg);
}

void TQ61wBox::onReadAES67Route(const nlohmann::json& msg)
{
    SessionCommands<M>::aes67Route(*this, msg);
}
void TQ61wBox::onReadDeviceSync(const nlohmann::json& msg)
{
    SessionCommands<M>::deviceSync(*this, msg);
}

void TQ61wBox::onReadLed(const nlohmann::json& msg)
{
    // Without a header there is no unit address to look up, so the handler ends before it reads
    // the switch value.
    const auto h = headerOf(*this, msg, "Led");
    if (!h)
        return;
    const bool on = rtmsg::parseSwitch(msg);
    // The lookup can come back without a head. The return that follows is needed because the log
    // line dereferences snap.head to print the unit's name.
    const auto snap = M::find(h->composeAddr);
    if (!snap.head)
        return;
    // Logged before the virtual check, so switching the LED of a virtual unit leaves a log entry
    // too, although setLed is then skipped.
    logAt(FileLogger::Info, __LINE__, "[{}] LED EnableFlag={}", snap.head->nameText(), on ? 1 : 0);
    // The run loop sends the keep-alive to every unit in the set; a virtual unit gets nothing.
    if (!snap.isVirtual)
        setLed(h->composeAddr, on);
}
