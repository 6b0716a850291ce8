#include <cerrno>
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "common/gbk.h"
#include "common/wide_text.h"
#include "platform/windows_error.h"
#include "saved/store.h"
#include "saved/store_io.h"
#include "tests/cases/store_cases.h"
#include "tests/support/store_fixture.h"
#include "tests/windows/case_names.h"
#include "tests/windows/temp_dir.h"

using namespace kuvona;
using namespace kuvona::test;
using namespace kuvona::test::cases;

namespace {

class StoreTest : public testing::Test
{
protected:
    void TearDown() override { closeStore(); }
    std::string path() const { return m_dir.file("Danhao.edb"); }

    TempDir m_dir;
};

class OpenValidation : public StoreTest, public testing::WithParamInterface<OpenValidationCase>
{};

TEST_P(OpenValidation, OpensOnlyAStore)
{
    const auto& c = GetParam();
    writeFile(path(), c.content);
    EXPECT_EQ(openStore(path()), c.opens);
    EXPECT_EQ(currentRecordIndex().has_value(), c.opens);
    if (!c.opens) {
        EXPECT_EQ(readFile(path()), c.content); // a refused file is left as it was
    }
}
INSTANTIATE_TEST_SUITE_P(Store, OpenValidation, testing::ValuesIn(openValidationCases()),
                         rowName<OpenValidationCase>);

class FieldWidths : public StoreTest, public testing::WithParamInterface<FieldWidthCase>
{};

TEST_P(FieldWidths, KeepsTheFieldsWidth)
{
    const auto& c = GetParam();
    // A record full of 0xFF shows that writeField pads the whole width.
    std::string bytes = templateBytes() + std::string(136, '\xFF');
    putInt32(bytes, 16, 1);
    putInt32(bytes, 332, 34);
    writeFile(path(), bytes);
    ASSERT_TRUE(openStore(path()));
    EXPECT_TRUE(writeField(c.field, c.value));
    EXPECT_EQ(readField(c.field), c.expectedRead);
    closeStore();
    const std::string file = readFile(path());
    ASSERT_EQ(file.size(), 468u);
    const std::size_t offset = c.field == gbk("单号") ? 4 : c.field == gbk("公司") ? 24 : 36;
    EXPECT_EQ(file.substr(332 + offset, c.expectedBytes.size()), c.expectedBytes);
    EXPECT_EQ(getInt32(file, 332), 34);
}
INSTANTIATE_TEST_SUITE_P(Store, FieldWidths, testing::ValuesIn(fieldWidthCases()), rowName<FieldWidthCase>);

TEST_F(StoreTest, CreatesTheTemplateAndAppends)
{
    ASSERT_TRUE(createStoreIfMissing(path()));
    EXPECT_EQ(readFile(path()), templateBytes());
    ASSERT_TRUE(openStore(path()));
    EXPECT_EQ(recordCount(), 0);
    EXPECT_FALSE(writeField(gbk("单号"), "X"));
    ASSERT_TRUE(appendBlankRecord());
    ASSERT_TRUE(writeField(gbk("单号"), "YT123"));
    ASSERT_TRUE(writeField(gbk("公司"), gbk("圆通")));
    closeStore();

    const std::string file = readFile(path());
    ASSERT_EQ(file.size(), 468u);
    EXPECT_EQ(getInt32(file, 16), 1);
    EXPECT_EQ(getInt32(file, 20), 35);
    EXPECT_EQ(file.substr(332, 136), makeRecord(34, "YT123", gbk("圆通"), ""));
    // A second creation leaves the store that is there alone.
    ASSERT_TRUE(createStoreIfMissing(path()));
    EXPECT_EQ(readFile(path()), file);
}

// FAT32 and exFAT, the usual formats of a USB stick, have no hard links: the template is then put in
// place by a rename.
TEST_F(StoreTest, CreatesTheStoreWithoutHardLinks)
{
    store_io::FileOps noLinks = store_io::systemFileOps();
    noLinks.link = [](const char*, const char*) {
        errno = errnoFromWin32(ERROR_NOT_SUPPORTED);
        return -1;
    };
    store_io::setFileOps(&noLinks);
    const bool created = createStoreIfMissing(path());
    store_io::setFileOps(nullptr);
    ASSERT_TRUE(created);
    EXPECT_EQ(readFile(path()), templateBytes());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.file("")), {}), 1);
}

TEST_F(StoreTest, EditsDeletesAndRewrites)
{
    writeFile(path(), storeWithRecords(3));
    ASSERT_TRUE(openStore(path()));
    ASSERT_TRUE(goToRecord(2));
    ASSERT_TRUE(modifyRecord({"N2x", gbk("中通")}));
    EXPECT_EQ(readField(gbk("单号")), "N2x");
    EXPECT_EQ(readField(gbk("备注")), "R2");
    ASSERT_TRUE(deleteRecord());
    EXPECT_EQ(recordCount(), 3);
    ASSERT_TRUE(purgeDeleted());
    EXPECT_EQ(recordCount(), 2);
    EXPECT_EQ(currentRecordIndex(), 0);
    ASSERT_TRUE(goToRecord(2));
    EXPECT_EQ(readField(gbk("单号")), "N3");

    // A rewrite of every record goes through the journal and leaves none behind.
    std::vector<StoredRecord> records = readAllRecords();
    ASSERT_EQ(records.size(), 2u);
    std::swap(records[0], records[1]);
    ASSERT_TRUE(replaceAllRecords(records));
    closeStore();
    const std::string file = readFile(path());
    EXPECT_EQ(file.size(), 332u + 2 * 136);
    EXPECT_EQ(file.substr(332, 136), makeRecord(36, "N3", "C3", "R3"));
    EXPECT_EQ(file.substr(468, 136), makeRecord(34, "N1", "C1", "R1"));
    EXPECT_EQ(fileSize(journalPathFor(path())), -1);

    ASSERT_TRUE(openStore(path()));
    ASSERT_TRUE(clearStore());
    EXPECT_EQ(recordCount(), 0);
    ASSERT_TRUE(appendBlankRecord());
    closeStore();
    EXPECT_EQ(getInt32(readFile(path()), 332), 37); // nextSerial kept by the clear
}

TEST_F(StoreTest, RepairsACutRecordOnOpen)
{
    std::string bytes = storeWithRecords(3);
    putInt32(bytes, 16, 5);
    bytes += std::string(68, 'x');
    writeFile(path(), bytes);
    ASSERT_TRUE(openStore(path()));
    EXPECT_EQ(recordCount(), 3);
    closeStore();
    const std::string file = readFile(path());
    EXPECT_EQ(file.size(), 332u + 3 * 136);
    EXPECT_EQ(getInt32(file, 16), 3);
}

TEST_F(StoreTest, SecondOpenOfTheSamePathFails)
{
    writeFile(path(), storeWithRecords(2));
    ASSERT_TRUE(openStore(path()));
    ASSERT_TRUE(goToRecord(2));
    EXPECT_FALSE(openStore(path()));
    EXPECT_EQ(currentRecordIndex(), 1);
}

// Chinese users keep their programs in folders with Chinese names; paths are UTF-8 in the program
// and wide at the Win32 calls, whatever the ANSI code page.
TEST(StorePaths, FolderWithChineseName)
{
    TempDir dir;
    const std::string folder = dir.file("快递 单号");
    ASSERT_TRUE(CreateDirectoryW(wideFromUtf8(folder).c_str(), nullptr));
    const std::string path = folder + "\\Danhao.edb";
    ASSERT_TRUE(createStoreIfMissing(path));
    ASSERT_TRUE(openStore(path));
    ASSERT_TRUE(appendRecord({"YT1", gbk("圆通"), ""}));
    std::vector<StoredRecord> records = readAllRecords();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(replaceAllRecords(records));
    closeStore();
    // Read back through the wide name, not through the code under test.
    HANDLE h = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string bytes(1024, '\0');
    DWORD n = 0;
    ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
    bytes.resize(n);
    ASSERT_EQ(bytes.size(), 468u);
    EXPECT_EQ(bytes.substr(332, 136), makeRecord(34, "YT1", gbk("圆通"), ""));
}

} // namespace
