// Base of objects always owned by a shared pointer, whose callbacks hold weak references to them.
#pragma once

#include <memory>

namespace qimo {

template <class T>
class shared_object : public std::enable_shared_from_this<T>
{
public:
    std::weak_ptr<T> weak_self() { return this->weak_from_this(); }

protected:
    shared_object() = default;
    ~shared_object() = default;
};

} // namespace qimo
