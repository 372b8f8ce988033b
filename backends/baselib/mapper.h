// Key mapper with cascading removal; the service records its open listener keys here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace kyv {

class mapper
{
public:
    struct member {
        std::string selected;
        std::set<std::string> keys;
        std::array<uint8_t, 4> flags{};
    };

    // Records the key with an empty child set; a key already present keeps its children.
    void add(const std::string& key);
    bool contains(const std::string& key) const;
    // Removes the key; each child leaves the members that use it (their selection moves to the
    // next remaining key) and the children map.
    void remove(const std::string& key);

    // Links for the cascade (nothing in brael makes them; tests do).
    void add_child(const std::string& key, const std::string& child);
    void add_member(const std::string& memberKey, std::shared_ptr<member> m, const std::string& child);
    std::shared_ptr<member> find_member(const std::string& memberKey) const;
    bool has_child(const std::string& child) const;
    std::size_t key_count() const;

private:
    mutable std::recursive_mutex m_mutex;
    std::map<std::string, std::shared_ptr<member>> m_members;
    std::map<std::string, std::set<std::string>> m_keys;
    std::map<std::string, std::set<std::string>> m_children;
};

} // namespace kyv
