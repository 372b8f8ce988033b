// The family table: every family's key is claimed by its own row and no other, each purpose keeps
// its own rule on the keys where the rules differ (an address holding a model number, the
// Chinese form of a model name, a word anywhere in a search key), and each row's page is the
// window's page in its slot.
#include "orvikview/app/shell/DeviceFamilies.h"

#include "common/AppConfig.h"
#include "orvikview/app/kit/FamilyLookup.h"
#include "orvikview/app/kit/GuiTables.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/MainWnd.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// The name of the row a lookup gives; "-" for none.
std::string nameOf(const DeviceFamily* f)
{
    return f != nullptr ? f->name : "-";
}

// A key is type word, model word and address joined by slashes. Page and meter rules look at the
// middle part, other purposes at the whole text.
const char* const g_ln = "Digital Processor/LN57II/10.0.0.9";
const char* const g_508 = "Speaker/TQ508RW/10.0.0.1";
const char* const g_61 = "Speaker/TQ61W/10.0.0.4";

// Takes one typical key per family and checks it from both sides: the lookups give the right row,
// and the rules of the other rows do not match by themselves.
TEST(DeviceFamilies, EveryFamilysKeyIsClaimedByItsRowAndNoOther)
{
    const struct {
        const char* family;
        const char* key;
    } own[] = {{"LN", g_ln}, {"TQ508RW", g_508}, {"TQ61W", g_61}};
    // The loop below runs over the keys, not the rows, so without this count a new row would go
    // untested unnoticed.
    ASSERT_EQ(DeviceFamilies::rows().size(), std::size(own)) << "a new row needs its key here";
    for (const auto& o : own) {
        EXPECT_EQ(nameOf(DeviceFamilies::forPage(o.key)), o.family) << o.key;
        EXPECT_EQ(nameOf(DeviceFamilies::forMeter(o.key)), o.family) << o.key;
        for (const DeviceFamily& f : DeviceFamilies::rows()) {
            if (f.name == o.family)
                continue;
            // A fallback row claims what nobody else does; every narrower rule stays off.
            for (const FamilyRule* r : {&f.page, &f.meter}) {
                // An Otherwise rule matches every text, these keys included, and gives way to a
                // narrower row only in the lookup. Asking it directly would therefore always fail.
                if (r->kind != FamilyRule::Kind::Otherwise) {
                    EXPECT_FALSE(r->matches(o.key)) << f.name << " claims " << o.key;
                }
            }
        }
    }
}

TEST(DeviceFamilies, EachPurposeKeepsItsOwnRule)
{
    struct Case {
        const char* text;
        const char* page;  // the whole model word
        const char* meter; // a word the model word holds
        const char* why;
    };
    // Page and meter part ways on near misses. "TQ61Wx" is not the whole word TQ61W, so the page
    // falls back to LN and no meter is found, while "LN9300X" still has the LN meter through the
    // number it holds. The bytes \xCE\xA3 stand in a literal of their own because a hex escape
    // takes in all hex digits that follow, and "c5700" consists of nothing else.
    const Case keys[] = {
        {"Speaker/TQ61W/192.168.5.5700", "TQ61W", "TQ61W", "an address holding an LN number"},
        {"Speaker/TQ508RW/LN31", "TQ508RW", "TQ508RW", "an address holding an LN model"},
        {"Speaker/TQ508RW/TQ61W", "TQ508RW", "TQ508RW", "an address holding the other model"},
        {"Digital Processor/\xCE\xA3"
         "c5700/3",
         "LN", "LN", "the model name in its Chinese form"},
        {"Digital Processor/LN31III/1", "LN", "LN", "the model name in its English form"},
        {"Digital Processor/LN9300X/7", "LN", "LN", "a longer model word still holds its number"},
        {"Speaker/TQ61Wx/1", "LN", "-", "not the whole model word: the fallback page, no meter"},
        {"Speaker/tq61w/1", "LN", "-", "case counts"},
        {"no slashes LN57", "LN", "-", "no model word at all"},
        {"", "LN", "-", "an empty key"},
    };
    for (const Case& c : keys) {
        EXPECT_EQ(nameOf(DeviceFamilies::forPage(c.text)), c.page) << c.text << ": " << c.why;
        EXPECT_EQ(nameOf(DeviceFamilies::forMeter(c.text)), c.meter) << c.text << ": " << c.why;
    }

    // The text here is a search key without slashes, so the rule looks for the model anywhere in
    // it. True is the answer when no TQ model is found, which is why the lower-case "tq61w" gives
    // true.
    const struct {
        const char* key;
        bool dhcp;
        const char* why;
    } searches[] = {
        {"TQ61W", false, "a TQ model: the units have their addresses"},
        {"TQ508RW", false, ""},
        {"Net TQ508RW 2", false, "the word anywhere in the search key"},
        {"LN57II", true, "other lines take addresses from the GUI"},
        {"\xCE\xA3"
         "c3100",
         true, ""},
        {"tq61w", true, "case counts"},
    };
    for (const auto& s : searches)
        EXPECT_EQ(DeviceFamilies::searchStartsDhcp(s.key), s.dhcp) << s.key << ": " << s.why;

    // The TQ models need the exact entry name, so "TQ61W2" has no document; the LN line is content
    // with a part of the name. An unknown name gives an empty string.
    const struct {
        const char* name;
        const char* doc;
    } help[] = {
        {"TQ508RW", "backends/PDF/TQ61W.pdf"}, // both TQ models share one document
        {"TQ61W", "backends/PDF/TQ61W.pdf"},
        {"TQ61W2", ""}, // the whole entry name, for these two
        {"LN57II", "backends/PDF/LNSeries.pdf"},
        {"\xCE\xA3"
         "c9300",
         "backends/PDF/LNSeries.pdf"}, // "00" anywhere, for the LN line
        {"Mixer", ""},
    };
    for (const auto& h : help)
        EXPECT_EQ(DeviceFamilies::helpDocOf(QString::fromUtf8(h.name)), QString::fromLatin1(h.doc)) << h.name;

    // Only the exact model word TQ508RW gives 500. With a letter added, or with the name in the
    // address part, the key gets 1000 like the others.
    const struct {
        const char* key;
        int ms;
    } timings[] = {{g_508, 500}, {g_61, 1000}, {g_ln, 1000}, {"Speaker/TQ508RWx/1", 1000}, {"Speaker/x/TQ508RW", 1000}};
    for (const auto& t : timings)
        EXPECT_EQ(DeviceFamilies::perUnitMsOf(t.key), t.ms) << t.key;

    // The canvas light: the model anywhere in the key, as the project page always read it.
    EXPECT_TRUE(DeviceFamilies::pressTogglesLight(g_61));
    // For this same key the page lookup gives TQ508RW; here the TQ61W in the address part is
    // enough.
    EXPECT_TRUE(DeviceFamilies::pressTogglesLight("Speaker/TQ508RW/TQ61W"));
    EXPECT_FALSE(DeviceFamilies::pressTogglesLight(g_508));
    EXPECT_FALSE(DeviceFamilies::pressTogglesLight(g_ln));
}

// Runs each case twice, directly on the table and through FamilyLookup, so the two ways cannot
// drift apart.
TEST(DeviceFamilies, ProjectPictureAndSpeakerByTypeWords)
{
    const struct {
        const char* ty1;
        const char* ty2;
        QString icon;
        bool speaker;
    } cases[] = {
        {"Digital Processor", "LN57II", iconLnMach, false},
        {"Digital Processor", "", iconLnMach, false},
        {"Speaker", "TQ61W", iconSpeakerMach, true},
        {"Speaker", "TQ508RW", iconDiyin, true},
        {"Speaker", "TQ999", iconDiyin, true}, // every speaker model no row names
        {"speaker", "TQ61W", QString(), false},
        {"Mixer", "TQ61W", QString(), false},
    };
    // The installed lookup is shared state that outlives this test, so the test puts the table
    // back after trying it with nothing installed.
    FamilyLookup::install(&DeviceFamilies::lookup());
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceFamilies::iconOf(c.ty1, c.ty2), c.icon) << c.ty1 << "/" << c.ty2;
        EXPECT_EQ(DeviceFamilies::isSpeakerType(c.ty1), c.speaker) << c.ty1;
        EXPECT_EQ(FamilyLookup::current().iconOf(c.ty1, c.ty2), c.icon) << "the seam gives the table's answer";
        EXPECT_EQ(FamilyLookup::current().isSpeaker(c.ty1), c.speaker);
    }
    EXPECT_TRUE(FamilyLookup::current().pressTogglesLight(g_61));
    // With nothing installed no family is known.
    FamilyLookup::install(nullptr);
    // current() can still be called with nothing installed: it answers with an empty icon and
    // false, so callers need no check of their own.
    EXPECT_TRUE(FamilyLookup::current().iconOf("Speaker", "TQ61W").isEmpty());
    EXPECT_FALSE(FamilyLookup::current().isSpeaker("Speaker"));
    EXPECT_FALSE(FamilyLookup::current().pressTogglesLight(g_61));
    FamilyLookup::install(&DeviceFamilies::lookup());
}

// A smaller rank is a narrower rule: 0 for a whole word, 1 for a word held somewhere, 2 for the
// fallback. A rule that never matches has -1, so a choice by lowest rank has to ask for a match
// first.
TEST(DeviceFamilies, ANarrowerRuleBeatsAWiderOne)
{
    const struct {
        FamilyRule rule;
        const char* text;
        bool matches;
        // The rank belongs to the kind of rule, not to the text: modelHolds has 1 for "T/A/31"
        // too, where it does not match.
        int rank;
    } cases[] = {
        {FamilyRule::modelIs({"A1"}), "T/A1/x", true, 0},
        {FamilyRule::modelIs({"A1"}), "T/A1", true, 0}, // no address: the model runs to the end
        {FamilyRule::modelIs({"A1"}), "A1", false, 0},  // no "/": no model word
        {FamilyRule::modelHolds({"31"}), "T/A31B/x", true, 1},
        {FamilyRule::modelHolds({"31"}), "T/A/31", false, 1},
        {FamilyRule::textIs({"A1"}), "A1", true, 0},
        {FamilyRule::textIs({"A1"}), "A1 ", false, 0},
        {FamilyRule::textHolds({"A1", "B2"}), "xB2x", true, 1},
        {FamilyRule::otherwise(), "", true, 2},
        {FamilyRule::never(), "A1", false, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rule.matches(c.text), c.matches) << c.text;
        EXPECT_EQ(c.rule.rank(), c.rank) << c.text;
    }
}

TEST(DeviceFamilies, RowsAreCompleteAndDistinct)
{
    // insert reports false in second when the value is already there, which is how a duplicate
    // name or slot shows up.
    std::set<std::string> names;
    std::set<int> stackSlots;
    for (const DeviceFamily& f : DeviceFamilies::rows()) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_TRUE(stackSlots.insert(f.slot).second) << f.name;
        // The project page has this slot in the window's stack, so no family may take it.
        EXPECT_NE(f.slot, int(MainWnd::ProjectSlot)) << f.name;
        EXPECT_FALSE(f.typeWord.empty()) << f.name;
        EXPECT_FALSE(f.helpDoc.isEmpty()) << f.name;
        EXPECT_FALSE(f.icon.isEmpty()) << f.name;
        EXPECT_GT(f.perUnitMs, 0) << f.name;
        // One empty entry makes the whole chain false; the message names the row but not the
        // entry.
        EXPECT_TRUE(f.pageOf && f.shownKey && f.build && f.meterEntry && f.bind && f.applyTexts && f.increaseFonts &&
                    f.markFailure)
            << f.name << " lacks an entry";
        // Compares addresses: named has to return the table's own row, not a copy or another row
        // of the same name.
        EXPECT_EQ(DeviceFamilies::named(f.name), &f);
    }
    EXPECT_EQ(DeviceFamilies::named("Mixer"), nullptr);
}

// Answers every launch with a default result and starts no process, so a real window can be built
// without backends.
class NoLauncher : public BackendLauncher
{
public:
    Result launch(const QString&, const QString&) override { return Result{}; }
};

TEST(DeviceFamilies, EachRowsPageIsTheWindowsPageInItsSlot)
{
    // Qt widgets need the application object before the first of them is made.
    guiTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppConfig config(dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
    NoLauncher launcher;
    MainWnd::Services s;
    // The services hold plain pointers to config and launcher. Both are declared before the window
    // and so are destroyed after it.
    s.config = &config;
    s.launcher = &launcher;
    s.serverPort = 0;
    s.workingDir = dir.path();
    MainWnd wnd(nullptr, std::move(s));
    for (const DeviceFamily& f : DeviceFamilies::rows()) {
        // Checked for null first, because widget() gives null for a slot without a page and two
        // nulls would pass the comparison below.
        ASSERT_NE(f.pageOf(wnd), nullptr) << f.name;
        EXPECT_EQ(wnd.stackedWidget()->widget(f.slot), f.pageOf(wnd)) << f.name;
    }
    // The loop would still pass if two rows had swapped both slot and page; these lines tie each
    // name to its own page. The casts bring both sides to the same pointer type.
    EXPECT_EQ(DeviceFamilies::named("LN")->pageOf(wnd), static_cast<QWidget*>(wnd.lnPage()));
    EXPECT_EQ(DeviceFamilies::named("TQ508RW")->pageOf(wnd), static_cast<QWidget*>(wnd.tq508rwPage()));
    EXPECT_EQ(DeviceFamilies::named("TQ61W")->pageOf(wnd), static_cast<QWidget*>(wnd.tq61wPage()));
}

} // namespace
