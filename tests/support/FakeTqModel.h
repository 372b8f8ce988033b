// The parameter model of a fake TQ unit: what its get requests answer and its sets change.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fakes {

enum class TqModel { TQ508RW, TQ61W };

// Plain data with no lock and no socket; the unit that plays it serializes every call.
class FakeTqModel
{
public:
    FakeTqModel(TqModel kind, std::string name, std::string devId, std::string reportedIp, uint16_t routingPort,
                bool answerSets);

    // --- identity ---
    TqModel kind() const { return m_kind; }
    const std::string& devId() const { return m_devId; }
    const std::string& name() const { return m_name; }
    void setName(const std::string& name);
    void setReportedIp(const std::string& ip); // the "ip" the discovery reply claims

    // --- parameters ---
    void setBlock(const std::string& nodeId, const std::string& portIndex, const std::string& procIndex,
                  nlohmann::json obj);
    nlohmann::json block(const std::string& nodeId, const std::string& portIndex, const std::string& procIndex) const;
    void eraseBlock(const std::string& nodeId, const std::string& portIndex, const std::string& procIndex);
    void setBypass(const std::string& nodeId, const std::string& portIndex, const std::string& procIndex,
                   const std::string& val);
    void setEq(const std::string& nodeId, const std::string& portIndex, int eqIndex, nlohmann::json obj);
    nlohmann::json eq(const std::string& nodeId, const std::string& portIndex, int eqIndex) const;
    // family: "Mute", "Inverse", "GainDb", "VolumeDb"
    void setPortArrays(const std::string& family, std::vector<std::string> in, std::vector<std::string> out);
    std::vector<std::string> portArray(const std::string& family, bool output) const;
    // The input channel (port 4): a peaking band and the gain, as the unit writes numbers.
    void setInputBand(int band, double freq, double gainDb);
    void setInputGain(double db);
    void setPresetFiles(std::vector<std::string> nameArr);
    std::vector<std::string> presetFiles() const;
    void setDefaultFile(const std::string& name);
    std::string defaultFile() const;
    void setMcastRx(nlohmann::json arr);
    void setFir(nlohmann::json firObj); // the FIR "obj" of the configuration reply
    nlohmann::json fir() const;

    // --- protocol ---
    // The reply to a request (nullptr when the unit gives none).
    nlohmann::json replyTo(const nlohmann::json& request) const;
    std::string configReplyText() const; // the TCP "getConfig" reply text
    // What a set request changes in the model.
    void applySet(const nlohmann::json& request);

private:
    void seed();
    std::string arrayKey(const std::string& family, bool output) const;

    TqModel m_kind;
    std::string m_name;
    std::string m_devId;
    std::string m_reportedIp;
    uint16_t m_routingPort;
    bool m_answerSets;
    std::map<std::string, nlohmann::json> m_blocks; // "n/p/proc" -> obj
    std::map<std::string, std::string> m_bypass;    // "n/p/proc" -> val
    std::map<std::string, nlohmann::json> m_eqs;    // "n/p/eq" -> obj
    std::map<std::string, std::vector<std::string>> m_arrays;
    std::vector<std::string> m_presetFiles;
    std::string m_defaultFile;
    nlohmann::json m_mcastRx = nlohmann::json::array();
    nlohmann::json m_fir;
};

} // namespace fakes
