#include <QTest>

#include "common/fatal.h"
#include "common/gbk.h"
#include "common/text.h"
#include "tests/cases/text_cases.h"
#include "tests/support/bytes.h"

using namespace kuvona;
using namespace kuvona::test;

class TestText : public QObject
{
    Q_OBJECT

private slots:
    void findText_data();
    void findText();
    void leftRight_data();
    void leftRight();
    void trimBlanks_data();
    void trimBlanks();
    void bytesToText();
    void textToNumber_data();
    void textToNumber();
    void textToInteger_data();
    void textToInteger();
    void numberToText_data();
    void numberToText();
    void numbersIgnoreUserLocale();
    void equalIgnoringAsciiCase_data();
    void equalIgnoringAsciiCase();
    void fatalErrorText();
    void toGbk_data();
    void toGbk();
    void fromGbk_data();
    void fromGbk();
};

void TestText::findText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("sought");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<int>("expected");

    for (const auto& c : cases::findTextCases())
        QTest::newRow(c.name) << q(c.text) << q(c.sought) << c.start << c.ignoreCase << c.expected;
}

void TestText::findText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, sought);
    QFETCH(int, start);
    QFETCH(bool, ignoreCase);
    QFETCH(int, expected);
    QCOMPARE(kuvona::findText(s(text), s(sought), start, ignoreCase), expected);
}

void TestText::leftRight_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");

    for (const auto& c : cases::leftRightCases())
        QTest::newRow(c.name) << q(c.text) << c.n << q(c.left) << q(c.right);
}

void TestText::leftRight()
{
    QFETCH(QByteArray, text);
    QFETCH(int, n);
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QCOMPARE(textLeft(s(text), n), s(left));
    QCOMPARE(textRight(s(text), n), s(right));
    QCOMPARE(textLength(s(text)), text.size());
}

void TestText::trimBlanks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    for (const auto& c : cases::trimBlanksCases())
        QTest::newRow(c.name) << q(c.text) << q(c.expected);
}

void TestText::trimBlanks()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(kuvona::trimBlanks(s(text)), s(expected));
}

void TestText::bytesToText()
{
    QCOMPARE(kuvona::bytesToText(std::string("ab\0cd", 5)), std::string("ab"));
    QCOMPARE(kuvona::bytesToText("abcd"), std::string("abcd"));
    QCOMPARE(kuvona::bytesToText(std::string("\0x", 2)), std::string());
    QCOMPARE(integerToText(-2147483647 - 1), std::string("-2147483648"));
    QCOMPARE(integerToText(0), std::string("0"));
    QCOMPARE(integerToText(42), std::string("42"));
}

void TestText::textToNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");

    for (const auto& c : cases::textToNumberCases())
        QTest::newRow(c.name) << q(c.text) << c.expected;
}

void TestText::textToNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    QCOMPARE(kuvona::textToNumber(s(text)), expected);
}

void TestText::textToInteger_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");

    for (const auto& c : cases::textToIntegerCases())
        QTest::newRow(c.name) << q(c.text) << c.expected;
}

void TestText::textToInteger()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    QCOMPARE(kuvona::textToInteger(s(text)), expected);
}

void TestText::numberToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("expected");

    for (const auto& c : cases::numberToTextCases())
        QTest::newRow(c.name) << c.value << q(c.expected);
}

void TestText::numberToText()
{
    QFETCH(double, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(kuvona::numberToText(value), s(expected));
}

void TestText::numbersIgnoreUserLocale()
{
    // The toolkit installs the user's locale; a comma as decimal point must not leak into the rules.
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8") && !setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        QSKIP("no locale with a decimal comma installed");
    QCOMPARE(kuvona::textToNumber("2.5"), 2.5);
    QCOMPARE(kuvona::numberToText(2.5), std::string("2.5"));
    setlocale(LC_NUMERIC, saved.c_str());
}

void TestText::equalIgnoringAsciiCase_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("equal");

    for (const auto& c : cases::equalIgnoringAsciiCaseCases())
        QTest::newRow(c.name) << q(c.a) << q(c.b) << c.equal;
}

void TestText::equalIgnoringAsciiCase()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, equal);
    QCOMPARE(kuvona::equalIgnoringAsciiCase(s(a), s(b)), equal);
}

void TestText::fatalErrorText()
{
    QCOMPARE(utf8FromGbk(kuvona::fatalErrorText(0, gbk("指定字段不存在"))),
             std::string("运行时出错!\r\n\r\n错误信息：指定字段不存在\r\n"));
    QCOMPARE(utf8FromGbk(kuvona::fatalErrorText(6, "")),
             std::string("运行时出错!\r\n\r\n错误代码：6\r\n\r\n"));
}

void TestText::toGbk_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("expected");

    for (const auto& c : cases::toGbkCases())
        QTest::newRow(c.name) << q(c.utf8) << q(c.gbk);
}

void TestText::toGbk()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, expected);
    QCOMPARE(q(gbk(s(utf8))), expected);
}

void TestText::fromGbk_data()
{
    QTest::addColumn<QByteArray>("gbkText");
    QTest::addColumn<QByteArray>("expected");

    for (const auto& c : cases::fromGbkCases())
        QTest::newRow(c.name) << q(c.gbk) << q(c.utf8);
}

void TestText::fromGbk()
{
    QFETCH(QByteArray, gbkText);
    QFETCH(QByteArray, expected);
    QCOMPARE(q(utf8FromGbk(s(gbkText))), expected);
}

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
