// One parameter command of the GUI as the handlers use it: the addressed channel and its value.
#include "backends/sevralib/commands/SetterCommand.h"

#include "common/rtmsg_link.h"

#include <exception>

namespace sevra {

namespace {

SetterValue readValue(RtFid code, const nlohmann::json& msg)
{
    switch (code) {
    case RtFid::Mute:
    case RtFid::Inv:
        return rtmsg::parseSwitch(msg);
    case RtFid::Gain:
        return rtmsg::parseGain(msg);
    case RtFid::Delay:
        return static_cast<uint32_t>(rtmsg::parseDelay(msg));
    case RtFid::Peq:
        return rtmsg::parsePeq(msg);
    case RtFid::Hpf:
    case RtFid::Lpf:
        return rtmsg::parseHlpf(msg);
    case RtFid::Fir:
        return rtmsg::parseFir(msg);
    case RtFid::Comp:
    case RtFid::Limit:
    case RtFid::Expand:
        return rtmsg::parseDrc(msg);
    case RtFid::Feedback:
        return rtmsg::parseFeedback(msg);
    case RtFid::NoiseGate:
        return rtmsg::parseNoiseGate(msg);
    case RtFid::SigGen:
        return rtmsg::parseSigGen(msg);
    case RtFid::Bypass:
        return rtmsg::parseBypass(msg);
    default:
        return std::monostate{};
    }
}

} // namespace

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
        cmd.value = readValue(code, msg);
    } catch (const std::exception& e) {
        return fail(std::string("bad payload: ") + e.what());
    }
    if (std::holds_alternative<std::monostate>(cmd.value))
        return fail("no parameter command");
    return cmd;
}

} // namespace sevra
