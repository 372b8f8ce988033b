// The family table. Adding a family is a row here (docs/architecture.md, "How to add a device
// family"); the rules of each purpose are the program's own and differ on purpose: a page is
// chosen by the whole model word, a meter by a word the model word holds, a search by a word
// anywhere in the key, a help document by the whole entry name or a word it holds.
#include "orvikview/app/shell/DeviceFamilies.h"

#include "orvikview/app/kit/FamilyLookup.h"
#include "orvikview/app/kit/GuiTables.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sSevraTQ61WView.h"

namespace {

// What every device page offers the window, reached through the window's accessor of the page.
template <class Page, Page* (MainWnd::*get)() const>
struct PageOps {
    // The accessor is a template argument, so each function here is a plain static one without
    // captures and its address fits the raw function pointers of DeviceFamily.
    static QWidget* page(const MainWnd& w) { return (w.*get)(); }
    // Gives a reference into the page, not a copy: it follows whatever device the page shows next
    // and is good only while the page lives.
    static const std::string& key(const MainWnd& w) { return (w.*get)()->composeAddr; }
    static void texts(MainWnd& w, BilingualText::Lang lang)
    {
        // A choice of two: whatever is not English gets the Chinese texts.
        if (lang == BilingualText::Lang::English)
            (w.*get)()->setEnglishText();
        else
            (w.*get)()->setChineseText();
    }
    static void fonts(MainWnd& w) { (w.*get)()->increaseFontSize(); }
    static void markFailure(MainWnd& w)
    {
        (w.*get)()->stopProgress();
        (w.*get)()->showPresetAlarm();
    }

    // Sets the five callbacks that are alike for every page. The builder, the meter entry and the
    // binder differ from page to page and stay null until the row sets them; the window's
    // constructor calls bind on each row without a null check.
    static void fill(DeviceFamily& f)
    {
        f.pageOf = &page;
        f.shownKey = &key;
        f.applyTexts = &texts;
        f.increaseFonts = &fonts;
        f.markFailure = &markFailure;
    }
};

// Row order counts: claiming() settles ties for the earlier row, and iconOf() takes the first row
// without an icon model as its fallback.
std::vector<DeviceFamily> buildRows()
{
    const QString tqManual = QStringLiteral("backends/PDF/TQ61W.pdf"); // both TQ models share one

    DeviceFamily ln;
    ln.name = "LN";
    ln.typeWord = "Digital Processor";
    ln.page = FamilyRule::otherwise(); // a key that no speaker row claims opens this page
    // Either form of the model names: "LN57II" or the Chinese-form "Σc5700".
    ln.meter = FamilyRule::modelHolds({"3100", "5700", "9300", "LN31", "LN57", "LN93"});
    // A search key that holds neither speaker model, an empty one included, counts as a search for
    // this family.
    ln.search = FamilyRule::otherwise();
    // "LN57II" is claimed by "LN" and "Σc5700" by "00". A name with neither word that is no exact
    // speaker model gets no document.
    ln.help = FamilyRule::textHolds({"LN", "00"});
    ln.light = FamilyRule::never();
    ln.slot = MainWnd::LnSlot;
    PageOps<CLnView, &MainWnd::lnPage>::fill(ln);
    // Only this builder uses the header, for its two counts ic and oc; the speaker builders leave
    // it unnamed and work from the key.
    ln.build = [](MainWnd& w, const std::string& key, const kyv::dev_headers& h) { w.loadLnPage(h.ic, h.oc, key); };
    ln.meterEntry = [](MainWnd& w, bool drc, uint8_t level, int ch, bool isin) {
        w.lnPage()->setVoltage(drc, level, ch, isin);
    };
    ln.bind = [](MainWnd& w, const DevicePageContext& c) { w.lnHooker().bind(c, w.lnPage()); };
    ln.helpDoc = QStringLiteral("backends/PDF/LNSeries.pdf");
    ln.perUnitMs = 1000;
    ln.searchStartsDhcp = true; // its units take their addresses from the GUI
    ln.icon = iconLnMach;

    DeviceFamily tq508;
    tq508.name = "TQ508RW";
    tq508.typeWord = "Speaker";
    tq508.speaker = true;
    tq508.page = FamilyRule::modelIs({"TQ508RW"});
    // The whole model word must be equal: a speaker of another model has no meter row, for the LN
    // meter rule is no catch-all either.
    tq508.meter = FamilyRule::modelIs({"TQ508RW"});
    tq508.search = FamilyRule::textHolds({"TQ508RW"});
    tq508.help = FamilyRule::textIs({"TQ508RW"});
    tq508.light = FamilyRule::never();
    tq508.slot = MainWnd::TQ508RWSlot;
    PageOps<sSevraTQ508RWView, &MainWnd::tq508rwPage>::fill(tq508);
    tq508.build = [](MainWnd& w, const std::string& key, const kyv::dev_headers&) { w.loadTQ508RWPage(key); };
    tq508.meterEntry = [](MainWnd& w, bool drc, uint8_t level, int ch, bool isin) {
        w.tq508rwPage()->setVoltage(drc, level, ch, isin);
    };
    tq508.bind = [](MainWnd& w, const DevicePageContext& c) { w.tq508rwHooker().bind(c, w.tq508rwPage()); };
    tq508.helpDoc = tqManual;
    tq508.perUnitMs = 500;
    tq508.searchStartsDhcp = false;
    tq508.icon = iconDiyin; // and every other speaker model
    // Left empty on purpose: iconOf() falls back on such a row when no row of the type word names
    // the model.
    tq508.iconModel = std::string();

    DeviceFamily tq61;
    tq61.name = "TQ61W";
    tq61.typeWord = "Speaker";
    tq61.speaker = true;
    tq61.page = FamilyRule::modelIs({"TQ61W"});
    tq61.meter = FamilyRule::modelIs({"TQ61W"});
    tq61.search = FamilyRule::textHolds({"TQ61W"});
    tq61.help = FamilyRule::textIs({"TQ61W"});
    // Tested against the whole key, so the word counts in the address too, unlike the page rule
    // above, which looks at the model word alone.
    tq61.light = FamilyRule::textHolds({"TQ61W"});
    tq61.slot = MainWnd::TQ61WSlot;
    PageOps<sSevraTQ61WView, &MainWnd::tq61wPage>::fill(tq61);
    tq61.build = [](MainWnd& w, const std::string& key, const kyv::dev_headers&) { w.loadTQ61WPage(key); };
    // The page's meter reads the level as a signed byte.
    tq61.meterEntry = [](MainWnd& w, bool drc, uint8_t level, int ch, bool isin) {
        // A level of 246 reaches the page as -10 (246 - 256), while levels up to 127 stay as they
        // are.
        w.tq61wPage()->setVoltage(drc, int8_t(level), ch, isin);
    };
    tq61.bind = [](MainWnd& w, const DevicePageContext& c) { w.tq61wHooker().bind(c, w.tq61wPage()); };
    tq61.helpDoc = tqManual;
    tq61.perUnitMs = 1000;
    tq61.searchStartsDhcp = false;
    tq61.icon = iconSpeakerMach;
    tq61.iconModel = "TQ61W";

    return {ln, tq508, tq61};
}

// Forwards to the static functions of DeviceFamilies, so that code in the kit and project layers
// can ask the table through the FamilyLookup interface without including it.
class TableLookup : public FamilyLookup
{
public:
    QString iconOf(const std::string& ty1, const std::string& ty2) const override
    {
        return DeviceFamilies::iconOf(ty1, ty2);
    }
    bool isSpeaker(const std::string& ty1) const override { return DeviceFamilies::isSpeakerType(ty1); }
    bool pressTogglesLight(const std::string& composeAddr) const override
    {
        return DeviceFamilies::pressTogglesLight(composeAddr);
    }
};

} // namespace

const std::vector<DeviceFamily>& DeviceFamilies::rows()
{
    // Built on the first call and never changed afterwards, so the row pointers handed out by
    // named() and claiming() stay good until the program ends.
    static const std::vector<DeviceFamily> g_rows = buildRows();
    return g_rows;
}

const DeviceFamily* DeviceFamilies::named(std::string_view name)
{
    for (const DeviceFamily& f : rows())
        if (f.name == name)
            return &f;
    return nullptr;
}

// One pass over the rows, with the purpose given as a pointer to the rule member to test.
const DeviceFamily* DeviceFamilies::claiming(FamilyRule DeviceFamily::*purpose, std::string_view text)
{
    const DeviceFamily* best = nullptr;
    int bestRank = 0;
    for (const DeviceFamily& f : rows()) {
        const FamilyRule& rule = f.*purpose;
        const int rank = rule.rank();
        // The rank is compared before the text, so a row that could not win is never matched, and
        // ">=" keeps the earlier of two equals. For the page of "Speaker/TQ61W/5" the LN row
        // matches first with rank 2, TQ508RW fails, then TQ61W matches with rank 0 and replaces
        // LN.
        if (rank < 0 || (best != nullptr && rank >= bestRank) || !rule.matches(text))
            continue;
        best = &f;
        bestRank = rank;
    }
    return best;
}

QString DeviceFamilies::helpDocOf(const QString& name)
{
    const DeviceFamily* f = forHelp(name.toStdString());
    return f != nullptr ? f->helpDoc : QString();
}

int DeviceFamilies::perUnitMsOf(std::string_view key)
{
    const DeviceFamily* f = forPage(key);
    // The LN page rule takes every key, so the default of a fresh DeviceFamily is used only if no
    // row is a catch-all any more.
    return f != nullptr ? f->perUnitMs : DeviceFamily().perUnitMs;
}

bool DeviceFamilies::searchStartsDhcp(std::string_view searchKey)
{
    const DeviceFamily* f = forSearch(searchKey);
    return f != nullptr ? f->searchStartsDhcp : DeviceFamily().searchStartsDhcp;
}

bool DeviceFamilies::isSpeakerType(std::string_view ty1)
{
    for (const DeviceFamily& f : rows())
        if (f.speaker && f.typeWord == ty1)
            return true;
    return false;
}

// The type word must be equal, then a row naming the model wins over a general one. "Speaker" with
// "TQ61W" gives iconSpeakerMach, "Speaker" with any other model iconDiyin, and an unknown type
// word an empty string.
QString DeviceFamilies::iconOf(std::string_view ty1, std::string_view ty2)
{
    const DeviceFamily* anyModel = nullptr;
    for (const DeviceFamily& f : rows()) {
        if (f.typeWord != ty1)
            continue;
        if (!f.iconModel.empty() && f.iconModel == ty2)
            return f.icon;
        // Only remembered, not returned: a later row may still name this very model.
        if (f.iconModel.empty() && anyModel == nullptr)
            anyModel = &f;
    }
    return anyModel != nullptr ? anyModel->icon : QString();
}

// Yes or no is all that is asked, so the first matching row settles it and ranks play no part.
bool DeviceFamilies::pressTogglesLight(std::string_view key)
{
    for (const DeviceFamily& f : rows())
        if (f.light.matches(key))
            return true;
    return false;
}

const FamilyLookup& DeviceFamilies::lookup()
{
    // Holds no data and lives until the program ends, so the window can install its address for
    // the whole run.
    static const TableLookup g_lookup;
    return g_lookup;
}
