// Where a sevra session finds the GUI and its units: link endpoint, discovery targets, bind address.
#include "backends/sevralib/session/SessionOptions.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace sevra {

namespace {

void complain(SessionOptions& o, const char* variable, const char* value, const char* what)
{
    std::string line = std::string(variable) + "=\"" + value + "\" ignored: " + what;
    std::fprintf(stderr, "%s\n", line.c_str());
    // Comes after the print because the move gives the text away.
    o.warnings.push_back(std::move(line));
}

std::optional<int> milliseconds(std::string_view text)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must fill the whole text: "300ms" stops early and is refused, as are an empty
    // text, a leading blank and a value too large for int.
    if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > 60000)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<std::string> SessionOptions::parseBindIp(std::string_view text)
{
    return qimo::parseBindIp(text);
}

std::optional<std::vector<DiscoveryTarget>> SessionOptions::parseTargets(std::string_view text)
{
    return qimo::parseTargets(text, kDefaultDiscoveryPort);
}

std::optional<SessionOptions::Timing> SessionOptions::parseTiming(std::string_view text)
{
    Timing t;
    const std::size_t comma = text.find(',');
    // Without a comma the length is npos, so the whole text is the period.
    const auto period = milliseconds(text.substr(0, comma));
    if (!period)
        return std::nullopt;
    // Must run before pollPeriodMs is overwritten, since it scales by the default period. A period
    // of 600 gives 600 * 100 / 300 = 200; a period of 2 gives 0, raised to 1.
    t.levelReplyWaitMs = std::max(1, *period * t.levelReplyWaitMs / t.pollPeriodMs);
    t.pollPeriodMs = *period;
    if (comma != std::string_view::npos) {
        // Everything after the first comma must be one number, so "300," and "300,100,5" are both
        // refused.
        const auto wait = milliseconds(text.substr(comma + 1));
        if (!wait)
            return std::nullopt;
        t.levelReplyWaitMs = *wait;
    }
    // Also checks the derived wait: a period of 1 gets a wait of 1 and is refused.
    if (t.levelReplyWaitMs >= t.pollPeriodMs)
        return std::nullopt;
    return t;
}

SessionOptions SessionOptions::fromEnvironment()
{
    SessionOptions o;
    o.link = qimo::LinkEndpoint::fromEnvironment();
    if (const char* v = std::getenv(kDiscoveryVariable)) {
        if (auto targets = parseTargets(v)) {
            o.discovery = std::move(*targets);
        } else {
            complain(o, kDiscoveryVariable, v, "not a list of ip[:port]; discovery sends nothing");
            o.discovery.clear();
        }
    }
    if (const char* v = std::getenv(kBindVariable)) {
        // On a refused address bindIp stays empty, unlike the discovery list, which is cleared.
        if (auto ip = parseBindIp(v))
            o.bindIp = std::move(*ip);
        else
            complain(o, kBindVariable, v, "not an IPv4 address");
    }
    if (const char* v = std::getenv(kPollVariable)) {
        // The timing is replaced only as a whole, so a bad wait after a good period leaves both
        // defaults in place.
        if (auto timing = parseTiming(v))
            o.timing = *timing;
        else
            complain(o, kPollVariable, v, "not \"period[,replyWait]\" in milliseconds");
    }
    return o;
}

} // namespace sevra
