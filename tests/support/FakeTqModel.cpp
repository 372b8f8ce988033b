// The parameter model of a fake TQ unit: what its get requests answer and its sets change.
#include "tests/support/FakeTqModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace fakes {

using nlohmann::json;

namespace {

// Parameters are kept as JSON values and strings in maps keyed by text; replyTo() answers gets
// from them and applySet() writes sets into them. Both must build the same key, node/port/proc or
// family and direction, for a set to show up in a later get. replyTo() changes nothing, so a set
// takes effect only through applySet(), even when it gets a reply. seed() fills the maps at
// construction and the setters let a test replace values; no lock is taken here. Requests carry
// their numbers as strings, and a missing or non-string field reads as an empty string.
std::string str(const json& j, const char* key)
{
    if (j.is_object()) {
        auto it = j.find(key);
        if (it != j.end() && it->is_string())
            return it->get<std::string>();
    }
    return {};
}

// Fixed six decimals, so -1.5 becomes "-1.500000"; a test comparing text must expect this form.
std::string f6(double v)
{
    return fmt::format("{:.6f}", v);
}

// The flag goes out as the text "1" or "0", not as a JSON boolean, and type and order are whole
// numbers without decimals.
json hlpf(double freq, int type, int order, bool isHpf)
{
    return json{{"freq0", f6(freq)},
                {"isHpf", isHpf ? "1" : "0"},
                {"type", std::to_string(type)},
                {"order", std::to_string(order)}};
}

// The arguments come in another order than the JSON fields: comp(5.0, 200.0, -12.0, 4.0) means
// attack, release, trigger, ratio. The knee is fixed at "0".
json comp(double attack, double release, double trig, double ratio)
{
    return json{{"attackMs", f6(attack)},
                {"kneeDb", "0"},
                {"ratio", f6(ratio)},
                {"releaseMs", f6(release)},
                {"trigDb", f6(trig)}};
}

json eqObj(double freq, double gain, double bw, int type)
{
    return json{{"dbGain", f6(gain)}, {"freq0", f6(freq)}, {"qBwS", f6(bw)}, {"type", std::to_string(type)}};
}

// The separator keeps the parts apart, so "1", "23" can't meet "12", "3". A field missing from a
// request leaves its part empty, as in "0/4/", which matches no seeded entry.
std::string key3(const std::string& a, const std::string& b, const std::string& c)
{
    return a + "/" + b + "/" + c;
}

} // namespace

FakeTqModel::FakeTqModel(TqModel kind, std::string name, std::string devId, std::string reportedIp,
                         uint16_t routingPort, bool answerSets)
    : m_kind(kind), m_name(std::move(name)), m_devId(std::move(devId)), m_reportedIp(std::move(reportedIp)),
      m_routingPort(routingPort), m_answerSets(answerSets)
{
    // Runs after the initializers, since seed() picks its values by m_kind.
    seed();
}

void FakeTqModel::seed()
{
    // Distinct values everywhere, so a test sees which reply landed where.
    if (m_kind == TqModel::TQ508RW) {
        // Band 2 gets frequency 300, gain -4.5 and type 2.
        for (int b = 0; b < 4; ++b)
            m_eqs[key3("0", "4", std::to_string(b))] = eqObj(100.0 * (b + 1), -1.5 * (b + 1), 1.0, b % 3);
        // The key "0/4/1" also occurs in m_eqs and m_bypass; they are separate maps, so the
        // entries don't clash.
        m_blocks[key3("0", "4", "1")] = hlpf(45.0, 0, 4, true);
        m_blocks[key3("0", "4", "2")] = hlpf(18000.0, 1, 2, false);
        m_bypass[key3("0", "4", "0")] = "1";
        m_bypass[key3("0", "4", "1")] = "0";
        m_bypass[key3("0", "4", "2")] = "1";
        m_blocks[key3("2", "0", "0")] = json{{"delayNum", "480"}, {"maxNum", "24000"}};
        // Band 3 gets frequency 1300, gain 2.0 and type 1, values no input band has.
        for (int b = 0; b < 6; ++b)
            m_eqs[key3("2", "0", std::to_string(b))] = eqObj(1000.0 + 100.0 * b, 0.5 * (b + 1), 2.0, (b + 1) % 3);
        m_blocks[key3("2", "0", "2")] = hlpf(60.0, 2, 2, true);
        m_blocks[key3("2", "0", "3")] = hlpf(12000.0, 0, 8, false);
        m_blocks[key3("2", "0", "4")] = comp(5.0, 200.0, -12.0, 4.0);
        m_blocks[key3("2", "0", "5")] = json{{"limitDb", f6(-3.0)}};
        const char* outBypass[6] = {"1", "0", "1", "0", "1", "0"};
        for (int p = 0; p < 6; ++p)
            m_bypass[key3("2", "0", std::to_string(p))] = outBypass[p];
        // In the input arrays slot 4 is the one that differs, matching port "4" in the keys above
        // and the slot setInputGain() writes.
        m_arrays["Mute/in"] = {"0", "0", "0", "0", "1", "0", "0", "0"};
        m_arrays["Mute/out"] = {"0"};
        m_arrays["Inverse/in"] = {"0", "0", "0", "0", "0", "0", "0", "0"};
        m_arrays["Inverse/out"] = {"1"};
        m_arrays["GainDb/in"] = {"0", "0", "0", "0", f6(-6.0), "0", "0", "0"};
        m_arrays["GainDb/out"] = {f6(3.5)};
        // The text "-inf" works because values are strings; a JSON number can't express infinity.
        m_arrays["VolumeDb/in"] = {"-inf", "-inf", "-inf", "-inf", "-20", "-inf", "-inf", "-inf"};
        m_arrays["VolumeDb/out"] = {"-12.5"};
    } else {
        // Every kind other than TQ508RW gets this set: 16 input bands, frequencies from 25 to 400,
        // gains from -0.5 down to -8.0.
        for (int b = 0; b < 16; ++b)
            m_eqs[key3("0", "4", std::to_string(b))] = eqObj(25.0 * (b + 1), -0.5 * (b + 1), 1.0, b % 3);
        m_blocks[key3("0", "4", "1")] = hlpf(35.0, 1, 4, true);
        // The same key means different things by kind: "0/4/2" holds a delay here but a filter in
        // the branch above, so a test must pick its procIndex by model.
        m_blocks[key3("0", "4", "2")] = json{{"delayNum", "960"}, {"maxNum", "96000"}};
        m_blocks[key3("0", "4", "3")] = comp(3.0, 150.0, -18.0, 3.0);
        m_blocks[key3("0", "4", "4")] = json{{"freqShift", "5"}};
        // No block is seeded under "0/4/5": that slot's data lives in m_fir and is read through
        // getConfig, so a getBorderProc for it gets no reply.
        m_blocks[key3("0", "4", "6")] = json{{"limitDb", f6(-6.0)}};
        m_blocks[key3("0", "4", "7")] = comp(7.0, 300.0, -50.0, 2.0);
        m_blocks[key3("0", "4", "8")] = json{{"closeMs", "200"}, {"openMs", "10"}, {"trigDb", f6(-70.0)}};
        m_blocks[key3("0", "4", "9")] = json{{"freq", "1000"}, {"gainDb", f6(-20.0)}, {"mode", "1"}};
        for (int p = 0; p < 10; ++p)
            m_bypass[key3("0", "4", std::to_string(p))] = (p % 2) ? "1" : "0";
        // The output number is added to most values, so the two ports can be told apart: band 0
        // has frequency 500 on port 0 and 501 on port 1.
        for (int o = 0; o < 2; ++o) {
            const std::string port = std::to_string(o);
            m_blocks[key3("2", port, "0")] = json{{"delayNum", std::to_string(100 + o)}, {"maxNum", "24000"}};
            for (int b = 0; b < 7; ++b)
                m_eqs[key3("2", port, std::to_string(b))] =
                    eqObj(500.0 * (b + 1) + o, 0.25 * (b + 1) + o, 2.0, (b + o) % 3);
            m_blocks[key3("2", port, "2")] = hlpf(80.0 + o, 2, 4, true);
            m_blocks[key3("2", port, "3")] = hlpf(15000.0 + o, 0, 2, false);
            m_blocks[key3("2", port, "4")] = comp(11.0 + o, 110.0, -10.0 - o, 5.0);
            m_blocks[key3("2", port, "5")] = json{{"limitDb", f6(-1.0 - o)}};
            // Adding the port number flips the pattern: port 0 starts with "0", port 1 with "1".
            for (int p = 0; p < 6; ++p)
                m_bypass[key3("2", port, std::to_string(p))] = ((p + o) % 2) ? "1" : "0";
        }
        m_arrays["Mute/in"] = {"0", "0", "0", "0", "1", "0", "0", "0"};
        m_arrays["Mute/out"] = {"0", "1"};
        m_arrays["Inverse/in"] = {"0", "0", "0", "0", "0", "0", "0", "0"};
        m_arrays["Inverse/out"] = {"1", "0"};
        m_arrays["GainDb/in"] = {"0", "0", "0", "0", f6(-4.0), "0", "0", "0"};
        m_arrays["GainDb/out"] = {f6(1.5), f6(-2.5)};
        m_arrays["VolumeDb/in"] = {"-inf", "-inf", "-inf", "-inf", "-30", "-inf", "-inf", "-inf"};
        m_arrays["VolumeDb/out"] = {"-75", "-6"};
        json arr = json::array();
        // Values run from 0.001000 to 0.300000, so a lost or swapped entry shows. The count must
        // agree with "taps" below.
        for (int i = 0; i < 300; ++i)
            arr.push_back(f6((i + 1) / 1000.0));
        m_fir = json{{"arr", arr},          {"attDb", f6(40.0)}, {"firType", "3"}, {"freq0", f6(30.0)},
                     {"freq1", f6(9000.0)}, {"maxTaps", "1024"}, {"taps", "300"},  {"winType", "1"}};
    }
    // The part before the first underscore is the slot number that saveToFile compares.
    m_presetFiles = {"01_Main", "02_Live", "00_x", "05_Show_Late"};
    m_defaultFile = "02_Live";
    m_mcastRx = json::array({json{{"id", "2"},
                                  {"rtpChIdArr", json::array({"-1", "-1", "5", "-1", "-1", "-1"})},
                                  {"sdp",
                                   {{"chNum", "2"},
                                    {"dstIp", "239.69.1.2"},
                                    {"dstPort", "5004"},
                                    {"rtpTsOffset", "12345"},
                                    {"sampleByteNum", "3"},
                                    {"srcIp", "192.168.1.5"}}}}});
}

void FakeTqModel::setBlock(const std::string& n, const std::string& p, const std::string& proc, json obj)
{
    m_blocks[key3(n, p, proc)] = std::move(obj);
}

// A null result means nothing is stored, which differs from a stored empty object.
json FakeTqModel::block(const std::string& n, const std::string& p, const std::string& proc) const
{
    auto it = m_blocks.find(key3(n, p, proc));
    return it == m_blocks.end() ? json() : it->second;
}

// Afterwards getBorderProc for this key gets no reply, as if the unit lacked the block.
void FakeTqModel::eraseBlock(const std::string& n, const std::string& p, const std::string& proc)
{
    m_blocks.erase(key3(n, p, proc));
}

void FakeTqModel::setBypass(const std::string& n, const std::string& p, const std::string& proc, const std::string& val)
{
    m_bypass[key3(n, p, proc)] = val;
}

void FakeTqModel::setEq(const std::string& n, const std::string& p, int eqIndex, json obj)
{
    // The index becomes plain decimal text, so a request finds band 3 with eqIndex "3" but not
    // with "03".
    m_eqs[key3(n, p, std::to_string(eqIndex))] = std::move(obj);
}

json FakeTqModel::eq(const std::string& n, const std::string& p, int eqIndex) const
{
    auto it = m_eqs.find(key3(n, p, std::to_string(eqIndex)));
    return it == m_eqs.end() ? json() : it->second;
}

std::string FakeTqModel::arrayKey(const std::string& family, bool output) const
{
    return family + (output ? "/out" : "/in");
}

// Both directions are replaced together; an empty vector is stored as such and answered as an
// empty array.
void FakeTqModel::setPortArrays(const std::string& family, std::vector<std::string> in, std::vector<std::string> out)
{
    m_arrays[arrayKey(family, false)] = std::move(in);
    m_arrays[arrayKey(family, true)] = std::move(out);
}

std::vector<std::string> FakeTqModel::portArray(const std::string& family, bool output) const
{
    // find() is used so that asking for an unknown family doesn't create an entry.
    auto it = m_arrays.find(arrayKey(family, output));
    return it == m_arrays.end() ? std::vector<std::string>() : it->second;
}

void FakeTqModel::setInputBand(int band, double freq, double gainDb)
{
    // Writes the whole band, so its earlier type and bandwidth are lost: they become 0 and 1.0.
    m_eqs[key3("0", "4", std::to_string(band))] = eqObj(freq, gainDb, 1.0, 0);
}

void FakeTqModel::setInputGain(double db)
{
    auto& in = m_arrays[arrayKey("GainDb", false)];
    // The array may have been replaced by a shorter one or be missing; it grows to five entries so
    // that slot 4 exists.
    if (in.size() < 5)
        in.resize(5, "0");
    in[4] = f6(db);
}

void FakeTqModel::setPresetFiles(std::vector<std::string> nameArr)
{
    m_presetFiles = std::move(nameArr);
}

std::vector<std::string> FakeTqModel::presetFiles() const
{
    return m_presetFiles;
}

void FakeTqModel::setDefaultFile(const std::string& name)
{
    m_defaultFile = name;
}

std::string FakeTqModel::defaultFile() const
{
    return m_defaultFile;
}

void FakeTqModel::setMcastRx(json arr)
{
    m_mcastRx = std::move(arr);
}

void FakeTqModel::setFir(json firObj)
{
    m_fir = std::move(firObj);
}

json FakeTqModel::fir() const
{
    return m_fir;
}

// Goes through replyTo(), so this text can't drift from the reply to a real getConfig request.
std::string FakeTqModel::configReplyText() const
{
    return replyTo(json{{"ops", "getConfig"}}).dump();
}

json FakeTqModel::replyTo(const json& req) const
{
    // A request that is no object, or has no "ops" text, leaves this empty, matches no branch and
    // ends in the null that stands for no reply.
    const std::string ops = str(req, "ops");
    const std::string n = str(req, "nodeId"), p = str(req, "portIndex"), proc = str(req, "procIndex");
    json rep = req.is_object() ? req : json::object();
    // The request echoed with the stored value under `field`; no reply for what the unit lacks.
    auto stored = [&](const auto& table, const std::string& key, const char* field) -> json {
        auto it = table.find(key);
        // Null and a filled reply are different types, so the lambda needs its declared json
        // return type. The generic table parameter lets it serve both the JSON maps and the bypass
        // strings.
        if (it == table.end())
            return nullptr;
        rep[field] = it->second;
        return rep;
    };
    if (ops == "whoIsVantris") {
        return json{{"devId", m_devId},
                    {"ip", m_reportedIp},
                    {"name", m_name},
                    {"ops", "iAmVantris"},
                    {"port", std::to_string(m_routingPort)},
                    {"sampleByteNum", "3"},
                    {"sampleRate", "48000"}};
    }
    if (ops == "getBorderProc")
        return stored(m_blocks, key3(n, p, proc), "obj");
    if (ops == "getBorderProcBypass")
        return stored(m_bypass, key3(n, p, proc), "val");
    if (ops == "getBorderEq")
        return stored(m_eqs, key3(n, p, str(req, "eqIndex")), "obj");
    for (const char* family : {"Mute", "Inverse", "GainDb", "VolumeDb"}) {
        // These replies are built anew rather than echoed, so of the request only "ops" comes
        // back. A missing array is sent as [], not as null.
        if (ops == std::string("get") + family) {
            json r{{"ops", ops}};
            auto in = m_arrays.find(arrayKey(family, false));
            auto out = m_arrays.find(arrayKey(family, true));
            r["inArr"] = in == m_arrays.end() ? json::array() : json(in->second);
            r["outArr"] = out == m_arrays.end() ? json::array() : json(out->second);
            return r;
        }
    }
    // idStart is only echoed; the whole list goes out whatever its value.
    if (ops == "getAllMcastRx")
        return json{{"arr", m_mcastRx}, {"idStart", str(req, "idStart")}, {"ops", ops}};
    if (ops == "getConfigNameArr")
        return json{{"nameArr", m_presetFiles}, {"ops", ops}};
    if (ops == "getDefaultFile")
        return json{{"name", m_defaultFile}, {"ops", ops}};
    if (ops == "getConfig") {
        // The empty objects are padding that puts m_fir at its position: config, nodeArr[0], obj,
        // portArr[4], procArr[5], obj. Removing one would shift it to another port or processor.
        json procArr = json::array(
            {json::object(), json::object(), json::object(), json::object(), json::object(), json{{"obj", m_fir}}});
        json portArr =
            json::array({json::object(), json::object(), json::object(), json::object(), json{{"procArr", procArr}}});
        return json{{"config", {{"nodeArr", json::array({json{{"obj", {{"portArr", portArr}}}}})}}},
                    {"devId", m_devId},
                    {"ops", ops}};
    }
    // Tests for the prefix "set", so saveToFile, deleteFile and loadFromFile get no reply here
    // even with m_answerSets on. The request comes back unchanged, whether or not applySet() would
    // store it.
    if (m_answerSets && ops.rfind("set", 0) == 0)
        return rep;
    return nullptr;
}

void FakeTqModel::applySet(const json& req)
{
    const std::string ops = str(req, "ops");
    const std::string n = str(req, "nodeId"), p = str(req, "portIndex"), proc = str(req, "procIndex");
    if (ops == "setBorderProc" && req.contains("obj")) {
        // Node 0 with processor 5 goes to m_fir whatever the port, where getConfig and fir() read
        // it. Processor 5 of node 2 is an ordinary block.
        if (n == "0" && proc == "5")
            m_fir = req["obj"];
        else
            m_blocks[key3(n, p, proc)] = req["obj"];
    } else if (ops == "setBorderProcBypass") {
        m_bypass[key3(n, p, proc)] = str(req, "val");
    } else if (ops == "setBorderEq" && req.contains("obj")) {
        m_eqs[key3(n, p, str(req, "eqIndex"))] = req["obj"];
    } else if (ops == "setMute" || ops == "setInverse" || ops == "setGainDb") {
        // "setGainDb" gives "GainDb", the family name the matching get looks up.
        const std::string family = ops.substr(3);
        for (bool output : {false, true}) {
            const char* key = output ? "outArr" : "inArr";
            // The check must come first, because reading a missing key of a const JSON object is
            // undefined.
            if (!req.contains(key) || !req[key].is_array())
                continue;
            auto& arr = m_arrays[arrayKey(family, output)];
            for (const auto& e : req[key]) {
                const std::string idx = str(e, "index");
                // Accepts one to three digits, so stoul() can't throw and the array can't grow
                // beyond 1000 entries. "12" passes; "-1" and "1000" are skipped, and the other
                // elements are still applied.
                if (idx.empty() || idx.size() > 3 ||
                    !std::all_of(idx.begin(), idx.end(), [](unsigned char ch) { return ch >= '0' && ch <= '9'; }))
                    continue;
                std::size_t i = std::stoul(idx);
                // Index 5 on an array of one entry grows it to six, with "0" in the gap.
                if (arr.size() <= i)
                    arr.resize(i + 1, "0");
                arr[i] = str(e, "val");
            }
        }
    } else if (ops == "setDevName") {
        m_name = str(req, "name");
    } else if (ops == "saveToFile") {
        const std::string file = str(req, "name");
        // A slot holds one file: saving "02_New" removes "02_Live" and appends the new name at the
        // end. A name without an underscore is compared whole.
        const std::string num = file.substr(0, file.find('_'));
        auto same = [&](const std::string& f) { return f.substr(0, f.find('_')) == num; };
        m_presetFiles.erase(std::remove_if(m_presetFiles.begin(), m_presetFiles.end(), same), m_presetFiles.end());
        m_presetFiles.push_back(file);
    } else if (ops == "deleteFile") {
        const std::string file = str(req, "name");
        // Needs the exact name, unlike saving; m_defaultFile keeps its value even if that file is
        // deleted.
        m_presetFiles.erase(std::remove(m_presetFiles.begin(), m_presetFiles.end(), file), m_presetFiles.end());
    } else if (ops == "loadFromFile") {
        // Loading only changes the name getDefaultFile reports; stored parameters stay as they
        // are, and the name needn't be in m_presetFiles.
        m_defaultFile = str(req, "name");
    }
}

void FakeTqModel::setName(const std::string& name)
{
    m_name = name;
}

void FakeTqModel::setReportedIp(const std::string& ip)
{
    // Changes only the address in later whoIsVantris replies.
    m_reportedIp = ip;
}

} // namespace fakes
