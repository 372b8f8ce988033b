// The LN models: type codes, model names in both forms, channel counts and device addresses.
#include "backends/toviklib/ln/LnModels.h"

#include "common/kyv/DeviceKey.h"

namespace tovik {

namespace {

// names is indexed by form: 0 takes the first, a nonzero form the second.
struct Model {
    uint8_t type;
    const char* names[2];
    ChannelCounts counts;
};

// The second names are split after the UTF-8 bytes CE A3 because a hex escape runs on through hex
// digits: in one literal, the c and the digits after it would be read as part of the escape.
const Model g_models[] = {
    {kLn31,
     {"LN31III", "\xCE\xA3"
                 "c3100"},
     {2, 6}},
    {kLn57,
     {"LN57II", "\xCE\xA3"
                "c5700"},
     {4, 8}},
    {kLn93,
     {"LN93II", "\xCE\xA3"
                "c9300"},
     {8, 8}},
};

// The result points into the static table. Null means an unknown type, which the callers turn into
// an empty name, false or zero counts.
const Model* find(uint8_t type)
{
    for (const auto& m : g_models)
        if (m.type == type)
            return &m;
    return nullptr;
}

} // namespace

std::string modelNameOf(uint8_t type, int form)
{
    const Model* m = find(type);
    return m ? m->names[form == 0 ? 0 : 1] : std::string();
}

std::string sigmaName(uint8_t type)
{
    return modelNameOf(type, 1);
}

bool isKnownType(uint8_t type)
{
    return find(type) != nullptr;
}

ChannelCounts countsOfType(uint8_t type)
{
    const Model* m = find(type);
    return m ? m->counts : ChannelCounts{};
}

ChannelCounts countsOfModel(const std::string& model, int form)
{
    // An empty model, as modelNameOf gives for an unknown type, matches nothing. The name must
    // also fit the form: "LN57II" with form 1 gives zero counts.
    for (const auto& m : g_models)
        if (!model.empty() && model == m.names[form == 0 ? 0 : 1])
            return m.counts;
    return {};
}

std::vector<std::string> modelNames(int form)
{
    std::vector<std::string> names;
    for (const auto& m : g_models)
        names.emplace_back(m.names[form == 0 ? 0 : 1]);
    return names;
}

std::string lnAddress(const std::string& model, const std::string& id)
{
    return kyv::DeviceKey{kLnTypeWord, model, id}.text();
}

} // namespace tovik
