#pragma once

// The reference service's stand-ins for the three keyed tracking services: the same paths, fields,
// signatures and answers as their public documents describe, checked against the account given on
// the service's command line.
//
// Numbers with a fixed answer whatever the courier (besides the sample parcels):
//   7000000000500  no result yet           7000000000601  quota used up or key expired
//   7000000000408  the phone tail is needed 7000000000502  some other refusal of the service
// Any other number the sample parcels do not hold for the courier has no result yet.

#include <map>
#include <string>
#include <vector>

#include "service/parcels.h"

namespace kuvona::service {

struct KeyedAccount
{
    std::string customer; // 快递100 customer and 快递鸟 EBusinessID
    std::string key;      // 快递100 key, 快递鸟 AppKey and 17TRACK token
};

struct KeyedReply
{
    int status = 200;
    std::string body; // UTF-8 JSON
};

using Form = std::map<std::string, std::string>; // decoded form fields

KeyedReply answerKuaidi100(const Form& form, const KeyedAccount& account, const std::vector<Parcel>& parcels);
KeyedReply answerKdniao(const Form& form, const KeyedAccount& account, const std::vector<Parcel>& parcels);
// `infoRequest`: gettrackinfo; else register.
KeyedReply answerTrack17(bool infoRequest, const std::string& token, const std::string& body,
                         const KeyedAccount& account, const std::vector<Parcel>& parcels);

} // namespace kuvona::service
