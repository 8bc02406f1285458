// The whole refresh through the device manager against simulated cameras:
// the tree of interfaces and cameras, access status, repeats and
// same-address flags, object lifetimes across refreshes and look-ups.
#include <algorithm>
#include <atomic>
#include <thread>

#include "TreeLab.h"

namespace kestrel {
namespace treetest {
namespace {

using lab::Lab;

// Three host interfaces on separate segments, with their MACs fixed, and cameras on each. The test
// checks which interfaces are listed, how each interface's cameras are ordered, and the access
// status each camera gets from its answer to the privilege register read.
TEST(TreeRefresh, SeveralInterfacesGiveSortedCamerasWithTheirAccessStatus) {
    Lab lab;
    const int seg0 = lab.AddSegment();
    const int seg1 = lab.AddSegment();
    const int seg2 = lab.AddSegment();
    lab.AddHostInterface(seg0, "h0", "192.168.1.100/24", "02:00:00:00:10:00");
    lab.AddHostInterface(seg1, "h1", "10.10.0.1/16", "02:00:00:00:10:01");
    lab.AddHostInterface(seg2, "h2", "172.20.5.1/24", "02:00:00:00:10:02");

    // Acknowledges arrive in descending MAC order (delays); every way the
    // control channel can answer the privilege register read is present.
    struct Case {
        // MAC in the colon form the lab takes; CoreMac turns it into the hyphen form the manager
        // lists.
        const char* mac;
        const char* ip;
        lab::CameraSettings extra;
        // The value GetAccessStatus must return for this camera after the refresh.
        int status;
    };
    // Expected status by setting: "ccp" 0 gives 1, 2 gives 2, 1 gives 3, 7 gives 0; a read
    // answered with status 0x8006 gives 3, and one answered with 0xC000 gives 1000.
    const std::vector<Case> inSubnet = {
        {"02:00:00:00:00:1b", "192.168.1.21", {{"ccp", "0"}}, 1},
        {"02:00:00:00:00:0a", "192.168.1.22", {{"ccp", "2"}, {"disc_delay_ms", "60"}}, 2},
        {"02:00:00:00:00:02", "192.168.1.23", {{"ccp", "1"}, {"disc_delay_ms", "120"}}, 3},
        {"02:00:00:00:00:2c", "192.168.1.24", {{"readreg_status", "0x8006"}}, 3},
        {"02:00:00:00:00:3d", "192.168.1.25", {{"readreg_status", "0xC000"}}, 1000},
        {"02:00:00:00:00:4e", "192.168.1.26", {{"ccp", "7"}}, 0},
    };
    std::vector<lab::CameraSettings> groupA;
    for (const Case& c : inSubnet)
        groupA.push_back(Cam(c.mac, c.ip, c.extra));
    // The group index is kept so that the datagrams group A received can be counted afterwards.
    const int a = lab.AddCameras(seg0, groupA);

    // Reachable on h0's link but outside its subnet: another network, and the
    // same network under another mask.
    const int b = lab.AddCameras(seg0, {Cam("02:00:00:00:00:50", "192.168.2.30", {{"ccp", "0"}}),
                                        Cam("02:00:00:00:00:51", "192.168.1.31",
                                            {{"mask", "255.255.0.0"}, {"ccp", "0"}})});
    lab.AddCameras(seg1, {Cam("02:00:00:00:01:01", "10.10.3.4", {{"mask", "255.255.0.0"}, {"ccp", "2"}})});
    lab.AddCameras(seg2, {Cam("02:00:00:00:02:02", "172.20.5.9", {{"ccp", "0"}}),
                          Cam("02:00:00:00:02:01", "172.20.5.8", {{"ccp", "1"}})});

    Lab::HostScope scope(lab);
    ManagerSession mgr;
    ASSERT_EQ(0, mgr.Refresh());

    // Exactly the three lab interfaces, loopback left out.
    std::vector<std::string> names;
    for (CInterface* pInterface : mgr.Interfaces())
        names.push_back(pInterface->GetInterfaceDescription());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"h0", "h1", "h2"}), names);
    // The display name has the form name(address[host MAC]).
    EXPECT_EQ("h0(192.168.1.100[" + lab.HostMac("h0") + "])", mgr.Interface("h0")->GetDisplayName());
    EXPECT_EQ("255.255.0.0", mgr.Interface("h1")->GetInterfaceStrSubNet());

    // Sorted ascending by core-form MAC, hex in upper case, whatever the arrival order: 02 answers
    // last (120 ms delay) yet comes first. The two cameras outside the subnet sort in with the
    // rest.
    EXPECT_EQ((std::vector<std::string>{"02-00-00-00-00-02", "02-00-00-00-00-0A", "02-00-00-00-00-1B",
                                        "02-00-00-00-00-2C", "02-00-00-00-00-3D", "02-00-00-00-00-4E",
                                        "02-00-00-00-00-50", "02-00-00-00-00-51"}),
              mgr.Macs("h0"));
    EXPECT_EQ((std::vector<std::string>{"02-00-00-00-01-01"}), mgr.Macs("h1"));
    EXPECT_EQ((std::vector<std::string>{"02-00-00-00-02-01", "02-00-00-00-02-02"}), mgr.Macs("h2"));

    // Every camera in the subnet must carry its expected status and point back to h0 as its
    // interface.
    for (const Case& c : inSubnet) {
        CDevice* pDevice = mgr.Camera("h0", CoreMac(c.mac));
        ASSERT_NE(nullptr, pDevice) << c.mac;
        EXPECT_EQ(c.status, pDevice->m_pDeviceInfo->GetAccessStatus()) << c.mac;
        EXPECT_TRUE(pDevice->IsSameSubnetWithIF()) << c.mac;
        EXPECT_EQ(mgr.Interface("h0"), pDevice->GetIF());
    }
    // The cameras behind h1 and h2 follow the same mapping from setting to status as those behind
    // h0.
    EXPECT_EQ(2, mgr.Camera("h1", "02-00-00-00-01-01")->m_pDeviceInfo->GetAccessStatus());
    EXPECT_EQ(1, mgr.Camera("h2", "02-00-00-00-02-02")->m_pDeviceInfo->GetAccessStatus());
    EXPECT_EQ(3, mgr.Camera("h2", "02-00-00-00-02-01")->m_pDeviceInfo->GetAccessStatus());

    for (const char* mac : {"02-00-00-00-00-50", "02-00-00-00-00-51"}) {
        CDevice* pDevice = mgr.Camera("h0", mac);
        ASSERT_NE(nullptr, pDevice) << mac;
        EXPECT_EQ(0, pDevice->m_pDeviceInfo->GetAccessStatus()) << mac;
        EXPECT_FALSE(pDevice->IsSameSubnetWithIF()) << mac;
    }

    // Each camera in the subnet was asked once; the others only saw the discovery.
    std::vector<lab::Datagram> toA = lab.Received(a);
    // Counted per camera address: exactly one register read each, so there is neither a retry nor
    // a missing read.
    for (const Case& c : inSubnet)
        EXPECT_EQ(1u, CountCommand(toA, kReadReg, c.ip)) << c.ip;
    std::vector<lab::Datagram> toB = lab.Received(b);
    EXPECT_GE(CountCommand(toB, kDiscovery), 1u);
    // If group B got anything other than discovery, its datagram total would exceed its discovery
    // count.
    EXPECT_EQ(CountCommand(toB, kDiscovery), toB.size()) << "control datagram sent outside the subnet";
}

// h0 and h1 share one segment, so camera 5A answers on both. It must be listed once, on whichever
// interface the manager lists first. Cameras with the same address on different interfaces, and
// interfaces with the same address, must get the same-address flag.
TEST(TreeRefresh, RepeatedCameraStaysOnFirstInterfaceAndSameAddressesAreFlagged) {
    Lab lab;
    const int shared = lab.AddSegment();
    const int seg1 = lab.AddSegment();
    const int seg2 = lab.AddSegment();
    const int seg3 = lab.AddSegment();
    const int seg4 = lab.AddSegment();
    lab.AddHostInterface(shared, "h0", "192.168.10.1/24");
    lab.AddHostInterface(shared, "h1", "10.0.0.1/24");
    lab.AddHostInterface(seg1, "h2", "192.168.30.1/24");
    lab.AddHostInterface(seg2, "h3", "10.1.1.1/24");
    // Two interfaces holding one address, without cameras.
    lab.AddHostInterface(seg3, "h4", "172.16.9.1/24");
    lab.AddHostInterface(seg4, "h5", "172.16.9.1/24");

    const std::string kShared = "02-00-00-00-00-5A";
    lab.AddCameras(shared, {Cam("02:00:00:00:00:5a", "192.168.10.50")});
    // X and Y: two cameras with one address on different interfaces; Z alone.
    lab.AddCameras(seg1, {Cam("02:00:00:00:00:61", "192.168.30.7"), Cam("02:00:00:00:00:63", "192.168.30.8")});
    lab.AddCameras(seg2, {Cam("02:00:00:00:00:62", "192.168.30.7")});

    Lab::HostScope scope(lab);
    ManagerSession mgr;
    // The second pass checks that an unchanged refresh still removes the repeat and sets the
    // flags.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first refresh" : "second refresh");
        ASSERT_EQ(0, mgr.Refresh());

        auto copies = mgr.CamerasWithMac(kShared);
        ASSERT_EQ(1u, copies.size());
        // "First" means first in the manager's interface order, not first by name.
        const std::string first = mgr.InterfaceIndex("h0") < mgr.InterfaceIndex("h1") ? "h0" : "h1";
        EXPECT_EQ(first, copies[0].first);
        // A camera repeated by MAC is not a same-address case, so it stays unflagged.
        EXPECT_FALSE(copies[0].second->GetSameFlag());

        CDevice* x = mgr.Camera("h2", "02-00-00-00-00-61");
        CDevice* y = mgr.Camera("h3", "02-00-00-00-00-62");
        CDevice* z = mgr.Camera("h2", "02-00-00-00-00-63");
        ASSERT_TRUE(x && y && z);
        EXPECT_TRUE(x->GetSameFlag());
        EXPECT_TRUE(y->GetSameFlag());
        EXPECT_FALSE(z->GetSameFlag());

        for (const char* name : {"h0", "h1", "h2", "h3"})
            EXPECT_FALSE(mgr.Interface(name)->GetSameFlag()) << name;
        EXPECT_TRUE(mgr.Interface("h4")->GetSameFlag());
        EXPECT_TRUE(mgr.Interface("h5")->GetSameFlag());
        // The transport-layer object itself never carries the flag here.
        EXPECT_FALSE(mgr.Get()->GetTLObject()->GetSameFlag());
    }

    // GetAllDevice: every camera, interfaces in order, each in its list order;
    // and the flags are clear until the next refresh.
    std::vector<CDevice*> expected;
    for (CInterface* pInterface : mgr.Interfaces())
        for (CDevice* pDevice : pInterface->GetDeviceList())
            expected.push_back(pDevice);
    // The vector starts with three null entries. It must come back with exactly the four cameras,
    // so GetAllDevice replaces its contents rather than appending to them.
    std::vector<CDevice*> all(3, nullptr);
    mgr->GetAllDevice(&all);
    EXPECT_EQ(expected, all);
    EXPECT_EQ(4u, all.size());
    // After GetAllDevice every flag reads false, including those of X and Y.
    for (CDevice* pDevice : all)
        EXPECT_FALSE(pDevice->GetSameFlag()) << pDevice->GetStrMac();

    // The next refresh sets the flags again.
    ASSERT_EQ(0, mgr.Refresh());
    EXPECT_TRUE(mgr.Camera("h2", "02-00-00-00-00-61")->GetSameFlag());
    EXPECT_TRUE(mgr.Camera("h3", "02-00-00-00-00-62")->GetSameFlag());
}

// A refresh that changes nothing keeps every camera object. Any change to one camera of an
// interface rebuilds all of that interface's camera objects and leaves the other interface alone.
TEST(TreeRefresh, UnchangedRefreshKeepsCameraObjectsAndAnyChangeRebuildsThem) {
    Lab lab;
    const int seg0 = lab.AddSegment();
    const int seg1 = lab.AddSegment();
    lab.AddHostInterface(seg0, "h0", "192.168.1.100/24");
    lab.AddHostInterface(seg1, "h1", "10.0.0.1/24");
    // Camera 2 starts silent, so only two cameras are listed at first.
    const int g = lab.AddCameras(seg0, {Cam("02:00:00:00:00:01", "192.168.1.21", {{"ccp", "0"}}),
                                        Cam("02:00:00:00:00:02", "192.168.1.22", {{"ccp", "0"}}),
                                        Cam("02:00:00:00:00:03", "192.168.1.23", {{"silent", "1"}})});
    lab.AddCameras(seg1, {Cam("02:00:00:00:00:09", "10.0.0.9")});

    Lab::HostScope scope(lab);
    ManagerSession mgr;
    ASSERT_EQ(0, mgr.Refresh());
    ASSERT_EQ(2u, mgr.Macs("h0").size());
    // Watched once, across the whole loop, to show that h1 is never rebuilt.
    const auto otherRecords = WatchRecords(mgr.Interface("h1"));
    const std::string id1 = mgr.Camera("h0", "02-00-00-00-00-01")->GetDevID();

    struct Change {
        const char* what;
        int camera;
        const char* key;
        const char* value;
        size_t camerasAfter;
    };
    // Changes add up from one step to the next: un-silencing camera 2 makes three cameras, then
    // silencing camera 1 leaves two again.
    const std::vector<Change> changes = {
        {"address", 0, "ip", "192.168.1.41", 2},
        {"access status", 1, "ccp", "1", 2},
        {"user-defined name", 0, "user_name", "left", 2},
        {"a new camera", 2, "silent", "0", 3},
        {"a camera gone", 1, "silent", "1", 2},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        CInterface* h0 = mgr.Interface("h0");
        const std::vector<CDevice*> before = h0->GetDeviceList();
        // Records are taken fresh for each step, because the previous step rebuilt the objects.
        const auto records = WatchRecords(h0);

        // Nothing changed: the very same objects and records.
        ASSERT_EQ(0, mgr.Refresh());
        EXPECT_EQ(before, mgr.Interface("h0")->GetDeviceList());
        EXPECT_TRUE(AllAlive(records));

        lab.SetCamera(g, change.camera, change.key, change.value);
        ASSERT_EQ(0, mgr.Refresh());
        EXPECT_EQ(h0, mgr.Interface("h0"));
        EXPECT_EQ(change.camerasAfter, h0->GetDeviceList().size());
        // Even the cameras whose own data did not change are rebuilt.
        EXPECT_TRUE(NoneAlive(records)) << "every camera object of the interface is rebuilt";
        for (CDevice* pDevice : h0->GetDeviceList())
            EXPECT_EQ(h0, pDevice->GetIF());

        // The other interface saw no change.
        EXPECT_TRUE(AllAlive(otherRecords));
    }

    // Found again by device ID after the rebuilds, with its new address.
    CDevice* pFound = nullptr;
    ASSERT_TRUE(mgr->GetDevObjByID(id1, &pFound));
    EXPECT_EQ(mgr.Camera("h0", "02-00-00-00-00-01"), pFound);
    EXPECT_EQ("192.168.1.41", pFound->GetStrIP());
    const CDevice* pConst = nullptr;
    // The const overload finds the same object.
    ASSERT_TRUE(mgr->GetDevObjByID(id1, &pConst));
    EXPECT_EQ(pFound, pConst);

    // A sentinel pointer that is never dereferenced: a failed lookup must leave the output
    // untouched.
    CDevice* pUntouched = reinterpret_cast<CDevice*>(0x1);
    EXPECT_FALSE(mgr->GetDevObjByID("SimCam(02-00-00-00-00-77)", &pUntouched));
    EXPECT_EQ(reinterpret_cast<CDevice*>(0x1), pUntouched);

    char ip[] = "192.168.001.041";
    EXPECT_TRUE(mgr->IsExitSameIP(ip));
    char free[] = "192.168.1.21";
    EXPECT_FALSE(mgr->IsExitSameIP(free));
}

// An interface keeps its object when its address changes. An interface the kernel stops listing is
// deleted along with its cameras, and when it returns it comes back as a new object.
TEST(TreeRefresh, InterfaceKeepsItsObjectAcrossAnAddressChangeAndVanishedOnesAreDeleted) {
    Lab lab;
    const int seg0 = lab.AddSegment();
    const int seg1 = lab.AddSegment();
    lab.AddHostInterface(seg0, "h0", "192.168.1.100/24");
    lab.AddHostInterface(seg1, "h1", "10.0.0.1/24");
    lab.AddCameras(seg0, {Cam("02:00:00:00:00:01", "192.168.1.21")});
    lab.AddCameras(seg1, {Cam("02:00:00:00:00:09", "10.0.0.9")});

    Lab::HostScope scope(lab);
    ManagerSession mgr;
    ASSERT_EQ(0, mgr.Refresh());
    CInterface* h0 = mgr.Interface("h0");
    ASSERT_NE(nullptr, h0);
    ASSERT_EQ(1u, h0->GetDeviceList().size());
    const auto h0Records = WatchRecords(h0);
    const auto h1Records = WatchRecords(mgr.Interface("h1"));

    // New address in the same subnet: same object, record updated in place,
    // and its cameras (unchanged for it) kept.
    lab.DelHostAddress("h0", "192.168.1.100/24");
    lab.AddHostAddress("h0", "192.168.1.101/24");
    ASSERT_EQ(0, mgr.Refresh());
    EXPECT_EQ(h0, mgr.Interface("h0"));
    EXPECT_EQ("192.168.1.101", h0->GetInterfaceStrIP());
    EXPECT_TRUE(AllAlive(h0Records));

    // h1 loses its only address: the kernel no longer lists it.
    lab.DelHostAddress("h1", "10.0.0.1/24");
    ASSERT_EQ(0, mgr.Refresh());
    // Interface returns null for a name that is no longer listed.
    EXPECT_EQ(nullptr, mgr.Interface("h1"));
    EXPECT_EQ(1u, mgr.Interfaces().size());
    EXPECT_TRUE(NoneAlive(h1Records)) << "cameras of a vanished interface are deleted with it";
    EXPECT_TRUE(AllAlive(h0Records));

    // Back again: a new object, after the kept one.
    lab.AddHostAddress("h1", "10.0.0.1/24");
    ASSERT_EQ(0, mgr.Refresh());
    ASSERT_EQ(2u, mgr.Interfaces().size());
    EXPECT_EQ(h0, mgr.Interfaces()[0]);
    EXPECT_EQ("h1", mgr.Interfaces()[1]->GetInterfaceDescription());
    EXPECT_EQ((std::vector<std::string>{"02-00-00-00-00-09"}), mgr.Macs("h1"));
}

// Refresh takes about the 500 ms discovery window whether the timeout is 0, 3000 or 100000. Each
// run must take at least 490 ms and less than 1500 ms, and still find both cameras.
TEST(TreeRefresh, RefreshLastsTheDiscoveryWindowWhateverTheTimeout) {
    Lab lab;
    const int seg0 = lab.AddSegment();
    const int seg1 = lab.AddSegment();
    lab.AddHostInterface(seg0, "h0", "192.168.1.100/24");
    lab.AddHostInterface(seg1, "h1", "10.0.0.1/24");
    lab.AddCameras(seg0, {Cam("02:00:00:00:00:01", "192.168.1.21")});
    lab.AddCameras(seg1, {Cam("02:00:00:00:00:09", "10.0.0.9")});

    Lab::HostScope scope(lab);
    ManagerSession mgr;
    for (uint64_t timeout : {uint64_t(0), uint64_t(3000), uint64_t(100000)}) {
        const int64_t start = NowMs();
        ASSERT_EQ(0, mgr.Refresh(timeout));
        const int64_t elapsed = NowMs() - start;
        EXPECT_GE(elapsed, 490) << "time-out " << timeout;
        EXPECT_LT(elapsed, 1500) << "time-out " << timeout;
        EXPECT_EQ(1u, mgr.Macs("h0").size());
        EXPECT_EQ(1u, mgr.Macs("h1").size());
    }

    // The refresh flag is up while a refresh runs on another thread, and
    // down again once it has returned.
    EXPECT_FALSE(CDeviceManager::ms_bUpdateFlag.load());
    std::atomic<int> result(-1);
    std::thread refresher([&] { result = mgr.Refresh(); });
    const int64_t deadline = NowMs() + 2000;
    bool seenUp = false;
    // Busy polling for up to 2 s, so that the short time the flag is raised is not missed.
    while (!seenUp && NowMs() < deadline)
        seenUp = CDeviceManager::ms_bUpdateFlag.load();
    refresher.join();
    EXPECT_TRUE(seenUp);
    EXPECT_EQ(0, result.load());
    EXPECT_FALSE(CDeviceManager::ms_bUpdateFlag.load());
}

// CheckDeviceFromList is true only when every requested ID is listed and there are no more IDs
// than cameras. GetCheckResult reports the outcome of the last check.
TEST(TreeRefresh, CheckDeviceFromListNeedsEveryRequestedIdAndNoMoreIdsThanCameras) {
    Lab lab;
    const int seg0 = lab.AddSegment();
    lab.AddHostInterface(seg0, "h0", "192.168.1.100/24");
    lab.AddCameras(seg0, {Cam("02:00:00:00:00:01", "192.168.1.21"), Cam("02:00:00:00:00:02", "192.168.1.22")});

    Lab::HostScope scope(lab);
    ManagerSession mgr;
    // Before any refresh or check, the result reads false.
    EXPECT_FALSE(mgr->GetCheckResult());
    ASSERT_EQ(0, mgr.Refresh());
    const std::string a = "SimCam(02-00-00-00-00-01)";
    const std::string b = "SimCam(02-00-00-00-00-02)";
    ASSERT_EQ(a, mgr.Camera("h0", "02-00-00-00-00-01")->GetDevID());

    struct Case {
        const char* what;
        std::vector<std::string> ids;
        bool listed;
    };
    const std::vector<Case> cases = {
        {"empty list", {}, true},
        {"one of two", {b}, true},
        {"both, any order", {b, a}, true},
        {"more IDs than cameras, all listed", {a, b, a}, false},
        {"an unknown ID", {a, "SimCam(02-00-00-00-00-03)"}, false},
        {"case matters", {"simcam(02-00-00-00-00-01)"}, false},
        {"empty list again", {}, true},
    };
    // The cases run in order. The final empty list shows the result going back to true after
    // failures.
    for (const Case& c : cases) {
        EXPECT_EQ(c.listed, mgr->CheckDeviceFromList(c.ids)) << c.what;
        EXPECT_EQ(c.listed, mgr->GetCheckResult()) << c.what;
    }
}

}  // namespace
}  // namespace treetest
}  // namespace kestrel
