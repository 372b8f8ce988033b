// Process-wide table of known devices by path; entries live until the process ends.
#pragma once

#include "backends/qimo/GenericDevice.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qimo {

class DeviceTable
{
public:
    using DevicePtr = GenericDevice::Ptr;
    using Map = std::map<std::string, DevicePtr>;

    // --- construction ---
    DeviceTable() = default;
    DeviceTable(const DeviceTable&) = delete;
    DeviceTable& operator=(const DeviceTable&) = delete;

    // The process-wide table (created on first use).
    static DeviceTable& instance();

    // --- operations (each holds the table's lock for its own duration only) ---
    bool contains(const std::string& path) const;
    DevicePtr get(const std::string& path) const;
    DevicePtr find(const std::string& path) const { return get(path); }

    // Stores the device when the path is free; either way returns the entry the table now holds,
    // so a caller that lost a race never goes on with an object nobody else can find.
    DevicePtr insertIfAbsent(const std::string& path, DevicePtr device);
    DevicePtr insert(const std::string& path, DevicePtr device) { return insertIfAbsent(path, std::move(device)); }

    // The entry of the path, made (named by the path) and stored in the same locked step when absent.
    DevicePtr getOrCreate(const std::string& path);

    std::size_t size() const;

    // Copy of the whole map (devices shared, not copied), for iteration without the lock.
    Map snapshot() const;
    Map copy() const { return snapshot(); }

private:
    mutable std::mutex m_mutex;
    Map m_devices;
};

inline DeviceTable& deviceTable()
{
    return DeviceTable::instance();
}

// The process-wide table's entry of the path, created when absent.
inline DeviceTable::DevicePtr getOrCreateDevice(const std::string& path)
{
    return DeviceTable::instance().getOrCreate(path);
}
inline DeviceTable::DevicePtr deviceEntry(const std::string& path)
{
    return getOrCreateDevice(path);
}

} // namespace qimo
