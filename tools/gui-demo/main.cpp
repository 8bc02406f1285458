// Starts the window program inside a small lab of simulated cameras, on the
// current display, so that it can be tried on a machine without cameras.
// The lab lives until the program ends.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "Lab.h"

using kestrel::lab::CameraSettings;
using kestrel::lab::Lab;

namespace {

// A working session is long; the bound only keeps a forgotten demo from
// holding its namespaces for ever.
const int kSessionLimitMs = 8 * 60 * 60 * 1000;

CameraSettings Camera(const std::string& mac, const std::string& ip, const std::string& mask,
                      const std::string& serial, const std::string& user)
{
    // Feature byte 3: both reset and reconnect are offered.
    return {{"mac", mac},       {"ip", ip},         {"mask", mask},        {"model", "SimCam-GE"},
            {"serial", serial}, {"user_name", user}, {"mfr_info", "hex:03"}, {"manufacturer", "KestrelLab"},
            {"ccp", "0"},       {"ipconfig_current", "0x00000005"}};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH/TO/Kestrel\n", argv[0]);
        return 2;
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::fprintf(stderr, "no DISPLAY: start it from a desktop session (or under xvfb-run)\n");
        return 2;
    }
    try {
        Lab lab;
        const int segA = lab.AddSegment();
        lab.AddHostInterface(segA, "eth0", "192.168.1.100/24", "02:00:00:00:01:01");
        lab.AddCameras(segA, {
            Camera("00:11:1c:00:00:01", "192.168.1.20", "255.255.255.0", "SN-0001", "left"),
            Camera("00:11:1c:00:00:02", "10.0.0.5", "255.255.255.0", "SN-0002", "wrong-subnet"),
            Camera("00:11:1c:00:00:03", "169.254.3.4", "255.255.0.0", "SN-0003", "link-local"),
            Camera("00:11:1c:00:00:04", "192.168.1.30", "255.255.255.0", "SN-0004", "twin-a"),
        });
        lab.AddCameras(segA, {
            Camera("00:11:1c:00:00:05", "192.168.1.30", "255.255.255.0", "SN-0005", "twin-b"),
        });
        const int segB = lab.AddSegment();
        lab.AddHostInterface(segB, "eth1", "10.10.0.1/16", "02:00:00:00:01:02");
        lab.AddCameras(segB, {
            Camera("00:11:1c:00:01:01", "10.10.3.7", "255.255.0.0", "SN-0101", "line-2"),
        });

        std::printf("Lab: eth0 192.168.1.100/24 with five cameras (one in another subnet, one\n"
                    "link-local, two sharing 192.168.1.30) and eth1 10.10.0.1/16 with one camera.\n"
                    "Kestrel runs in the lab's namespace; close its window to end the demo.\n");
        std::fflush(stdout);
        auto program = lab.RunInHostAsync({argv[1]});
        kestrel::lab::RunResult run = program->Wait(kSessionLimitMs);
        if (!run.err.empty())
            std::fprintf(stderr, "%s", run.err.c_str());
        std::printf("Kestrel ended with exit code %d%s\n", run.exitCode,
                    run.timedOut ? " (stopped at the time limit)" : "");
        return run.exitCode == 0 && !run.timedOut ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lab failed: %s\n", e.what());
        return 1;
    }
}
