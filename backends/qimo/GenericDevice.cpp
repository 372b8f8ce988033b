// Property store of one known device: typed values by name, every access under the device's lock.
#include "backends/qimo/GenericDevice.h"

#include <iostream>

namespace qimo {

GenericDevice::GenericDevice(std::string name) : m_name(std::move(name)) {}

GenericDevice::Ptr GenericDevice::create(std::string name)
{
    return std::make_shared<GenericDevice>(std::move(name));
}

bool GenericDevice::contains(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_props.count(key) != 0;
}

void GenericDevice::erase(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_props.erase(key);
}

void GenericDevice::Props::reportMismatch(const std::string& key, const std::type_info& wanted,
                                          const std::type_info& stored) const
{
    // Both sessions share the table, so a mistyped read is a bug to see, not a reason to stop.
    std::cerr << "GenericDevice [" << m_owner << "]: property \"" << key << "\" holds " << stored.name() << ", read as "
              << wanted.name() << "; default used\n";
}

} // namespace qimo
