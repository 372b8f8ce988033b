// GUI commands of the TQ508RW session: parameters, presets, files, sync, routes, rename, virtual units.
#include "backends/sevralib/session/TQ508rwBox.h"

#include "backends/sevralib/commands/SessionCommands.h"

using M = TQ508rwBox::Model;
using namespace sevra::commands;

// Passes the GUI commands and the scene transfer on to the SessionCommands templates, instantiated
// for this session's Model, with the session itself as first argument. The JSON message goes
// through unchanged and unchecked here, so its handling lies entirely with the templates. The ten
// parameter commands share one setter and differ only in the RtFid they pass; file import and
// preset invoke also hand over commandHooks().
int TQ508rwBox::applyScene(const std::string& path, int pauseMs)
{
    // The qualified name is needed: a plain applyScene would find this method again instead of the
    // template's function.
    return sevra::commands::SessionCommands<M>::applyScene(*this, path, pauseMs);
}

void TQ508rwBox::onReadDeviceRename(const nlohmann::json& msg)
{
    SessionCommands<M>::deviceRename(*this, msg);
}
void TQ508rwBox::onReadCreateVir(const nlohmann::json& msg)
{
    SessionCommands<M>::createVirtual(*this, msg);
}
void TQ508rwBox::onReadFileSave(const nlohmann::json& msg)
{
    SessionCommands<M>::fileSave(*this, msg);
}
void TQ508rwBox::onReadFileImport(const nlohmann::json& msg)
{
    // Unlike saving a file, importing one also passes the session's hooks to the template.
    SessionCommands<M>::fileImport(*this, msg, commandHooks());
}
void TQ508rwBox::onReadPresetSave(const nlohmann::json& msg)
{
    SessionCommands<M>::presetSave(*this, msg);
}
void TQ508rwBox::onReadPresetSaveAs(const nlohmann::json& msg)
{
    SessionCommands<M>::presetSaveAs(*this, msg);
}
void TQ508rwBox::onReadPresetRename(const nlohmann::json& msg)
{
    SessionCommands<M>::presetRename(*this, msg);
}
void TQ508rwBox::onReadPresetRemove(const nlohmann::json& msg)
{
    SessionCommands<M>::presetRemove(*this, msg);
}
void TQ508rwBox::onReadPresetInvoke(const nlohmann::json& msg)
{
    // The one preset command that passes the hooks; save, save as, rename and remove work from the
    // session and message alone.
    SessionCommands<M>::presetInvoke(*this, msg, commandHooks());
}

void TQ508rwBox::onReadMute(const nlohmann::json& msg)
{
    // The RtFid tells the shared setter which parameter the message is about, so it must match the
    // handler it is called from.
    SessionCommands<M>::setter(*this, RtFid::Mute, msg);
}
void TQ508rwBox::onReadInv(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Inv, msg);
}
void TQ508rwBox::onReadGain(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Gain, msg);
}
void TQ508rwBox::onReadDelay(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Delay, msg);
}
void TQ508rwBox::onReadComp(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Comp, msg);
}
void TQ508rwBox::onReadLimit(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Limit, msg);
}
void TQ508rwBox::onReadHpf(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Hpf, msg);
}
void TQ508rwBox::onReadLpf(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Lpf, msg);
}
void TQ508rwBox::onReadPeq(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Peq, msg);
}
void TQ508rwBox::onReadBypass(const nlohmann::json& msg)
{
    SessionCommands<M>::setter(*this, RtFid::Bypass, msg);
}

void TQ508rwBox::onReadAES67Route(const nlohmann::json& msg)
{
    // Routes have a template function of their own and do not go through the setter, so no RtFid
    // is passed.
    SessionCommands<M>::aes67Route(*this, msg);
}
void TQ508rwBox::onReadDeviceSync(const nlohmann::json& msg)
{
    SessionCommands<M>::deviceSync(*this, msg);
}
