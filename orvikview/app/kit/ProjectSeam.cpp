/*
 * Answers queries as if the device belonged to no group or line array, and turns updates into
 * debug lines sent through GuiLog. No state is kept, so calls may come in any order and a mute or
 * rename has no effect on later answers.
 */
#include "orvikview/app/kit/ProjectSeam.h"

#include "orvikview/app/kit/GuiLog.h"

namespace {

QString keyText(const std::string& composeAddr)
{
    // Passes the length explicitly, so a zero byte in the address does not cut the text short.
    return QString::fromUtf8(composeAddr.data(), int(composeAddr.size()));
}

} // namespace

std::set<std::string> DefaultProjectSeam::groupFriendsOf(const std::string& composeAddr) const
{
    // The set holds the device itself rather than being empty, so a caller looping over the
    // friends still reaches it.
    return {composeAddr};
}

std::set<std::string> DefaultProjectSeam::arrayFriendsOf(const std::string& composeAddr) const
{
    return {composeAddr};
}

void DefaultProjectSeam::setUnitMute(const std::string& composeAddr, bool mute)
{
    GUI_LOG(GuiLog::Debug, QStringLiteral("no project: unit mute %1 %2").arg(keyText(composeAddr)).arg(mute));
}

void DefaultProjectSeam::setUnitLight(const std::string& composeAddr, bool on)
{
    GUI_LOG(GuiLog::Debug, QStringLiteral("no project: unit light %1 %2").arg(keyText(composeAddr)).arg(on));
}

void DefaultProjectSeam::saveArrayOf(const std::string& composeAddr)
{
    GUI_LOG(GuiLog::Debug, QStringLiteral("no project: array save of %1").arg(keyText(composeAddr)));
}

void DefaultProjectSeam::dev_rename(const QString& composeAddr, const QString& name)
{
    // The two-argument arg() replaces both places in one pass, so a "%1" typed into a name or
    // address stays as it is.
    GUI_LOG(GuiLog::Debug, QStringLiteral("no project: rename %1 to %2").arg(composeAddr, name));
}

std::string DefaultProjectSeam::arrayNameOf(const std::string&) const
{
    return std::string();
}

int DefaultProjectSeam::unitIdOf(const std::string&) const
{
    return -1;
}

void DefaultProjectSeam::add_dev_type(const QString& ty1, const QString& ty2)
{
    GUI_LOG(GuiLog::Debug, QStringLiteral("no project: device type %1/%2").arg(ty1, ty2));
}

void DefaultProjectSeam::add_new_device(const kyv::devheader_ptr& header)
{
    // Tested before composeAddr() is read through the pointer; a null header is dropped without a
    // log line.
    if (header == nullptr)
        return;
    GUI_LOG(GuiLog::Debug, QStringLiteral("no project: new device %1").arg(keyText(header->composeAddr())));
}
