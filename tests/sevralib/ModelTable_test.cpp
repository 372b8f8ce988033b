// Discovery's table of models: which row owns a reply, the keys a row makes, and a row added
// before the last one taking its own units' replies.
#include "backends/sevralib/model/ModelTable.h"
#include "backends/sevralib/model/Tq508rwDescriptor.h"
#include "backends/sevralib/model/Tq61wDescriptor.h"
#include "common/kyv/DeviceKey.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace {

using nlohmann::json;
using sevra::ModelDescriptor;

// Rows are compared by address, so these must point at the very descriptors the table holds, not
// at copies.
const ModelDescriptor* const kTq508 = &sevra::tq508rw::kDescriptor;
const ModelDescriptor* const kTq61 = &sevra::tq61w::kDescriptor;

json replyNamed(const std::string& name)
{
    return json{{"ops", "iAmVantris"}, {"name", name}};
}

TEST(ModelTable, EachReplyBelongsToTheFirstRowThatTakesIt)
{
    // The order is part of the rule. The last row takes whatever the others refuse, so placed
    // first it would claim every reply.
    ASSERT_EQ(sevra::modelTable(), (std::vector<const ModelDescriptor*>{kTq508, kTq61}));
    const struct {
        json reply;
        const ModelDescriptor* owner;
    } cases[] = {
        {replyNamed("TQ508RW"), kTq508},
        {replyNamed("Stage left TQ508RW 2"), kTq508},
        {replyNamed("tq508rw-sub"), kTq508},
        {replyNamed("Tq508Rw"), kTq61}, // mixed case is no model word
        {replyNamed("TQ61W"), kTq61},
        {replyNamed(""), kTq61},
        {json{{"ops", "iAmVantris"}}, kTq61},                // no name
        {json{{"ops", "iAmVantris"}, {"name", 508}}, kTq61}, // a name that is no text
        {json::array({"TQ508RW"}), kTq61},
    };
    // Replies without a usable name, even one that is no object, must reach the last row rather
    // than throw.
    for (const auto& c : cases)
        EXPECT_EQ(sevra::modelOfReply(c.reply), c.owner) << c.reply.dump();
}

bool namesTq99(const json& reply)
{
    // The object test comes first because value() throws on an array or a plain value. A missing
    // name reads as empty and does not match.
    return reply.is_object() && reply.value("name", std::string()).find("TQ99") != std::string::npos;
}

TEST(ModelTable, ARowBeforeTheLastTakesItsOwnRepliesAndATableWithoutALastRowCanRefuse)
{
    // Copying a complete row keeps its other fields valid; only the word and the matching function
    // change. The table stores its address, so the copy has to outlive the table.
    ModelDescriptor tq99 = *kTq61;
    tq99.modelWord = "TQ99";
    tq99.takesReply = &namesTq99;
    const std::vector<const ModelDescriptor*> table{kTq508, &tq99, kTq61};
    EXPECT_EQ(sevra::modelOfReply(replyNamed("Sub TQ99"), table), &tq99);
    EXPECT_EQ(sevra::modelOfReply(replyNamed("TQ508RW TQ99"), table), kTq508); // the earlier row wins
    EXPECT_EQ(sevra::modelOfReply(replyNamed("TQ61W"), table), kTq61);

    // With no row that takes everything, an unmatched reply gives null, as does an empty table.
    // Callers that pass such a table have to handle it.
    EXPECT_EQ(sevra::modelOfReply(replyNamed("TQ61W"), {kTq508, &tq99}), nullptr);
    EXPECT_EQ(sevra::modelOfReply(replyNamed("TQ61W"), {}), nullptr);
}

TEST(ModelTable, EveryRowMakesKeysOfItsOwnModelAndSearchesFromItsOwnPort)
{
    std::set<std::string> words;
    std::set<uint16_t> ports;
    for (const ModelDescriptor* m : sevra::modelTable()) {
        const std::string path = m->devicePath("10.0.0.9");
        // The path is parsed back, so the row's path builder and the key parser must agree on
        // type, model and address.
        const auto key = kyv::DeviceKey::parse(path);
        ASSERT_TRUE(key) << path;
        EXPECT_EQ(key->type, "Speaker") << path;
        EXPECT_EQ(key->model, m->modelWord) << path;
        EXPECT_EQ(key->address, "10.0.0.9") << path;
        words.insert(m->modelWord);
        ports.insert(m->localPort);
    }
    // Words and ports are gathered in sets, so two rows sharing one would leave a set too small to
    // match.
    EXPECT_EQ(words, (std::set<std::string>{"TQ508RW", "TQ61W"}));
    EXPECT_EQ(ports, (std::set<uint16_t>{58888, 59999}));
}

} // namespace
