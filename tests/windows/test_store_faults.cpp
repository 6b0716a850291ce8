// The store's operations against a failing disk on Windows: the same operations and faults as on
// Linux, through the Windows file calls, the journal and its renames.
#include <filesystem>
#include <ostream>

#include <gtest/gtest.h>

#include "saved/store.h"
#include "tests/cases/store_fault_cases.h"
#include "tests/support/fault_injection.h"
#include "tests/support/store_fixture.h"
#include "tests/windows/temp_dir.h"

using namespace kuvona;
using namespace kuvona::test;
using namespace kuvona::test::cases;

namespace {

struct FaultCase
{
    std::string operation;
    FaultKind kind;
    FaultMode mode;
};

std::ostream& operator<<(std::ostream& os, const FaultCase& c)
{
    return os << c.operation << ", " << faultKindName(c.kind) << " fault " << static_cast<int>(c.mode);
}

std::vector<FaultCase> faultCases()
{
    std::vector<FaultCase> all;
    for (const std::string& op : faultOperations())
        for (const auto& [kind, mode] : storeFaults())
            all.push_back({op, kind, mode});
    return all;
}

std::string faultName(const testing::TestParamInfo<FaultCase>& info)
{
    static const char* const modes[] = {"EIO", "ENOSPC", "short_write"};
    std::string name = info.param.operation + "_" + faultKindName(info.param.kind) + "_" +
                       modes[static_cast<int>(info.param.mode)];
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class EveryFaultPoint : public testing::TestWithParam<FaultCase>
{
protected:
    void TearDown() override
    {
        closeStore();
        store_io::setFileOps(nullptr);
    }
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.file("")))
            if (entry.path().filename() != "Danhao.edb")
                names.push_back(entry.path().filename().string());
        return names;
    }

    TempDir m_dir;
};

TEST_P(EveryFaultPoint, LeavesTheStateBeforeOrAfter)
{
    const FaultCase& c = GetParam();
    const std::string path = m_dir.file("Danhao.edb");
    const Scenario s = scenario(c.operation);
    ASSERT_TRUE(s.run);
    for (int failAt = 1;; ++failAt) {
        SCOPED_TRACE("fault at call " + std::to_string(failAt));
        closeStore();
        writeFile(path, s.before);
        if (s.opens) {
            ASSERT_TRUE(openStore(path));
        }
        bool ok = false;
        bool fired = false;
        {
            FaultInjector faults(c.kind, failAt, c.mode);
            ok = s.opens ? s.run() : openStore(path);
            fired = faults.fired();
        }
        closeStore();
        // The next open, with a working disk, rolls back or repairs whatever the fault left.
        ASSERT_TRUE(openStore(path)) << "the file does not open";
        closeStore();
        const std::string now = readFile(path);
        const bool after = ok || !s.opens;
        ASSERT_TRUE(now == (after ? s.after : s.before))
            << "the file is not in the state " << (after ? "after" : "before") << " it";
        ASSERT_TRUE(leftovers().empty()) << "left " << leftovers().front();
        if (!fired) {
            ASSERT_TRUE(ok) << "failed without a fault";
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Store, EveryFaultPoint, testing::ValuesIn(faultCases()), faultName);

} // namespace
