// The LN models: type codes, model names in both forms, channel counts and device addresses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovik {

constexpr const char* kLnTypeWord = "Digital Processor";
constexpr uint8_t kLn31 = 0x26;
constexpr uint8_t kLn57 = 0x48;
constexpr uint8_t kLn93 = 0x88;

struct ChannelCounts {
    int inputs = 0;
    int outputs = 0;
};

// The model name of a type code in a form (0 or 1); empty for any other code.
std::string modelNameOf(uint8_t type, int form);
// The "Σc" name whatever the form; empty for any other code.
std::string sigmaName(uint8_t type);
bool isKnownType(uint8_t type);
// 2x6, 4x8, 8x8; none for any other code.
ChannelCounts countsOfType(uint8_t type);
// Counts by a model name of the form (the model part of a device address).
ChannelCounts countsOfModel(const std::string& model, int form);
// The three model names of the form, LN31, LN57, LN93.
std::vector<std::string> modelNames(int form);
// "Digital Processor/<model>/<id>".
std::string lnAddress(const std::string& model, const std::string& id);

} // namespace tovik
