#pragma once

// Texts in tests: the program's texts are GBK bytes in std::string, QTest tables hold
// QByteArray, and rows are written readably in UTF-8; the widgets show QString.

#include <QByteArray>
#include <QString>
#include <string>

#include "common/gbk.h"

namespace kuvona::test {

inline QByteArray q(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string s(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The GBK bytes of a UTF-8 literal.
inline QByteArray g(const char* utf8)
{
    return q(gbk(utf8));
}

// A text of the user interface, written in UTF-8.
inline QString ui(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

inline QString ui(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace kuvona::test
