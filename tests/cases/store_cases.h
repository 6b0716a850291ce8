#pragma once

// Cases of the store file shared by the QTest tests on Linux and the GoogleTest tests of the Windows
// build: the files that open and those that do not, and how each field keeps a written text.

#include <cstdint>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "tests/support/store_fixture.h"

namespace kuvona::test::cases {

struct OpenValidationCase
{
    const char* name;
    std::string content;
    bool opens;
};

inline const std::vector<OpenValidationCase>& openValidationCases()
{
    static const std::vector<OpenValidationCase> rows = [] {
        const std::string t = storeWithRecords(1);
        auto with = [&](std::size_t offset, std::int32_t value) {
            std::string b = t;
            putInt32(b, offset, value);
            return b;
        };
        auto withBytes = [&](std::size_t offset, const std::string& replacement) {
            std::string b = t;
            b.replace(offset, replacement.size(), replacement);
            return b;
        };
        // A damaged header whose repair would cut real records: refused, never repaired.
        auto tenWithLength = [](std::int32_t recordLength) {
            std::string b = storeWithRecords(10);
            putInt32(b, 24, recordLength);
            return b;
        };
        auto countOf = [](int records, std::int32_t count) {
            std::string b = storeWithRecords(records);
            putInt32(b, 16, count);
            return b;
        };
        const std::size_t d2 = 116 + 72; // descriptor of 公司
        const std::string sixteen(16, 'n');

        // clang-format off
        return std::vector<OpenValidationCase>{
            {"store",                     t,                                true},
            {"empty file",                "",                               false},
            {"shorter than header",       t.substr(0, 111),                 false},
            {"header, no fieldCount",     t.substr(0, 112),                 false},
            {"magic not WEDB",            withBytes(0, "WEDC"),             false},
            {"magic lower case",          withBytes(0, "wedb"),             false},
            {"formatVersion 65537",       with(4, 65537),                   false},
            {"formatVersion 1",           with(4, 1),                       true},
            {"recordLength 0",            with(24, 0),                      false},
            {"recordLength -136",         with(24, -136),                   false},
            {"recordLength 3, no serial", with(24, 3),                      false},
            {"count negative",            with(16, -1),                     false},
            {"nextSerial 0",              with(20, 0),                      false},
            {"nextSerial 1",              with(20, 1),                      true},
            {"fieldCount 0",              with(112, 0),                     false},
            {"fieldCount -3",             with(112, -3),                    false},
            {"fieldCount 5, 3 present",   with(112, 5),                     false},
            {"fieldCount huge",           with(112, 0x7FFFFFFF),            false},
            {"name of 17 bytes",          withBytes(d2, sixteen + "n"),     false},
            {"name of 16 bytes",          withBytes(d2, sixteen + '\0'),    true},
            {"fieldOffset -1",            with(d2 + 24, -1),                false},
            {"fieldType 0",               with(d2 + 20, 0),                 false},
            {"fieldType 13",              with(d2 + 20, 13),                false},
            {"fieldType 12, 4 bytes",     with(d2 + 20, 12),                true},
            {"fieldType 4, 8 bytes",      with(d2 + 20, 4),                 true},
            {"text width 0",              with(d2 + 28, 0),                 false},
            {"text width -12",            with(d2 + 28, -12),               false},
            {"text beyond record",        with(d2 + 28, 113),               false},
            {"text up to record end",     with(d2 + 28, 112),               true},
            {"offset beyond record",      with(d2 + 24, 0x7FFFFFF0),        false},
            {"recordLength 256 spare",    with(24, 136 + 256),              true},
            {"recordLength 257 spare",    with(24, 136 + 257),              false},
            {"recordLength 0x7FFFFFFF",   with(24, 0x7FFFFFFF),             false},
            {"10 records, length huge",   tenWithLength(0x7FFFFFFF),        false},
            {"10 records, length 1000",   tenWithLength(1000),              false},
            {"one record past count",     countOf(2, 1),                    true},
            {"two records past count",    countOf(3, 1),                    false},
            {"a record and a byte past",  countOf(2, 1) + "x",              false},
        };
        // clang-format on
    }();
    return rows;
}

struct FieldWidthCase
{
    const char* name;
    std::string field;
    std::string value;
    std::string expectedRead;
    std::string expectedBytes; // the whole field in the file
};

// `text` followed by zero bytes up to `width`.
inline std::string zeroPadded(std::string text, std::size_t width)
{
    text.resize(width, '\0');
    return text;
}

inline const std::vector<FieldWidthCase>& fieldWidthCases()
{
    static const std::vector<FieldWidthCase> rows = [] {
        const std::string number = gbk("单号");
        const std::string company = gbk("公司");
        const std::string remark = gbk("备注");
        const std::string twenty = "12345678901234567890";
        // "a" and six double-byte characters: 13 bytes, so 12 bytes cut the last character in two.
        const std::string oddCompany = "a" + gbk("中通快递公司");
        const std::string cutCompany = oddCompany.substr(0, 12);
        const std::string six = gbk("中通快递公司");

        // clang-format off
        return std::vector<FieldWidthCase>{
            {"short number",        number,  "YT1",                   "YT1", zeroPadded("YT1", 20)},
            {"number of 20 bytes",  number,  twenty,                  twenty,     twenty},
            {"number of 21 bytes",  number,  twenty + "X",            twenty,     twenty},
            {"company of 12 bytes", company, six,                     six,        six},
            {"company cut in char", company, oddCompany,              cutCompany, cutCompany},
            {"empty remark",        remark,  "",                      "",         zeroPadded("", 100)},
            {"trailing blanks",     remark,  "a  ",                   "a  ",      zeroPadded("a  ", 100)},
            {"text ends at zero",   remark,  std::string("ab\0cd", 5), "ab",      zeroPadded("ab", 100)},
        };
        // clang-format on
    }();
    return rows;
}

} // namespace kuvona::test::cases
