// The family lookup in force, and the one that knows no family.
#include "orvikview/app/kit/FamilyLookup.h"

namespace {

class NoFamilies : public FamilyLookup
{
public:
    QString iconOf(const std::string&, const std::string&) const override { return QString(); }
    bool isSpeaker(const std::string&) const override { return false; }
    bool pressTogglesLight(const std::string&) const override { return false; }
};

const FamilyLookup& noFamilies()
{
    // Built on the first call and kept until exit, so the reference that current() returns before
    // any install stays valid.
    static const NoFamilies g_none;
    return g_none;
}

// Held without ownership: destroying the installed object without calling install(nullptr) first
// leaves current() returning a dangling reference.
const FamilyLookup* g_installed = nullptr;

} // namespace

const FamilyLookup& FamilyLookup::current()
{
    return g_installed != nullptr ? *g_installed : noFamilies();
}

void FamilyLookup::install(const FamilyLookup* lookup)
{
    g_installed = lookup;
}
