// Property store of one known device: typed values by name, every access under the device's lock.
#pragma once

#include "backends/qimo/DeviceKey.h"

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <utility>

namespace qimo {

class GenericDevice
{
public:
    using Ptr = std::shared_ptr<GenericDevice>;

    // View of the property map for the duration of one withLock() call; it takes no lock itself.
    class Props
    {
    public:
        bool contains(const std::string& key) const { return m_map.count(key) != 0; }

        // The stored value, or the fallback when the key is absent or holds another type.
        template <typename T>
        T get(const std::string& key, T fallback = T{}) const
        {
            const T* p = ptr<T>(key);
            return p ? *p : std::move(fallback);
        }

        // Pointer to the stored value; null when absent or of another type (the latter is reported).
        template <typename T>
        const T* ptr(const std::string& key) const
        {
            auto it = m_map.find(key);
            if (it == m_map.end())
                return nullptr;
            const T* p = std::any_cast<T>(&it->second);
            if (!p)
                reportMismatch(key, typeid(T), it->second.type());
            return p;
        }

        template <typename T>
        T* ptr(const std::string& key)
        {
            return const_cast<T*>(static_cast<const Props*>(this)->ptr<T>(key));
        }

        template <typename T>
        void set(const std::string& key, T value)
        {
            m_map[key] = std::any(std::move(value));
        }

        void erase(const std::string& key) { m_map.erase(key); }

        // The same through a typed key.
        template <typename T>
        bool contains(Key<T> key) const
        {
            return contains(std::string(key.name));
        }
        template <typename T>
        T get(Key<T> key, typename Key<T>::Value fallback = T{}) const
        {
            return get<T>(key.name, std::move(fallback));
        }
        template <typename T>
        const T* ptr(Key<T> key) const
        {
            return ptr<T>(key.name);
        }
        template <typename T>
        T* ptr(Key<T> key)
        {
            return ptr<T>(key.name);
        }
        template <typename T>
        void set(Key<T> key, typename Key<T>::Value value)
        {
            set<T>(key.name, std::move(value));
        }
        template <typename T>
        void erase(Key<T> key)
        {
            erase(std::string(key.name));
        }

    private:
        friend class GenericDevice;
        Props(const std::string& owner, std::map<std::string, std::any>& map) : m_owner(owner), m_map(map) {}
        void reportMismatch(const std::string& key, const std::type_info& wanted, const std::type_info& stored) const;

        const std::string& m_owner;
        std::map<std::string, std::any>& m_map;
    };

    // --- construction ---
    explicit GenericDevice(std::string name);
    static Ptr create(std::string name);

    GenericDevice(const GenericDevice&) = delete;
    GenericDevice& operator=(const GenericDevice&) = delete;

    // --- accessors ---
    const std::string& name() const { return m_name; }

    bool contains(const std::string& key) const;
    bool has(const std::string& key) const { return contains(key); }

    // A read with the wrong type logs one line and yields the fallback; it never throws.
    template <typename T>
    T get(const std::string& key, T fallback = T{}) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return props().get<T>(key, std::move(fallback));
    }

    template <typename T>
    void set(const std::string& key, T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        props().set<T>(key, std::move(value));
    }

    void erase(const std::string& key);

    // Runs fn(value) on the stored value of type T under the lock; false when absent or mistyped.
    template <typename T, typename F>
    bool update(const std::string& key, F&& fn)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        T* p = props().ptr<T>(key);
        if (!p)
            return false;
        fn(*p);
        return true;
    }

    // The same through a typed key.
    template <typename T>
    bool contains(Key<T> key) const
    {
        return contains(std::string(key.name));
    }
    template <typename T>
    T get(Key<T> key, typename Key<T>::Value fallback = T{}) const
    {
        return get<T>(key.name, std::move(fallback));
    }
    template <typename T>
    void set(Key<T> key, typename Key<T>::Value value)
    {
        set<T>(key.name, std::move(value));
    }
    template <typename T>
    void erase(Key<T> key)
    {
        erase(std::string(key.name));
    }
    template <typename T, typename F>
    bool update(Key<T> key, F&& fn)
    {
        return update<T>(key.name, std::forward<F>(fn));
    }

    // Runs fn(Props&) with the lock held, for several reads or writes that must be seen together.
    template <typename F>
    decltype(auto) withLock(F&& fn)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Props p = props();
        return fn(p);
    }

    template <typename F>
    decltype(auto) withLock(F&& fn) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Props p = props();
        return fn(p);
    }

private:
    Props props() const { return Props(m_name, m_props); }

    // --- state ---
    const std::string m_name;
    mutable std::map<std::string, std::any> m_props;
    mutable std::mutex m_mutex;
};

} // namespace qimo
