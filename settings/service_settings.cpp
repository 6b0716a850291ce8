#include "settings/service_settings.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "settings/ini.h"

namespace kuvona {
namespace {

constexpr const char* kSection = "Service";

// The key that holds the account name for `provider`.
const char* customerKey(const std::string& provider)
{
    return provider == "kdniao" ? "BusinessId" : "Customer";
}

// Creates the file if need be and narrows it to its owner before any secret is written to it. The
// INI writer replaces the file through a temporary that takes over the old file's mode.
bool makePrivate(const std::string& path)
{
#ifdef _WIN32
    // Mode bits do not exist there: the file is as private as its folder's access list makes it.
    (void)path;
    return true;
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat st = {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
#endif
}

} // namespace

ServiceSettings readServiceSettings(const std::string& path)
{
    ServiceSettings s;
    s.provider = readIniValue(path, kSection, "Provider", "ickd");
    if (s.provider.empty())
        s.provider = "ickd";
    s.customer = readIniValue(path, kSection, customerKey(s.provider));
    s.key = readIniValue(path, kSection, "Key");
    s.phone = readIniValue(path, kSection, "Phone");
    return s;
}

std::string readServiceCustomer(const std::string& path, const std::string& provider)
{
    return readIniValue(path, kSection, customerKey(provider));
}

bool writeServiceSettings(const std::string& path, const ServiceSettings& settings)
{
    if (!makePrivate(path))
        return false;
    // The built-in service needs no account: the keyed service's stays for a return to it.
    if (settings.provider == "ickd")
        return writeIniValue(path, kSection, "Provider", settings.provider);
    return writeIniValue(path, kSection, "Provider", settings.provider) &&
           writeIniValue(path, kSection, customerKey(settings.provider), settings.customer) &&
           writeIniValue(path, kSection, "Key", settings.key) &&
           writeIniValue(path, kSection, "Phone", settings.phone);
}

} // namespace kuvona
