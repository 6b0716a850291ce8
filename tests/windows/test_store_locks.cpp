#include <gtest/gtest.h>

#include "common/gbk.h"
#include "platform/posix_files.h"
#include "saved/file_lock.h"
#include "saved/store.h"
#include "saved/store_snapshot.h"
#include "tests/support/store_fixture.h"
#include "tests/windows/temp_dir.h"

using namespace kuvona;
using namespace kuvona::test;

namespace {

using Result = FileLocks::Result;

// Two handles of one file, as two instances of the program have: LockFile's locks belong to the
// handle, so they conflict with each other even inside one process.
class LocksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        writeFile(path(), storeWithRecords(2));
        m_a = sys::open(path().c_str(), O_RDWR);
        m_b = sys::open(path().c_str(), O_RDWR);
        ASSERT_GE(m_a, 0);
        ASSERT_GE(m_b, 0);
    }
    void TearDown() override
    {
        closeStore();
        if (m_a >= 0)
            ::close(m_a);
        if (m_b >= 0)
            ::close(m_b);
    }
    std::string path() const { return m_dir.file("Danhao.edb"); }

    TempDir m_dir;
    int m_a = -1;
    int m_b = -1;
};

TEST_F(LocksTest, ByteLocksConflictBetweenHandlesAndCount)
{
    FileLocks a(m_a), b(m_b);
    ASSERT_EQ(a.lockByte(16), Result::Granted);
    ASSERT_EQ(a.lockByte(16), Result::Granted);
    EXPECT_EQ(b.lockByte(16), Result::Conflict);
    EXPECT_EQ(b.lockByte(17), Result::Granted);
    a.unlockByte(16);
    EXPECT_EQ(b.lockByte(16), Result::Conflict); // the second of two locks is still held
    a.unlockByte(16);
    EXPECT_EQ(b.lockByte(16), Result::Granted);
}

TEST_F(LocksTest, WholeFileAroundOwnBytes)
{
    FileLocks a(m_a), b(m_b);
    ASSERT_EQ(a.lockByte(16), Result::Granted);
    // The handle's own byte does not stand in the way of its whole-file lock.
    ASSERT_EQ(a.lockWholeFile(), Result::Granted);
    EXPECT_EQ(b.lockByte(0), Result::Conflict);
    EXPECT_EQ(b.lockByte(16), Result::Conflict);
    EXPECT_EQ(b.lockByte(468), Result::Conflict);
    EXPECT_EQ(b.lockWholeFile(), Result::Conflict);
    // Granted inside the whole file, and kept when the whole file is released.
    ASSERT_EQ(a.lockByte(332), Result::Granted);
    a.unlockWholeFile();
    EXPECT_EQ(b.lockByte(0), Result::Granted);
    EXPECT_EQ(b.lockByte(16), Result::Conflict);
    EXPECT_EQ(b.lockByte(332), Result::Conflict);
    a.unlockByte(332);
    EXPECT_EQ(b.lockByte(332), Result::Granted);
    a.releaseAll();
    EXPECT_EQ(b.lockByte(16), Result::Granted);
}

TEST_F(LocksTest, ByteReleasedInsideTheWholeFileGoesWithIt)
{
    FileLocks a(m_a), b(m_b);
    ASSERT_EQ(a.lockByte(16), Result::Granted);
    ASSERT_EQ(a.lockWholeFile(), Result::Granted);
    a.unlockByte(16);
    EXPECT_EQ(b.lockByte(16), Result::Conflict); // no hole in the held whole file
    a.unlockWholeFile();
    EXPECT_EQ(b.lockByte(16), Result::Granted);
    EXPECT_EQ(b.lockWholeFile(), Result::Granted);
}

TEST_F(LocksTest, StoreOperationsFailAtOnceOnAnotherHandlesLock)
{
    FileLocks other(m_b);
    ASSERT_EQ(other.lockWholeFile(), Result::Granted);
    EXPECT_FALSE(openStore(path()));
    other.releaseAll();

    ASSERT_TRUE(openStore(path()));
    ASSERT_EQ(other.lockByte(332), Result::Granted); // record 1
    EXPECT_FALSE(deleteRecord());
    EXPECT_FALSE(writeField(gbk("单号"), "X"));
    ASSERT_TRUE(goToRecord(2));
    EXPECT_TRUE(writeField(gbk("单号"), "X"));
    ASSERT_EQ(other.lockByte(16), Result::Granted); // the count
    EXPECT_FALSE(appendBlankRecord());
    other.releaseAll();
    EXPECT_TRUE(appendBlankRecord());
    EXPECT_EQ(recordCount(), 3);
}

// The inspector reads under a shared lock of the whole file: refused while another handle holds a
// byte for writing, granted beside another reader.
TEST_F(LocksTest, SnapshotSharesTheFileWithReadersOnly)
{
    StoreSnapshot snapshot;
    std::string reason;
    {
        FileLocks writer(m_b);
        ASSERT_EQ(writer.lockByte(332), Result::Granted);
        EXPECT_FALSE(readStoreSnapshot(path(), true, snapshot, reason));
        EXPECT_FALSE(reason.empty());
        writer.releaseAll();
    }
    FileLocks reader(m_a, true);
    ASSERT_EQ(reader.lockWholeFile(), Result::Granted);
    ASSERT_TRUE(readStoreSnapshot(path(), true, snapshot, reason)) << reason;
    EXPECT_EQ(snapshot.records.size(), 2u);
    reader.releaseAll();
}

} // namespace
