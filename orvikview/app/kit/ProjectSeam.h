// What the device pages, their hookers and the main window need of the project page. The
// project page implements it; DefaultProjectSeam stands in where there is no project page.
#pragma once

#include "common/kyv/dev_headers.h"

#include <QString>

#include <set>
#include <string>

class ProjectSeam
{
public:
    virtual ~ProjectSeam() = default;

    // The device and the devices bound to the units of its group; the device alone outside arrays.
    virtual std::set<std::string> groupFriendsOf(const std::string& composeAddr) const = 0;
    // The device and every device bound to a unit of its line array.
    virtual std::set<std::string> arrayFriendsOf(const std::string& composeAddr) const = 0;
    virtual void setUnitMute(const std::string& composeAddr, bool mute) = 0;
    virtual void setUnitLight(const std::string& composeAddr, bool on) = 0;
    virtual void saveArrayOf(const std::string& composeAddr) = 0;
    virtual void dev_rename(const QString& composeAddr, const QString& name) = 0;
    // Empty when the device is in no line array.
    virtual std::string arrayNameOf(const std::string& composeAddr) const = 0;
    // Slot of the bound unit in its line array; -1 when bound to none.
    virtual int unitIdOf(const std::string& composeAddr) const = 0;
    virtual void add_dev_type(const QString& ty1, const QString& ty2) = 0;
    virtual void add_new_device(const kyv::devheader_ptr& header) = 0;
};

// No project: every device stands alone, and updates are only logged.
class DefaultProjectSeam : public ProjectSeam
{
public:
    std::set<std::string> groupFriendsOf(const std::string& composeAddr) const override;
    std::set<std::string> arrayFriendsOf(const std::string& composeAddr) const override;
    void setUnitMute(const std::string& composeAddr, bool mute) override;
    void setUnitLight(const std::string& composeAddr, bool on) override;
    void saveArrayOf(const std::string& composeAddr) override;
    void dev_rename(const QString& composeAddr, const QString& name) override;
    std::string arrayNameOf(const std::string& composeAddr) const override;
    int unitIdOf(const std::string& composeAddr) const override;
    void add_dev_type(const QString& ty1, const QString& ty2) override;
    void add_new_device(const kyv::devheader_ptr& header) override;
};
