#pragma once

// Whole files as byte strings, for the tests that prepare a file and compare what is left in it.

#include <fstream>
#include <string>

#include <sys/stat.h>

namespace kuvona::test {

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The empty string for a file that cannot be opened.
inline std::string readFile(const std::string& path)
{
    // One read of the whole file: a character iterator is far too slow under the sanitizers.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// -1 for a file that does not exist.
inline long long fileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

} // namespace kuvona::test
