// One rule by which a device family claims a text: a device key "<type>/<model>/<address>", a
// search key or a help entry's name. Pure; every comparison is case-sensitive.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct FamilyRule {
    enum class Kind {
        Never,      // claims nothing
        ModelIs,    // the key's model word is one of the words
        ModelHolds, // the key's model word holds one of the words; a word in the address never counts
        TextIs,     // the whole text is one of the words
        TextHolds,  // one of the words appears anywhere in the text
        Otherwise,  // whatever no narrower rule of the same purpose claims
    };

    Kind kind = Kind::Never;
    std::vector<std::string> words;

    static FamilyRule never() { return {Kind::Never, {}}; }
    static FamilyRule otherwise() { return {Kind::Otherwise, {}}; }
    static FamilyRule modelIs(std::initializer_list<const char*> w) { return of(Kind::ModelIs, w); }
    static FamilyRule modelHolds(std::initializer_list<const char*> w) { return of(Kind::ModelHolds, w); }
    static FamilyRule textIs(std::initializer_list<const char*> w) { return of(Kind::TextIs, w); }
    static FamilyRule textHolds(std::initializer_list<const char*> w) { return of(Kind::TextHolds, w); }

    // Otherwise matches every text: the table tries it after every narrower rule.
    bool matches(std::string_view text) const;
    // How narrow the rule is, 0 the narrowest (an exact word), then a held word, then Otherwise.
    // A rule that claims nothing has no rank (-1).
    int rank() const;

private:
    static FamilyRule of(Kind kind, std::initializer_list<const char*> w);
};
