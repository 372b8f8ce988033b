// Process-wide table of known devices by path; entries live until the process ends.
#include "backends/qimo/DeviceTable.h"

namespace qimo {

// Maps each path to one shared device object. A single mutex is held across a whole lookup, or
// lookup and store, so two threads asking for the same path end up with the same object. That lock
// covers the map alone; a returned device guards its own properties. No method here removes or
// replaces an entry.
DeviceTable& DeviceTable::instance()
{
    static DeviceTable g_table;
    return g_table;
}

bool DeviceTable::contains(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.count(path) != 0;
}

DeviceTable::DevicePtr DeviceTable::get(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(path);
    return it == m_devices.end() ? DevicePtr() : it->second;
}

DeviceTable::DevicePtr DeviceTable::insertIfAbsent(const std::string& path, DevicePtr device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(path);
    if (it != m_devices.end())
        return it->second;
    // Checked after the lookup, so a null argument still yields an entry already stored, and no
    // null gets into the map.
    if (!device)
        return DevicePtr();
    m_devices.emplace(path, device);
    return device;
}

DeviceTable::DevicePtr DeviceTable::getOrCreate(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(path);
    if (it != m_devices.end())
        return it->second;
    auto device = GenericDevice::create(path);
    m_devices.emplace(path, device);
    return device;
}

std::size_t DeviceTable::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.size();
}

DeviceTable::Map DeviceTable::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices;
}

} // namespace qimo
