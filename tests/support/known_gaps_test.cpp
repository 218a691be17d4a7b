// The mark of a known Wine gap: under Wine the checks that fail are the gap
// and the test is skipped with it; checks that all pass there mean the gap is
// mended, and that fails. On Windows the checks count as they are.
#include <gtest/gtest-spi.h>

#include <functional>
#include <string>

#include "support/known_gaps.h"

namespace {

constexpr rvtest::KnownGap kGap{"SomeApi", "answers 0 in Wine"};

// What a mark with those checks records for the current test, into `recorded`.
void Mark(const std::function<void()>& checks, testing::TestPartResultArray& recorded) {
    const testing::ScopedFakeTestPartResultReporter intercept(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &recorded);
    rvtest::TodoWine(kGap, checks);
}

void Check(bool pass) { EXPECT_TRUE(pass) << "what Windows answers"; }

TEST(KnownGap, AFailingCheckIsTheGapUnderWineAndAFailureElsewhere) {
    testing::TestPartResultArray recorded;
    Mark([] { Check(false); }, recorded);
    ASSERT_EQ(1, recorded.size());
    const testing::TestPartResult& part = recorded.GetTestPartResult(0);
    const std::string message = part.message();
    if (rvtest::RunningUnderWine()) {
        EXPECT_TRUE(part.skipped());
        EXPECT_NE(std::string::npos, message.find("known Wine gap (SomeApi: answers 0 in Wine)")) << message;
        EXPECT_NE(std::string::npos, message.find("what Windows answers")) << "the check's own message is kept";
    } else {
        EXPECT_TRUE(part.nonfatally_failed());
    }
}

TEST(KnownGap, ChecksThatPassAreAMendedGapUnderWineAndNothingElsewhere) {
    testing::TestPartResultArray recorded;
    Mark([] { Check(true); }, recorded);
    if (rvtest::RunningUnderWine()) {
        ASSERT_EQ(1, recorded.size());
        EXPECT_TRUE(recorded.GetTestPartResult(0).nonfatally_failed());
        EXPECT_NE(std::string::npos, std::string(recorded.GetTestPartResult(0).message()).find("remove the mark"));
    } else {
        EXPECT_EQ(0, recorded.size());
    }
}

}  // namespace
