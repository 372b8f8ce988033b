// One network-audio stream as the backends report it and the GUI's route table shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/kyv/aes67_summary.h"

namespace kyv {

struct aes67_ds;
using aes67ptr = std::shared_ptr<aes67_ds>;

struct aes67_ds {
    int32_t reserved = 0; // not carried
    int32_t aes67ChannelCounts = 0;
    uint32_t aes67RtpPort = 0;
    uint64_t aes67Mediaclk = 0;
    std::string aes67DevIp;
    std::string aes67McastIp;
    std::string aes67Keyword;
    std::string aes67SessionName;
    std::string rawText; // the announcement text the discovery keeps; not carried
    std::string devname;
    std::string devaddr; // "<usecom><-F:<aes67McastIp>": the stream's key everywhere
    std::string usecom;  // "<aes67DevIp>:<aes67RtpPort>"
    uint32_t sampleByteNum = 3;
    uint32_t sampleRate = 48000;

    // A default record in one allocation with its control block.
    static aes67ptr create();

    // usecom and devaddr from the other fields; done whenever a record is filled from a source.
    void deriveKeys();
    // Fills the six described fields from a unit's description, then the keys.
    void assignRoute(const aes67_summary& s);
    aes67_summary toSummary() const;
};

// The twelve carried members at the top level of a message object.
void to_json(nlohmann::json& j, const aes67_ds& s);
// Reads the twelve members; throws on a missing member or a wrong type.
void from_json(const nlohmann::json& j, aes67_ds& s);

} // namespace kyv
