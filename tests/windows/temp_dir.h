#pragma once

// A fresh folder for one test, removed with everything in it at the end.

#include <filesystem>
#include <string>

#include <windows.h>

namespace kuvona::test {

class TempDir
{
public:
    TempDir()
    {
        static int counter = 0;
        const auto base = std::filesystem::temp_directory_path();
        do {
            m_path = base / ("kuvona-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++counter));
        } while (!std::filesystem::create_directory(m_path));
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // UTF-8, as the program's paths are.
    std::string file(const std::string& name) const
    {
        const std::u8string path = (m_path / std::u8string(name.begin(), name.end())).u8string();
        return std::string(path.begin(), path.end());
    }

private:
    std::filesystem::path m_path;
};

} // namespace kuvona::test
