#include "platform/program_dir.h"

// The two directories, shared by both systems' ways of finding them (program_dir.cpp on Linux,
// program_dir_win.cpp on Windows), which set them through setDirectories().

namespace kuvona {
namespace {

std::string g_programDirectory;
std::string g_dataDirectory;

} // namespace

const std::string& programDirectory()
{
    return g_programDirectory;
}

const std::string& dataDirectory()
{
    return g_dataDirectory;
}

void setDirectories(const std::string& programDir, const std::string& dataDir)
{
    g_programDirectory = programDir;
    g_dataDirectory = dataDir;
}

void setProgramDirectory(const std::string& dir)
{
    setDirectories(dir, dir);
}

std::string programFile(const std::string& fileName)
{
#ifdef _WIN32
    return g_dataDirectory + "\\" + fileName;
#else
    return g_dataDirectory + "/" + fileName;
#endif
}

} // namespace kuvona
