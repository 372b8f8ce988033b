// One rule by which a device family claims a text.
#include "orvikview/app/shell/FamilyRule.h"

#include "common/kyv/DeviceKey.h"

#include <algorithm>

// Copies the literals into strings, so the rule owns its words.
FamilyRule FamilyRule::of(Kind kind, std::initializer_list<const char*> w)
{
    FamilyRule r;
    r.kind = kind;
    r.words.assign(w.begin(), w.end());
    return r;
}

// With an empty word list the four word kinds match nothing. An empty word, however, would be held
// by every text.
bool FamilyRule::matches(std::string_view text) const
{
    const auto isOne = [this](std::string_view s) {
        return std::any_of(words.begin(), words.end(), [s](const std::string& w) { return s == w; });
    };
    const auto holdsOne = [this](std::string_view s) {
        return std::any_of(words.begin(), words.end(),
                           [s](const std::string& w) { return s.find(w) != std::string_view::npos; });
    };
    switch (kind) {
        case Kind::Never: return false;
        // Only the middle part of the key is compared: in "Speaker/TQ61W/5" that is "TQ61W".
        case Kind::ModelIs: return isOne(kyv::DeviceKey::modelOf(text));
        case Kind::ModelHolds: return holdsOne(kyv::DeviceKey::modelOf(text));
        case Kind::TextIs: return isOne(text);
        case Kind::TextHolds: return holdsOne(text);
        case Kind::Otherwise: return true;
    }
    // The switch has no default, so a compiler can warn when a new Kind lacks its case.
    return false;
}

int FamilyRule::rank() const
{
    switch (kind) {
        // The negative value makes DeviceFamilies::claiming() pass over the row before matching.
        case Kind::Never: return -1;
        case Kind::ModelIs:
        case Kind::TextIs: return 0;
        case Kind::ModelHolds:
        case Kind::TextHolds: return 1;
        case Kind::Otherwise: return 2;
    }
    return -1;
}
