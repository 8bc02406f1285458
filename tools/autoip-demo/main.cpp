// Runs KestrelAutoIP inside a small lab of simulated cameras, so that it can be seen at
// work on a machine without cameras: one host interface, cameras in the wrong subnet,
// one link-local, two sharing an address and one already well configured.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Lab.h"

using kestrel::lab::CameraSettings;
using kestrel::lab::Lab;

namespace {

// Every camera gets the same model and manufacturer, so only MAC, address, mask and serial set the
// five apart.
CameraSettings Camera(const std::string& mac, const std::string& ip, const std::string& mask,
                      const std::string& serial)
{
    return {{"mac", mac}, {"ip", ip}, {"mask", mask}, {"model", "SimCam-GE"}, {"serial", serial},
            {"manufacturer", "KestrelLab"}};
}

// Locates a camera by the group number AddCameras returned and its place in that group, which is
// the pair GetCamera takes.
struct DemoCamera {
    int group;
    int index;
    std::string serial;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH/TO/KestrelAutoIP\n", argv[0]);
        return 2;
    }
    try {
        Lab lab;
        const int segment = lab.AddSegment();
        lab.AddHostInterface(segment, "eth0", "192.168.1.100/24", "02:00:00:00:01:01");
        const int groupA = lab.AddCameras(segment, {
            Camera("00:11:1c:00:00:01", "192.168.1.20", "255.255.255.0", "SN-0001"),
            Camera("00:11:1c:00:00:02", "10.0.0.5", "255.255.255.0", "SN-0002"),
            Camera("00:11:1c:00:00:03", "169.254.3.4", "255.255.0.0", "SN-0003"),
            Camera("00:11:1c:00:00:04", "192.168.1.30", "255.255.255.0", "SN-0004"),
        });
        // SN-0005 is added in a call of its own, so it gets a group of its own even though it
        // carries SN-0004's address.
        const int groupB = lab.AddCameras(segment, {
            Camera("00:11:1c:00:00:05", "192.168.1.30", "255.255.255.0", "SN-0005"),
        });
        const std::vector<DemoCamera> cameras = {{groupA, 0, "SN-0001"}, {groupA, 1, "SN-0002"},
                                                 {groupA, 2, "SN-0003"}, {groupA, 3, "SN-0004"},
                                                 {groupB, 0, "SN-0005"}};

        std::printf("Lab: host interface eth0 192.168.1.100/24 and five simulated cameras:\n");
        for (const DemoCamera& c : cameras) {
            CameraSettings s = lab.GetCamera(c.group, c.index);
            std::printf("  %s  %s/%s\n", c.serial.c_str(), s["ip"].c_str(), s["mask"].c_str());
        }
        std::printf("\nKestrelAutoIP:\n");
        std::fflush(stdout);
        // argv[1] is the whole command line. The run is stopped after 120000 ms, which is two
        // minutes, and its captured output is printed only after it has ended.
        kestrel::lab::RunResult run = lab.RunInHost({argv[1]}, 120000);
        std::fputs(run.out.c_str(), stdout);
        if (!run.err.empty())
            std::fprintf(stderr, "%s", run.err.c_str());
        std::printf("\nexit code %d%s\n\nThe cameras afterwards:\n", run.exitCode,
                    run.timedOut ? " (stopped at the time-out)" : "");
        // GetCamera is asked again here, so this table shows the settings as the program left
        // them.
        for (const DemoCamera& c : cameras) {
            CameraSettings s = lab.GetCamera(c.group, c.index);
            std::printf("  %s  %s/%s\n", c.serial.c_str(), s["ip"].c_str(), s["mask"].c_str());
        }
        // A clean exit counts only when it came before the time-out: an exit code of 0 with
        // timedOut set still gives 1.
        return run.exitCode == 0 && !run.timedOut ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lab failed: %s\n", e.what());
        return 1;
    }
}
