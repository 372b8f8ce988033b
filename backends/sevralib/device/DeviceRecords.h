// Reading and writing one sevra device's records in the table, always under the device's lock.
#pragma once

#include "backends/sevralib/device/DeviceKeys.h"
#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/PortContext.h"

#include <memory>
#include <string>
#include <vector>

namespace sevra {

// A consistent copy of one device, taken under one hold of its lock. head and scene are copies:
// what a caller does with them never races a writer. Writes go through editCurrentScene and the
// other writers below, which take the device's lock.
template <typename Head, typename Scene>
struct DeviceSnapshotOf {
    bool isVirtual = false;
    std::shared_ptr<const Head> head;
    std::shared_ptr<const Scene> scene; // of the head's current preset
    qimo::PortPtr ctx;
    qimo::PortPtr tcpCtx; // TQ61W only
    std::vector<std::string> pidList;
    qimo::GenericDevice::Ptr device; // the entry; null when the path is not in the table
};

// Fills a snapshot from an entry; an absent entry gives the empty snapshot.
template <typename Head, typename Scene>
DeviceSnapshotOf<Head, Scene> snapshotOf(const qimo::GenericDevice::Ptr& dev, bool withTcp)
{
    DeviceSnapshotOf<Head, Scene> s;
    if (!dev)
        return s;
    s.device = dev;
    dev->withLock([&](const qimo::GenericDevice::Props& p) {
        s.isVirtual = p.contains(keys::kVirtual);
        s.ctx = p.get(keys::kCtx);
        if (withTcp)
            s.tcpCtx = p.get(keys::kTcpCtx);
        s.pidList = p.get(keys::kPidList);
        const auto* head = p.ptr(keys::kHead<Head>);
        if (!head || !*head)
            return;
        s.head = std::make_shared<const Head>(**head);
        const int pid = (*head)->pid;
        if (!keys::isPresetId(pid))
            return;
        const auto* scene = p.ptr<std::shared_ptr<Scene>>(keys::sceneKey(pid));
        if (scene && *scene)
            s.scene = std::make_shared<const Scene>(**scene);
    });
    return s;
}

// Runs fn(scene) on the stored scene of the current preset, under the device's lock. False when
// the device has no head, no valid preset id or no scene for it (nothing is changed then).
template <typename Head, typename Scene, typename F>
bool editCurrentScene(qimo::GenericDevice& dev, F&& fn)
{
    return dev.withLock([&](qimo::GenericDevice::Props& p) {
        const auto* head = p.ptr(keys::kHead<Head>);
        if (!head || !*head || !keys::isPresetId((*head)->pid))
            return false;
        auto* scene = p.ptr<std::shared_ptr<Scene>>(keys::sceneKey((*head)->pid));
        if (!scene || !*scene)
            return false;
        fn(**scene);
        return true;
    });
}

// A copy of the scene of one preset, or null.
template <typename Scene>
std::shared_ptr<const Scene> sceneCopy(const qimo::GenericDevice& dev, int pid)
{
    if (!keys::isPresetId(pid))
        return nullptr;
    return dev.withLock([&](const qimo::GenericDevice::Props& p) -> std::shared_ptr<const Scene> {
        const auto* scene = p.ptr<std::shared_ptr<Scene>>(keys::sceneKey(pid));
        return scene && *scene ? std::make_shared<const Scene>(**scene) : nullptr;
    });
}

// Within one locked step: stores the scene under pid (a null scene keeps the one stored there)
// and makes pid the current preset, so the new current preset never shows without its scene.
template <typename Head, typename Scene>
void storeAndSelectScene(qimo::GenericDevice::Props& p, int pid, std::shared_ptr<Scene> scene)
{
    if (scene)
        p.set<std::shared_ptr<Scene>>(keys::sceneKey(pid), std::move(scene));
    if (auto* head = p.ptr(keys::kHead<Head>); head && *head) {
        auto next = std::make_shared<Head>(**head);
        next->pid = static_cast<uint8_t>(pid);
        *head = std::move(next);
    }
}

// Makes pid the current preset: "head" is replaced by a copy that carries it. False when the
// device has no head or the id is outside 0..20 (0: no preset known).
template <typename Head>
bool setCurrentPreset(qimo::GenericDevice& dev, int pid)
{
    if (pid < 0 || pid > keys::kLastPreset)
        return false;
    return dev.withLock([&](qimo::GenericDevice::Props& p) {
        auto* head = p.ptr(keys::kHead<Head>);
        if (!head || !*head)
            return false;
        auto next = std::make_shared<Head>(**head);
        next->pid = static_cast<uint8_t>(pid);
        *head = std::move(next);
        return true;
    });
}

// Stores a found unit in one locked step: "ctx" (and "tcpCtx" when withTcp), "head" (a copy carrying
// the preset id), "pidlist" and a copy of the scene under that id. The caller checks the parts.
template <typename Head, typename Scene>
qimo::GenericDevice::Ptr storeFoundUnit(const std::string& path, const qimo::PortPtr& ctx, const qimo::PortPtr* tcpCtx,
                                        const Head& checkedHead, int pid, const std::vector<std::string>& pidNames,
                                        const Scene& fetched)
{
    auto head = std::make_shared<Head>(checkedHead);
    head->pid = static_cast<uint8_t>(pid);
    auto scene = std::make_shared<Scene>(fetched);
    auto dev = qimo::getOrCreateDevice(path);
    dev->withLock([&](qimo::GenericDevice::Props& p) {
        if (tcpCtx)
            p.set(keys::kTcpCtx, *tcpCtx);
        p.set(keys::kCtx, ctx);
        p.set(keys::kHead<Head>, head);
        p.set(keys::kPidList, pidNames);
        p.set<std::shared_ptr<Scene>>(keys::sceneKey(pid), scene);
    });
    return dev;
}

} // namespace sevra
