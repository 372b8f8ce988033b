// Checked reads of a device reply.
#include "backends/sevralib/tq/ReplyReader.h"

#include "common/NumberText.h"

namespace sevra {

using nlohmann::json;

// Creates the one error text that all readers derived from this one share. Only a pointer to root
// is kept, so the JSON must outlive this reader and its children.
ReplyReader::ReplyReader(const json& root) : ReplyReader(&root, std::string(), std::make_shared<std::string>())
{
    if (!root.is_object()) {
        fail(std::string("cannot use operator[] with a string argument with ") + root.type_name());
        // With a null node the keyed reads stop at once instead of calling find() on something
        // that is no object.
        m_node = nullptr;
    }
}

ReplyReader::ReplyReader(const json* node, std::string where, std::shared_ptr<std::string> error)
    : m_node(node), m_where(std::move(where)), m_error(std::move(error))
{
}

void ReplyReader::fail(const std::string& what) const
{
    // An empty error text means success, so an empty reason is replaced by a fixed one; otherwise
    // ok() would stay true after a failure.
    if (m_error->empty())
        *m_error = what.empty() ? std::string("decode failure") : what;
}

std::string ReplyReader::path(const char* key) const
{
    return m_where.empty() ? std::string(key) : m_where + "." + key;
}

const json* ReplyReader::member(const char* key) const
{
    // Stops after a failure in any reader that shares the error text, not just in this one.
    if (!ok() || !m_node)
        return nullptr;
    auto it = m_node->find(key);
    if (it == m_node->end()) {
        fail(path(key) + ": missing");
        return nullptr;
    }
    return &*it;
}

ReplyReader ReplyReader::object(const char* key) const
{
    const json* v = member(key);
    if (v && !v->is_object()) {
        fail(path(key) + ": cannot use operator[] with a string argument with " + v->type_name());
        v = nullptr;
    }
    // A reader is returned even on failure, with a null node and the shared error. That is why
    // calls can be chained, as in r.object("obj").real("limitDb"), and ok() checked once at the
    // end.
    return ReplyReader(v, path(key), m_error);
}

ReplyReader ReplyReader::element(const char* key, size_t index) const
{
    const std::string where = path(key) + "[" + std::to_string(index) + "]";
    const json* v = array(key, false);
    // Valid indexes run from 0 to size - 1: index 4 of an array with four entries is refused here,
    // before the access below.
    if (v && index >= v->size()) {
        fail(where + ": index out of range");
        v = nullptr;
    } else if (v) {
        v = &(*v)[index];
        if (!v->is_object()) {
            fail(where + ": cannot use operator[] with a string argument with " + v->type_name());
            v = nullptr;
        }
    }
    return ReplyReader(v, where, m_error);
}

const json* ReplyReader::array(const char* key, bool absentIsEmpty) const
{
    if (!ok() || !m_node)
        return nullptr;
    auto it = m_node->find(key);
    // This null result leaves ok() true, while the ones below record a failure. A caller that
    // passes absentIsEmpty must ask ok() to tell an empty array from a bad one.
    if (absentIsEmpty && (it == m_node->end() || it->is_null()))
        return nullptr;
    if (it == m_node->end()) {
        fail(path(key) + ": missing");
        return nullptr;
    }
    if (!it->is_array()) {
        fail(path(key) + ": cannot use operator[] with a numeric argument with " + it->type_name());
        return nullptr;
    }
    return &*it;
}

const std::string* ReplyReader::stringOf(const json* v, const std::string& where) const
{
    if (!v || !ok())
        return nullptr;
    // Numbers must arrive as JSON strings: "5" is accepted, a bare 5 is a failure.
    if (!v->is_string()) {
        fail(where + ": type must be string, but is " + v->type_name());
        return nullptr;
    }
    // Points into the JSON document itself, so it is valid only as long as that document is.
    return &v->get_ref<const std::string&>();
}

std::string ReplyReader::textOf(const json& v, const std::string& where) const
{
    const std::string* s = stringOf(&v, where);
    return s ? *s : std::string();
}

int32_t ReplyReader::int32Of(const json& v, const std::string& where) const
{
    const std::string* s = stringOf(&v, where);
    if (!s)
        return 0;
    bool range = false;
    auto n = numtext::leadingInt32(*s, &range);
    if (!n) {
        fail(where + (range ? ": stoi argument out of range" : ": invalid stoi argument"));
        return 0;
    }
    return *n;
}

uint32_t ReplyReader::boundedOf(const json* v, const std::string& where, uint32_t max) const
{
    const std::string* s = stringOf(v, where);
    if (!s)
        return 0;
    bool range = false;
    auto n = numtext::leadingUInt32(*s, &range);
    // A number can parse and still be too large for the field. For uint8, "300" gives n = 300,
    // above 255, and is reported as out of range, while "abc" gives no number and is reported as
    // invalid.
    if (!n || *n > max) {
        fail(where + (range || n ? ": stoul argument out of range" : ": invalid stoul argument"));
        return 0;
    }
    return *n;
}

uint32_t ReplyReader::uint32Of(const json& v, const std::string& where) const
{
    return boundedOf(&v, where, UINT32_MAX);
}

float ReplyReader::realOf(const json& v, const std::string& where) const
{
    const std::string* s = stringOf(&v, where);
    if (!s)
        return 0.0f;
    bool range = false;
    auto n = numtext::leadingFloat(*s, &range);
    if (!n) {
        fail(where + (range ? ": stof argument out of range" : ": invalid stof argument"));
        return 0.0f;
    }
    return *n;
}

std::string ReplyReader::text(const char* key) const
{
    const std::string* s = stringOf(member(key), path(key));
    return s ? *s : std::string();
}

int32_t ReplyReader::int32(const char* key) const
{
    const json* v = member(key);
    return v ? int32Of(*v, path(key)) : 0;
}

uint32_t ReplyReader::uint32(const char* key) const
{
    return boundedOf(member(key), path(key), UINT32_MAX);
}

uint16_t ReplyReader::uint16(const char* key) const
{
    // The cast loses nothing, because boundedOf returns at most UINT16_MAX, or 0 on failure.
    return static_cast<uint16_t>(boundedOf(member(key), path(key), UINT16_MAX));
}

uint8_t ReplyReader::uint8(const char* key) const
{
    return static_cast<uint8_t>(boundedOf(member(key), path(key), UINT8_MAX));
}

float ReplyReader::real(const char* key) const
{
    const json* v = member(key);
    return v ? realOf(*v, path(key)) : 0.0f;
}

} // namespace sevra
