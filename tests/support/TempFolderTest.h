// A test with a fresh folder of its own under /tmp, removed again after each test.
#pragma once

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

class TempFolderTest : public ::testing::Test
{
protected:
    // `tag` goes into the folder's name, so a folder left by a killed run shows which test made it.
    explicit TempFolderTest(std::string tag) : m_tag(std::move(tag)) {}

    void SetUp() override
    {
        m_folder = std::make_unique<fakes::TempFolder>(m_tag);
        ASSERT_FALSE(m_folder->path().empty());
        m_dir = m_folder->path();
    }
    void TearDown() override { m_folder.reset(); }

    std::string m_dir;

private:
    std::string m_tag;
    std::unique_ptr<fakes::TempFolder> m_folder;
};

using fakes::readFile;
