// Base of the objects that own threads or sockets: they are never copied.
#pragma once

namespace qimo {

class nocopyable
{
protected:
    nocopyable() = default;
    ~nocopyable() = default;

public:
    nocopyable(const nocopyable&) = delete;
    nocopyable& operator=(const nocopyable&) = delete;
};

} // namespace qimo
