// The kind of an object, kept as a small index over a tag enumeration (no RTTI needed).
#pragma once

namespace qimo {

template <class Tag>
class rtti_index_cache
{
public:
    explicit rtti_index_cache(Tag kind) : m_kind(kind) {}
    Tag kind() const { return m_kind; }

private:
    Tag m_kind;
};

} // namespace qimo
