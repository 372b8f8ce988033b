// Checked reads of a device reply: presence, JSON type and number range, keeping the first failure as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace sevra {

// Reads members of one JSON object without ever touching a missing key or an index out of range.
// Numbers are decimal texts read like std::stoi / stoul / stof (longest prefix, C locale, 32-bit).
// After the first failure every read returns a zero value and the failure text stays as it was;
// readers made with object() / element() share that state with their parent.
class ReplyReader
{
public:
    explicit ReplyReader(const nlohmann::json& root);

    bool ok() const { return m_error->empty(); }
    const std::string& error() const { return *m_error; }
    // Records a failure of the caller's own check (the first one wins).
    void fail(const std::string& what) const;

    ReplyReader object(const char* key) const;
    // Element `index` of the array member `key`, read as an object.
    ReplyReader element(const char* key, size_t index) const;
    // The array member `key`; nullptr when it is absent or null and `absentIsEmpty`, or on failure.
    const nlohmann::json* array(const char* key, bool absentIsEmpty) const;

    std::string text(const char* key) const;
    int32_t int32(const char* key) const;
    uint32_t uint32(const char* key) const;
    uint16_t uint16(const char* key) const; // an unsigned read that must fit the field
    uint8_t uint8(const char* key) const;
    float real(const char* key) const;

    // The same reads of an array entry; `where` names it in the failure text.
    std::string textOf(const nlohmann::json& v, const std::string& where) const;
    int32_t int32Of(const nlohmann::json& v, const std::string& where) const;
    uint32_t uint32Of(const nlohmann::json& v, const std::string& where) const;
    float realOf(const nlohmann::json& v, const std::string& where) const;

    // Path of a member or entry of this reader for failure texts ("obj.trigDb", "inArr[3]").
    std::string path(const char* key) const;

private:
    ReplyReader(const nlohmann::json* node, std::string where, std::shared_ptr<std::string> error);
    const nlohmann::json* member(const char* key) const;
    const std::string* stringOf(const nlohmann::json* v, const std::string& where) const;
    uint32_t boundedOf(const nlohmann::json* v, const std::string& where, uint32_t max) const;

    const nlohmann::json* m_node; // an object, or null once this reader failed
    std::string m_where;
    std::shared_ptr<std::string> m_error;
};

} // namespace sevra
