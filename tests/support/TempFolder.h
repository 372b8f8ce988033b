// A fresh folder of a test's own under /tmp, removed again with the object; and a file reader.
#pragma once

#include <filesystem>
#include <string>

namespace fakes {

class TempFolder
{
public:
    // `tag` goes into the folder's name, so a folder left by a killed run shows which test made it.
    // path() is empty when the folder could not be made.
    explicit TempFolder(const std::string& tag);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    // path()/name.
    std::string file(const std::string& name) const;

private:
    std::string m_path;
};

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

} // namespace fakes
