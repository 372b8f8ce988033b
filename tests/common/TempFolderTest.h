// A test with a fresh folder of its own under /tmp, removed again after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

class TempFolderTest : public ::testing::Test
{
protected:
    // `tag` goes into the folder's name, so a folder left by a killed run shows which test made it.
    explicit TempFolderTest(std::string tag) : m_tag(std::move(tag)) {}

    void SetUp() override
    {
        std::string tmpl = "/tmp/velmora_" + m_tag + "_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string m_dir;

private:
    std::string m_tag;
};

// The whole file as bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
