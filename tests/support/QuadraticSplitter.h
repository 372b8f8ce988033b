// The plain stream splitter that re-parses the buffer's prefix at every "}": the reference
// the linear splitter must agree with, and the baseline of its benchmark.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/rtmsg_link.h"

namespace fakes {

inline rtmsg::SplitResult quadraticSplit(std::string& buf, std::vector<nlohmann::json>& out)
{
    rtmsg::SplitResult r;
    if (buf.empty())
        return r;
    if (buf.front() != '{') {
        r.count = -1;
        r.error = "header error";
        return r;
    }
    std::size_t i = 0;
    while (i < buf.size()) {
        if (buf[i] == '}') {
            auto j = nlohmann::json::parse(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(i) + 1, nullptr,
                                           false, false);
            if (j.is_object()) {
                out.push_back(std::move(j));
                ++r.count;
                buf.erase(0, i + 1);
                i = 0;
                continue;
            }
        }
        ++i;
    }
    return r;
}

} // namespace fakes
