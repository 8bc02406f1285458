// The window program's refresh job on its own thread, against simulated cameras: a
// re-listing stopped before it starts, stopped while it runs, and ended by the job's
// deletion.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DeviceManager.h"
#include "GuiTestUtil.h"
#include "MainWindowLab.h"
#include "UpdateDevThread.h"

using GenICam::Client::CDeviceManager;
using namespace guilab;

namespace {

// An ID that no camera of the lab has: a re-listing for it would run for its whole budget.
const char* const kAbsentID = "SimCam-GE(00-11-1C-00-00-99)";

class RefreshJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const int nSegment = m_lab.AddSegment();
        m_lab.AddHostInterface(nSegment, "eth0", "192.168.1.100/24");
        m_nGroup = m_lab.AddCameras(nSegment, {Camera("00:11:1c:00:00:01", "192.168.1.20")});
        m_pScope.reset(new Lab::HostScope(m_lab));
        m_pManager = CDeviceManager::GetInstanse();
        ASSERT_NE(m_pManager, nullptr);
        ASSERT_EQ(m_pManager->InitEnvironment(), 0);
    }

    void TearDown() override
    {
        if (m_pManager != nullptr) {
            m_pManager->UnInitEnvironment();
            CDeviceManager::ReleaseInstance();
        }
        m_pScope.reset();
    }

    bool WaitForDiscoveries(int nCount)
    {
        return WaitUntil([&] { return DiscoveryCount(m_lab, m_nGroup) >= nCount; }, 10000);
    }

    Lab m_lab;
    int m_nGroup = -1;
    std::unique_ptr<Lab::HostScope> m_pScope;
    CDeviceManager* m_pManager = nullptr;
};

} // namespace

TEST_F(RefreshJobTest, ModeZeroRefreshesOnceOnItsOwnThread)
{
    CUpdateDevThread objJob(m_pManager, 0, {});
    objJob.start();
    ASSERT_TRUE(objJob.wait(10000));
    EXPECT_TRUE(objJob.IsUpdateSuccessful());
    EXPECT_EQ(objJob.GetLastError(), "");
    EXPECT_EQ(DiscoveryCount(m_lab, m_nGroup), 1);
}

TEST_F(RefreshJobTest, StopBeforeTheThreadRunsEndsTheRelistingWithoutAPass)
{
    CUpdateDevThread objJob(m_pManager, 1, {kAbsentID});
    objJob.Stop();
    objJob.start();
    ASSERT_TRUE(objJob.wait(10000));
    EXPECT_TRUE(objJob.IsUpdateSuccessful());
    EXPECT_EQ(DiscoveryCount(m_lab, m_nGroup), 0);
}

TEST_F(RefreshJobTest, StopWhileTheRelistingRunsEndsItAfterThatPass)
{
    CUpdateDevThread objJob(m_pManager, 1, {kAbsentID});
    objJob.start();
    // Passes follow each other: the second one begins without the camera being found.
    ASSERT_TRUE(WaitForDiscoveries(2));
    objJob.Stop();
    const int nAtStop = DiscoveryCount(m_lab, m_nGroup);
    // One pass is a 500 ms discovery and a probe: far less than this, far less than 25 s.
    ASSERT_TRUE(objJob.wait(5000));
    EXPECT_LE(DiscoveryCount(m_lab, m_nGroup), nAtStop + 1);
    EXPECT_TRUE(objJob.IsUpdateSuccessful());
}

TEST_F(RefreshJobTest, DeletingTheJobStopsARunningRelistingAndWaitsForIt)
{
    const int nThreadsBefore = ThreadCount();
    std::unique_ptr<CUpdateDevThread> pJob(new CUpdateDevThread(m_pManager, 1, {kAbsentID}));
    pJob->start();
    ASSERT_TRUE(WaitForDiscoveries(1));
    pJob.reset();
    const int nAtDeletion = DiscoveryCount(m_lab, m_nGroup);
    // Nothing of the job is left running: no thread, no further discovery.
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == nThreadsBefore; }, 2000)) << ThreadCount();
    EXPECT_FALSE(CDeviceManager::ms_bUpdateFlag.load());
    EXPECT_EQ(DiscoveryCount(m_lab, m_nGroup), nAtDeletion);
}
