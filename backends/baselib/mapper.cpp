// Key mapper with cascading removal.
#include "backends/baselib/mapper.h"

namespace kyv {

// Keeps three maps under one mutex: keys to child names, child names to member keys, and member
// keys to shared records. add_child and add_member make the links; remove follows them from a key
// through its children to the members and takes each child out of the records it reaches.
void mapper::add(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_keys.emplace(key, std::set<std::string>{});
}

bool mapper::contains(const std::string& key) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_keys.count(key) != 0;
}

void mapper::remove(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_keys.find(key);
    if (it == m_keys.end())
        return;
    const std::set<std::string> children = it->second;
    for (const auto& c : children) {
        // A child shared with a key removed earlier has no entry left; operator[] then makes an
        // empty one, which the erase below takes away again.
        const std::set<std::string> members = m_children[c];
        for (const auto& m : members) {
            const auto rec = m_members.find(m);
            if (rec == m_members.end() || !rec->second)
                continue;
            member& r = *rec->second;
            r.keys.erase(c);
            // The set is sorted, so with keys a, b and c and a selected, losing a selects b. With
            // nothing left the selection is empty and flags 0 to 2 are cleared too.
            if (r.selected == c)
                r.selected = r.keys.empty() ? std::string() : *r.keys.begin();
            if (r.selected.empty())
                r.flags[0] = r.flags[1] = r.flags[2] = 0;
            r.flags[3] = 0;
        }
        m_children.erase(c);
    }
    m_keys.erase(key);
}

void mapper::add_child(const std::string& key, const std::string& child)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_keys[key].insert(child);
    m_children[child];
}

void mapper::add_member(const std::string& memberKey, std::shared_ptr<member> m, const std::string& child)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // m must not be null. The child goes into the caller's own record, before the pointer is moved
    // from.
    m->keys.insert(child);
    m_members[memberKey] = std::move(m);
    m_children[child].insert(memberKey);
}

std::shared_ptr<mapper::member> mapper::find_member(const std::string& memberKey) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_members.find(memberKey);
    return it == m_members.end() ? nullptr : it->second;
}

bool mapper::has_child(const std::string& child) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_children.count(child) != 0;
}

std::size_t mapper::key_count() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_keys.size();
}

} // namespace kyv
