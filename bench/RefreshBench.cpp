// One whole refresh through the device manager, measured in a lab of
// simulated cameras: wall time as a ratio to the 500 ms discovery window,
// CPU time of this process (all threads), and peak resident memory. The
// cameras of an interface answer all at once; a case whose refreshes did not
// all list every camera is marked FAILED.
//
// Usage: kestrel-bench-refresh [refreshes per case [CAMERASxINTERFACES]]
//        (default 5 refreshes, every case; e.g. "5 200x3" runs one case)
// Run it under tests/lab/lab-run.sh (as root); see bench/README.md.
#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Device.h"
#include "DeviceManager.h"
#include "Interface.h"
#include "Lab.h"
#include "TL.h"

using GenICam::Client::CDeviceManager;
using GenICam::Client::CInterface;
using kestrel::lab::CameraSettings;
using kestrel::lab::Lab;

namespace {

const double kWindowMs = 500.0;

struct Case {
    int cameras;
    int interfaces;
};

double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuMs() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

long PeakRssKiB() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string Hex2(int v) {
    char buf[3];
    std::snprintf(buf, sizeof(buf), "%02x", v & 0xFF);
    return buf;
}

size_t CountCameras(CDeviceManager* pManager) {
    size_t n = 0;
    for (CInterface* pInterface : pManager->GetTLObject()->GetCurInterfaceList())
        n += pInterface->GetDeviceList().size();
    return n;
}

void RunCase(const Case& c, int refreshes) {
    Lab lab;
    for (int i = 0; i < c.interfaces; ++i) {
        const int seg = lab.AddSegment();
        // One /16 per interface: room for hundreds of cameras.
        const std::string net = "10." + std::to_string(i + 1) + ".";
        lab.AddHostInterface(seg, "b" + std::to_string(i), net + "255.250/16");
        // Cameras spread evenly; each interface's cameras served by one simcam.
        const int here = c.cameras / c.interfaces + (i < c.cameras % c.interfaces ? 1 : 0);
        std::vector<CameraSettings> cams;
        for (int k = 0; k < here; ++k) {
            CameraSettings s;
            s["mac"] = "02:00:00:" + Hex2(i) + ":" + Hex2(k >> 8) + ":" + Hex2(k);
            s["ip"] = net + std::to_string(1 + k / 250) + "." + std::to_string(1 + k % 250);
            s["mask"] = "255.255.0.0";
            s["ccp"] = "0";
            cams.push_back(s);
        }
        if (!cams.empty())
            lab.AddCameras(seg, cams);
    }

    Lab::HostScope scope(lab);
    CDeviceManager* pManager = CDeviceManager::GetInstanse();
    if (pManager == nullptr || pManager->InitEnvironment() != 0) {
        std::fprintf(stderr, "device manager could not be initialised\n");
        std::exit(1);
    }

    // The first refresh builds every object; the later ones see no change.
    // found: the fewest cameras that any refresh of the case listed.
    std::vector<double> wall, cpu;
    size_t found = static_cast<size_t>(c.cameras);
    bool failed = false;
    for (int r = 0; r <= refreshes; ++r) {
        const double w0 = WallMs(), c0 = CpuMs();
        failed |= pManager->UpdateDeviceList(3000) != 0;
        wall.push_back(WallMs() - w0);
        cpu.push_back(CpuMs() - c0);
        found = std::min(found, CountCameras(pManager));
    }
    failed |= found < static_cast<size_t>(c.cameras);
    pManager->UnInitEnvironment();
    CDeviceManager::ReleaseInstance();

    const double first = wall[0] / kWindowMs;
    std::vector<double> steady(wall.begin() + 1, wall.end());
    std::sort(steady.begin(), steady.end());
    double wallSum = 0, cpuSum = 0;
    for (size_t i = 1; i < wall.size(); ++i) {
        wallSum += wall[i];
        cpuSum += cpu[i];
    }
    std::printf("cameras=%-3d interfaces=%d found=%-3zu%s first=%.3fx median=%.3fx max=%.3fx "
                "cpu=%.1fms/refresh (%.2f%% of wall, first %.2f%%) peak_rss=%ldKiB\n",
                c.cameras, c.interfaces, found, failed ? " FAILED" : "", first,
                steady[steady.size() / 2] / kWindowMs, steady.back() / kWindowMs, cpuSum / refreshes,
                100.0 * cpuSum / wallSum, 100.0 * cpu[0] / wall[0], PeakRssKiB());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int refreshes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("refresh benchmark: wall time as a ratio to the %.0f ms discovery window, "
                "%d unchanged refreshes per case after the first\n",
                kWindowMs, refreshes);
    const Case cases[] = {{1, 1}, {50, 1}, {200, 1}, {500, 1}, {3, 3}, {50, 3}, {200, 3}};
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Case& c : cases)
        if (only.empty() || only == std::to_string(c.cameras) + "x" + std::to_string(c.interfaces))
            RunCase(c, refreshes);
    return 0;
}
