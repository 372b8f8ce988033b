// The link's device address "<type>/<model>/<address>": one parser and one builder for every program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kyv {

struct DeviceKey {
    std::string type;    // type word of the device line ("Speaker", "Digital Processor")
    std::string model;   // model word ("TQ61W", "TQ508RW", an LN model name)
    std::string address; // address within the line (an IP, a serial port, a virtual id)

    // A key of exactly three parts with a model and an address; nullopt for anything else
    // ("a/b", "a/b/c/d", "a//c", "a/b/").
    static std::optional<DeviceKey> parse(std::string_view key);

    // "<type>/<model>/<address>", the text `parse` reads back.
    std::string text() const;

    // The type word of any text: the part before the first "/", the whole text without one.
    static std::string typeOf(std::string_view key);

    // The model word of any text: the part between the first and the second "/", or up to the
    // end when there is no second one; empty without a "/". A word elsewhere in the key (an
    // address holding "3100", say) never counts as the model.
    static std::string modelOf(std::string_view key);

    // The address part of any text with at least two "/": the part after the second "/" up to
    // a third one; empty when there is none.
    static std::string addressOf(std::string_view key);

    bool operator==(const DeviceKey& o) const
    {
        return type == o.type && model == o.model && address == o.address;
    }
};

} // namespace kyv
