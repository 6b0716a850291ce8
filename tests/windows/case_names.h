#pragma once

// GoogleTest shows a failing row by its name in the shared tables, not as raw bytes, and names the
// row's test by it.

#include <cctype>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace kuvona::test::cases {

template <typename Case> auto operator<<(std::ostream& os, const Case& c) -> decltype(c.name, os)
{
    return os << '"' << c.name << '"';
}

} // namespace kuvona::test::cases

namespace kuvona::test {

// The row's name made an identifier.
template <typename Case> std::string rowName(const testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

} // namespace kuvona::test
