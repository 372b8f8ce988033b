// One parameter command of the GUI as the handlers use it: the addressed channel and its value.
#include "backends/sevralib/commands/SetterCommand.h"

#include "common/ParamPayload.h"
#include "common/rtmsg_link.h"

#include <exception>

namespace sevra {

// Turns a GUI message into a SetterCommand in two stages, the header first and then the payload,
// and stops at the first that fails. A std::exception from the payload reader is caught here, so
// the caller sees it as nullopt with a reason, like the other failures. The error text is written
// only when the caller passed a pointer for it.
std::optional<SetterCommand> readSetter(RtFid code, const nlohmann::json& msg, std::string* error)
{
    auto fail = [&](std::string why) -> std::optional<SetterCommand> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    std::string headerError;
    const auto header = rtmsg::parseHeader(msg, &headerError);
    if (!header)
        return fail("bad header: " + headerError);
    SetterCommand cmd;
    cmd.code = code;
    cmd.path = header->composeAddr;
    cmd.output = header->dir != 0;
    cmd.index = header->index;
    try {
        cmd.value = rtmsg::readParamPayload(code, msg);
    } catch (const std::exception& e) {
        return fail(std::string("bad payload: ") + e.what());
    }
    // monostate means the reader gave no value for this code, so a returned command holds a value.
    if (std::holds_alternative<std::monostate>(cmd.value))
        return fail("no parameter command");
    return cmd;
}

} // namespace sevra
