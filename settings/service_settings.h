#pragma once

// The user's choice of tracking service and their account with it: service.ini in the program's data
// folder, beside Danhao.edb.
//
//   [Service]
//   Provider=kuaidi100        ickd (the built-in service, the default), kuaidi100, kdniao or 17track
//   Customer=…               快递100's customer number
//   BusinessId=…             快递鸟's EBusinessID
//   Key=…                    the service's key (快递100 key, 快递鸟 AppKey, 17TRACK token)
//   Phone=1234               the last four digits of the phone, for the couriers that ask for them
//
// The key is a secret: the file is readable by its owner only, and the program never prints, logs or
// shows the key once it has been entered.

#include <string>

namespace kuvona {

inline constexpr const char* kServiceSettingsFile = "service.ini";

struct ServiceSettings
{
    std::string provider = "ickd";
    std::string customer; // Customer for kuaidi100, BusinessId for kdniao
    std::string key;
    std::string phone;
};

// The settings in `path`; the defaults for a missing file or key. Values are taken as written
// (GBK bytes); an unknown provider name is kept as it is for the caller to judge.
ServiceSettings readServiceSettings(const std::string& path);

// The account name kept for `provider` (Customer for kuaidi100, BusinessId for kdniao), whichever
// service is chosen.
std::string readServiceCustomer(const std::string& path, const std::string& provider);

// Writes every value to `path`, creating the file readable and writable by its owner only (mode 0600)
// and narrowing an existing file to that mode before the key goes in. For the built-in service only
// its name: the account of a keyed service stays for a return to it. False when the file cannot be
// made private or a value cannot be written.
bool writeServiceSettings(const std::string& path, const ServiceSettings& settings);

} // namespace kuvona
