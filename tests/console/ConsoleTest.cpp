// KestrelAutoIP run for real inside lab namespaces; its whole standard output is compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Lab.h"

using kestrel::lab::CameraSettings;
using kestrel::lab::Lab;
using kestrel::lab::RunResult;

namespace {

// The banner and closing line of a normal run. ExpectOutput strips the banner by its exact length
// and appends kFinished after the listing, so both must match the program's output byte for byte.
const char* const kBanner = "Tool version is 1.0.1906.9272\nAuto IP Configure Started!\n";
const char* const kFinished = "Auto IP Configure Finished!\n";
// Limit in milliseconds that RunInHost gets for one whole run of the program. A run that goes past
// it comes back with timedOut set, and RunAutoIP reports that.
const int kRunBoundMs = 90000;

// Reads a program path from the environment. An unset variable gives an empty string rather than a
// null pointer, and SetUp turns that into a failed precondition for KESTREL_AUTOIP.
std::string ProgramPath(const char* var)
{
    const char* path = std::getenv(var);
    return path != nullptr ? path : "";
}

// Runs the program in the host namespace, adding any extra environment entries. The checks are
// non-fatal, so a time-out or a non-zero exit is reported with standard output or standard error
// attached. The result is still returned, so the caller's own output checks run anyway.
RunResult RunAutoIP(Lab& lab, const std::vector<std::string>& extraEnv = {})
{
    RunResult run = lab.RunInHost({ProgramPath("KESTREL_AUTOIP")}, kRunBoundMs, extraEnv);
    EXPECT_FALSE(run.timedOut) << run.out;
    EXPECT_EQ(0, run.exitCode) << run.err;
    return run;
}

// The number of re-listing dots varies with timing; everything else is exact.
void ExpectOutput(const std::string& out, size_t minDots, size_t maxDots,
                  const std::vector<std::string>& listing)
{
    // Works on a copy so that failure messages can still print the whole output. rfind starting at
    // position 0 only matches at index 0, so a result of 0 means the output begins with the
    // banner.
    std::string rest = out;
    ASSERT_EQ(0u, rest.rfind(kBanner, 0)) << "output was:\n" << out;
    rest.erase(0, std::string(kBanner).size());
    // The dots follow the banner directly, so the index of the first non-dot character equals the
    // number of dots. For "..\nGigeE..." it is 2. Output made of nothing but dots gives npos and
    // ends the check.
    const size_t dots = rest.find_first_not_of('.');
    ASSERT_NE(std::string::npos, dots) << "output was:\n" << out;
    EXPECT_GE(dots, minDots) << "output was:\n" << out;
    EXPECT_LE(dots, maxDots) << "output was:\n" << out;
    // Everything after the dots must be one line end, then the listing lines in the given order,
    // then the closing line, with nothing between or after them.
    std::string expected = "\n";
    for (const std::string& line : listing)
        expected += line;
    expected += kFinished;
    EXPECT_EQ(expected, rest.substr(dots)) << "output was:\n" << out;
}

// Builds the settings of one simulated camera. The model is fixed, so every expected camera line
// shows that model unless a test overwrites it.
CameraSettings Camera(const std::string& mac, const std::string& ip, const std::string& mask,
                      const std::string& serial)
{
    return {{"mac", mac}, {"ip", ip}, {"mask", mask}, {"model", "SimCam-GE"}, {"serial", serial}};
}

class AutoIPProgram : public ::testing::Test {
protected:
    // Every test starts the program from this variable, so a missing path fails here before any
    // lab is built.
    void SetUp() override
    {
        ASSERT_FALSE(ProgramPath("KESTREL_AUTOIP").empty()) << "KESTREL_AUTOIP is not set";
    }
    // Each test gets a fresh lab, so segments, interfaces and cameras from one test never reach
    // the next.
    Lab lab;
};

TEST_F(AutoIPProgram, LinkLocalCameraComesBackAtNetworkPlusEleven)
{
    const int segment = lab.AddSegment();
    lab.AddHostInterface(segment, "eth0", "192.168.1.100/24", "02:00:00:00:01:01");
    // The camera stays away for a while after FORCEIP, so the re-listing needs passes.
    CameraSettings camera = Camera("00:11:1c:00:00:01", "169.254.3.4", "255.255.0.0", "SN-0001");
    // The 1500 ms absence is why the expected dot count below starts at 2; the upper bound of 60
    // only limits how many re-listing passes are accepted.
    camera["forceip_delay_ms"] = "1500";
    const int group = lab.AddCameras(segment, {camera});

    RunResult run = RunAutoIP(lab);

    ExpectOutput(run.out, 2, 60,
                 {"GigeE Interface:eth0(192.168.1.100[02-00-00-00-01-01])\n",
                  "    Camera:SimCam-GE(192.168.1.11[00-11-1C-00-00-01][SN-0001]) available!\n"});
    // The camera's stored state after the run: its current address and the persistent settings the
    // program wrote into it.
    CameraSettings state = lab.GetCamera(group, 0);
    EXPECT_EQ("192.168.1.11", state["ip"]);
    EXPECT_EQ("255.255.255.0", state["persistent_mask"]);
    EXPECT_EQ("0.0.0.0", state["persistent_gateway"]);
    // Base 0 lets std::stoi accept decimal or a 0x prefix, so the check does not depend on how the
    // lab prints the mode.
    EXPECT_EQ(5, std::stoi(state["persistent_mode"], nullptr, 0));
}

TEST_F(AutoIPProgram, NoInterfaceBesidesLoopback)
{
    const int segment = lab.AddSegment();
    lab.AddHostInterface(segment, "eth0", "");  // up, but without an IPv4 address

    RunResult run = RunAutoIP(lab);

    // The whole output is compared exactly: a single dot, the message, the closing line, and no
    // interface listing.
    EXPECT_EQ(std::string(kBanner) + ".\n" +
                  "The interface's IP is not configured, please configure!\n" + kFinished,
              run.out);
}

TEST_F(AutoIPProgram, InterfacesWithoutAddressAndLinkLocalAreSummarised)
{
    const int segment = lab.AddSegment();
    // The kernel lists only interfaces with an address; the preload library makes the
    // address query of eth1 and eth2 fail, as when an address vanishes between queries.
    lab.AddHostInterface(segment, "eth1", "10.9.1.1/24", "02:00:00:00:01:01");
    lab.AddHostInterface(segment, "eth2", "10.9.2.1/24", "02:00:00:00:01:02");
    // eth3 keeps a link-local address, which the program reports in a summary line of its own,
    // separate from the two interfaces whose address query fails.
    lab.AddHostInterface(segment, "eth3", "169.254.7.7/16", "02:00:00:00:01:03");

    // The extra environment loads the fault-shim library into the program and names the interfaces
    // whose address query it makes fail.
    RunResult run = RunAutoIP(lab, {"LD_PRELOAD=" + ProgramPath("KESTREL_FAULTSHIM"),
                                    "KESTREL_FAULTSHIM_NO_ADDR=eth1,eth2"});

    // The kernel lists interfaces in creation order; the listing walks it backwards.
    ExpectOutput(run.out, 1, 1,
                 {"GigeE Interface:eth3(169.254.7.7[02-00-00-00-01-03]) invalid IP!\n",
                  "GigeE Interface:eth2(IP Error[02-00-00-00-01-02]) invalid IP!\n",
                  "GigeE Interface:eth1(IP Error[02-00-00-00-01-01]) invalid IP!\n",
                  "eth2,eth1 is invalid IP, please modify the IP manually!\n",
                  "eth3 is invalid IP, the tool does not support configuring device IP between "
                  "169.254.0.0~169.254.255.255!\n"});
}

TEST_F(AutoIPProgram, ReListingThreadThatCannotStartEndsWithUnexpectedError)
{
    const int segment = lab.AddSegment();
    lab.AddHostInterface(segment, "eth0", "");  // no interface thread in the first refresh

    // With thread creation failing under the shim, the output ends right after the banner with no
    // dots and no closing line. RunAutoIP still requires exit code 0.
    RunResult run = RunAutoIP(lab, {"LD_PRELOAD=" + ProgramPath("KESTREL_FAULTSHIM"),
                                    "KESTREL_FAULTSHIM_NO_THREADS=1"});

    EXPECT_EQ(std::string(kBanner) + "Unexpected Error! Please Retry.\n", run.out);
}

TEST_F(AutoIPProgram, CameraThatKeepsItsAddressIsNotAvailable)
{
    const int segment = lab.AddSegment();
    lab.AddHostInterface(segment, "eth0", "192.168.1.100/24", "02:00:00:00:01:01");
    CameraSettings stubborn = Camera("00:11:1c:00:00:02", "10.0.0.5", "255.255.255.0", "SN-0002");
    // forceip_take set to "0" makes this camera keep 10.0.0.5. The listing therefore reports it
    // not available, while the persistent address written into it is still checked below.
    stubborn["forceip_take"] = "0";
    const int group = lab.AddCameras(segment, {
        Camera("00:11:1c:00:00:01", "192.168.1.20", "255.255.255.0", "SN-0001"), stubborn});

    RunResult run = RunAutoIP(lab);

    ExpectOutput(run.out, 1, 60,
                 {"GigeE Interface:eth0(192.168.1.100[02-00-00-00-01-01])\n",
                  "    Camera:SimCam-GE(192.168.1.20[00-11-1C-00-00-01][SN-0001]) available!\n",
                  "    Camera:SimCam-GE(10.0.0.5[00-11-1C-00-00-02][SN-0002]) not available!\n"});
    // It was offered the first free candidate all the same.
    EXPECT_EQ("192.168.1.11", lab.GetCamera(group, 1)["persistent_ip"]);
    // The camera already inside the subnet is left at its own address.
    EXPECT_EQ("192.168.1.20", lab.GetCamera(group, 0)["ip"]);
}

TEST_F(AutoIPProgram, MixedLabEndsWithUniqueAddressesInTheSubnet)
{
    const int segment = lab.AddSegment();
    lab.AddHostInterface(segment, "eth0", "192.168.1.100/24", "02:00:00:00:01:01");
    // Group A holds two cameras inside the subnet (.20 and .30), one outside it and one
    // link-local. Group B holds a second camera at .30.
    const int groupA = lab.AddCameras(segment, {
        Camera("00:11:1c:00:00:01", "192.168.1.20", "255.255.255.0", "SN-0001"),
        Camera("00:11:1c:00:00:02", "10.0.0.5", "255.255.255.0", "SN-0002"),
        Camera("00:11:1c:00:00:03", "169.254.3.4", "255.255.0.0", "SN-0003"),
        Camera("00:11:1c:00:00:04", "192.168.1.30", "255.255.255.0", "SN-0004")});
    const int groupB = lab.AddCameras(segment, {
        Camera("00:11:1c:00:00:05", "192.168.1.30", "255.255.255.0", "SN-0005")});

    RunResult run = RunAutoIP(lab);

    ExpectOutput(run.out, 1, 60,
                 {"GigeE Interface:eth0(192.168.1.100[02-00-00-00-01-01])\n",
                  "    Camera:SimCam-GE(192.168.1.20[00-11-1C-00-00-01][SN-0001]) available!\n",
                  "    Camera:SimCam-GE(192.168.1.11[00-11-1C-00-00-02][SN-0002]) available!\n",
                  "    Camera:SimCam-GE(192.168.1.12[00-11-1C-00-00-03][SN-0003]) available!\n",
                  "    Camera:SimCam-GE(192.168.1.30[00-11-1C-00-00-04][SN-0004]) available!\n",
                  "    Camera:SimCam-GE(192.168.1.13[00-11-1C-00-00-05][SN-0005]) available!\n"});
    // Of the two cameras at .30, the one in group A keeps it and the one in group B moves, so no
    // address is used twice.
    EXPECT_EQ("192.168.1.13", lab.GetCamera(groupB, 0)["ip"]);
    EXPECT_EQ("192.168.1.30", lab.GetCamera(groupA, 3)["ip"]);
}

TEST_F(AutoIPProgram, CameraTextsCannotForgeReportLinesOrDriveTheTerminal)
{
    const int segment = lab.AddSegment();
    lab.AddHostInterface(segment, "eth0", "192.168.1.100/24", "02:00:00:00:01:01");
    // Model names of 32 bytes, serial numbers and user names of 16 (hex: the lab's settings
    // hold no line end). Bytes from 0x80 on are not control characters: "\xe4\xb8\xad" is a
    // Chinese character in UTF-8.
    // Model "\e[2J\nAuto IP Configure Finished!", serial "S\r\n\e]0;pwn\a\x7f\tX",
    // user name "\nAuto IP Config\r".
    CameraSettings forger = Camera("00:11:1c:00:00:01", "192.168.1.20", "255.255.255.0", "");
    forger["model"] = "hex:1b5b324a0a4175746f20495020436f6e6669677572652046696e697368656421";
    forger["serial"] = "hex:530d0a1b5d303b70776e077f0958";
    forger["user_name"] = "hex:0a4175746f20495020436f6e6669670d";
    // Model "Cam\r\nGigeE Interface:x\e[1A", serial "SN\xe4\xb8\xad\x01\x1f",
    // user name "\e[0m\x7f".
    CameraSettings mover = Camera("00:11:1c:00:00:02", "192.168.1.21", "255.255.255.0", "");
    mover["model"] = "hex:43616d0d0a476967654520496e746572666163653a781b5b3141";
    mover["serial"] = "hex:534ee4b8ad011f";
    mover["user_name"] = "hex:1b5b306d7f";
    // Both cameras are inside the subnet, so they keep .20 and .21 and only the way their texts
    // are printed is under test.
    lab.AddCameras(segment, {forger, mover});

    RunResult run = RunAutoIP(lab);

    ExpectOutput(run.out, 1, 60,
                 {"GigeE Interface:eth0(192.168.1.100[02-00-00-00-01-01])\n",
                  "    Camera:?[2J?Auto IP Configure Finished!(192.168.1.20[00-11-1C-00-00-01]"
                  "[S\?\?\?]0;pwn\?\?\?X]) available!\n",
                  "    Camera:Cam??GigeE Interface:x?[1A(192.168.1.21[00-11-1C-00-00-02]"
                  "[SN\xe4\xb8\xad\?\?]) available!\n"});
    // Every byte other than a line end is checked against the control range. A control byte
    // anywhere in the output therefore fails the test, including one that came from a user name
    // outside the listing.
    size_t lines = 0;
    for (char c : run.out) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b == '\n')
            ++lines;
        else
            EXPECT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int(b) << " in:\n" << run.out;
    }
    // Banner (2), dots, interface, one per camera, result.
    EXPECT_EQ(7u, lines) << run.out;
}

}  // namespace
