// The refresh job as the console program runs it: mode 0 once, mode 1 until
// given cameras are listed again (one flushed "." per pass, then "\n") or
// the 25 s budget is spent.
#include <algorithm>
#include <thread>

#include "TreeLab.h"
#include "UpdateDevThread.h"

namespace kestrel {
namespace treetest {
namespace {

using GenICam::Client::CUpdateDevThread;
using lab::Lab;

// The job's output is one dot per pass and a final line end.
::testing::AssertionResult IsDotLine(const std::string& out) {
    if (out.size() >= 2 && out.back() == '\n' &&
        std::count(out.begin(), out.end(), '.') == static_cast<long>(out.size() - 1))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "output \"" << out << "\" is not dots and one line end";
}

size_t Dots(const std::string& out) {
    return static_cast<size_t>(std::count(out.begin(), out.end(), '.'));
}

class RefreshJob : public ::testing::Test {
protected:
    void SetUp() override {
        const int seg = m_lab.AddSegment();
        m_lab.AddHostInterface(seg, "h0", "192.168.1.100/24");
        m_group = m_lab.AddCameras(seg, {Cam("02:00:00:00:00:01", "192.168.1.21"),
                                         Cam("02:00:00:00:00:02", "192.168.1.22")});
    }

    Lab m_lab;
    int m_group = -1;
};

TEST_F(RefreshJob, ModeZeroRefreshesOnceWithoutOutput) {
    Lab::HostScope scope(m_lab);
    ManagerSession mgr;
    StdoutPipe out;
    CUpdateDevThread job(mgr.Get(), 0, std::vector<std::string>());
    job.run();
    out.Restore();

    EXPECT_TRUE(job.IsUpdateSuccessful());
    EXPECT_EQ("", job.m_strLastError);
    EXPECT_EQ("", out.Drain(0));
    EXPECT_EQ(2u, mgr.Macs("h0").size());
    EXPECT_EQ(1u, CountCommand(m_lab.Received(m_group), kDiscovery));
}

TEST_F(RefreshJob, AnyNonZeroModeWithAnEmptyListEndsAfterOnePass) {
    Lab::HostScope scope(m_lab);
    ManagerSession mgr;
    StdoutPipe out;
    CUpdateDevThread job(mgr.Get(), 2, std::vector<std::string>());
    const int64_t start = NowMs();
    job.run();
    const int64_t elapsed = NowMs() - start;
    out.Restore();

    EXPECT_EQ(".\n", out.Drain(0));
    EXPECT_TRUE(job.IsUpdateSuccessful());
    EXPECT_LT(elapsed, 1500) << "no pause after the list is found";
    EXPECT_EQ(1u, CountCommand(m_lab.Received(m_group), kDiscovery));
}

TEST_F(RefreshJob, ModeOneWaitsForAVanishedCameraToComeBack) {
    Lab::HostScope scope(m_lab);
    ManagerSession mgr;
    ASSERT_EQ(0, mgr.Refresh());
    std::vector<std::string> ids;
    for (CDevice* pDevice : mgr.Interface("h0")->GetDeviceList())
        ids.push_back(pDevice->GetDevID());
    ASSERT_EQ(2u, ids.size());

    m_lab.SetCamera(m_group, 1, "silent", "1");
    m_lab.ClearReceived(m_group);

    StdoutPipe out;
    CUpdateDevThread job(mgr.Get(), 1, ids);
    // The job runs on a thread of its own (created inside the host
    // namespace) so that the lab can bring the camera back meanwhile.
    std::thread runner([&job] { job.run(); });

    // Two passes have broadcast: their dots must already be readable, so
    // each was flushed when written.
    m_lab.WaitReceived(
        m_group, [](const std::vector<lab::Datagram>& d) { return CountCommand(d, kDiscovery) >= 2; }, 10000);
    std::string soFar = out.Drain(0);
    const int64_t dotDeadline = NowMs() + 1000;
    while (Dots(soFar) < 2 && NowMs() < dotDeadline)
        soFar = out.Drain(50);
    EXPECT_GE(Dots(soFar), 2u) << "dots not flushed per pass: \"" << soFar << "\"";
    EXPECT_EQ(std::string::npos, soFar.find('\n'));

    m_lab.SetCamera(m_group, 1, "silent", "0");
    runner.join();
    out.Restore();
    const std::string all = out.Drain(0);

    EXPECT_TRUE(IsDotLine(all));
    // One dot per pass, and every pass broadcast once.
    EXPECT_EQ(CountCommand(m_lab.Received(m_group), kDiscovery), Dots(all));
    EXPECT_GE(Dots(all), 2u);
    EXPECT_LE(Dots(all), 4u);
    EXPECT_TRUE(job.IsUpdateSuccessful());
    EXPECT_TRUE(mgr->GetCheckResult());
    EXPECT_EQ(2u, mgr.Macs("h0").size());
}

TEST_F(RefreshJob, ModeOneGivesUpAfterTheBudgetWhenACameraNeverComesBack) {
    Lab::HostScope scope(m_lab);
    ManagerSession mgr;
    ASSERT_EQ(0, mgr.Refresh());
    std::vector<std::string> ids;
    for (CDevice* pDevice : mgr.Interface("h0")->GetDeviceList())
        ids.push_back(pDevice->GetDevID());
    m_lab.SetCamera(m_group, 0, "silent", "1");
    m_lab.ClearReceived(m_group);

    StdoutPipe out;
    CUpdateDevThread job(mgr.Get(), 1, ids);
    const int64_t start = NowMs();
    job.run();
    const int64_t elapsed = NowMs() - start;
    out.Restore();
    const std::string all = out.Drain(0);

    // Passes of about 1 s (500 ms discovery, 500 ms pause) until more than
    // 25000 ms are spent, then the last pause.
    EXPECT_GE(elapsed, 25000);
    EXPECT_LT(elapsed, 29500);
    EXPECT_TRUE(IsDotLine(all));
    EXPECT_GE(Dots(all), 20u);
    EXPECT_LE(Dots(all), 26u);
    EXPECT_EQ(CountCommand(m_lab.Received(m_group), kDiscovery), Dots(all));
    // Reaching the budget is not a failure: every refresh succeeded.
    EXPECT_TRUE(job.IsUpdateSuccessful());
    EXPECT_FALSE(mgr->GetCheckResult());
    EXPECT_EQ(1u, mgr.Macs("h0").size());
}

}  // namespace
}  // namespace treetest
}  // namespace kestrel
