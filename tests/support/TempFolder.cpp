// A fresh folder of a test's own under /tmp, removed again with the object; and a file reader.
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fakes {

TempFolder::TempFolder(const std::string& tag)
{
    std::string pattern = "/tmp/velmora_" + tag + "_XXXXXX";
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
}

TempFolder::~TempFolder()
{
    if (m_path.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TempFolder::file(const std::string& name) const
{
    return m_path + "/" + name;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace fakes
