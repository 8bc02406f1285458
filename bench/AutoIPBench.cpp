// A whole KestrelAutoIP run, measured in a lab of simulated cameras that all need a new
// address: wall time, CPU time and peak memory of the program's process, and the wall
// time as a ratio to its floor (500 ms discovery, 1000 ms ARP wait per free candidate,
// and one 500 ms re-listing pass).
//
// Usage: kestrel-bench-autoip PATH/TO/KestrelAutoIP   (as root, under tests/lab/lab-run.sh)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Lab.h"

using kestrel::lab::CameraSettings;
using kestrel::lab::Lab;

namespace {

struct Measure {
    double wallMs = 0;
    double cpuMs = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs the program in the host namespace (the calling thread is in it, and a forked
// child keeps it), with its output discarded, and reads its own resource use.
Measure RunProgram(const std::string& path)
{
    Measure m;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            close(devnull);
        }
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return m;
    rusage usage{};
    int status = 0;
    // The program bounds its own run (25 s re-listing budget at most).
    if (wait4(pid, &status, 0, &usage) != pid)
        return m;
    m.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    m.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    m.peakKiB = usage.ru_maxrss;
    m.status = status;
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH/TO/KestrelAutoIP\n", argv[0]);
        return 2;
    }
    int failures = 0;
    for (int cameras : {1, 10, 50}) {
        try {
            Lab lab;
            const int segment = lab.AddSegment();
            lab.AddHostInterface(segment, "eth0", "192.168.1.100/24");
            std::vector<CameraSettings> cams;
            for (int i = 0; i < cameras; ++i) {
                char mac[32], ip[32];
                std::snprintf(mac, sizeof(mac), "00:11:1c:00:01:%02x", i + 1);
                std::snprintf(ip, sizeof(ip), "169.254.9.%d", i + 1);
                cams.push_back({{"mac", mac}, {"ip", ip}, {"mask", "255.255.0.0"}});
            }
            lab.AddCameras(segment, cams);
            Measure m;
            {
                Lab::HostScope host(lab);
                m = RunProgram(argv[1]);
            }
            const double floorMs = 500.0 + 1000.0 * cameras + 500.0;
            std::printf("autoip cameras=%-3d wall=%8.0f ms floor=%6.0f ms ratio=%.2f cpu=%6.0f ms "
                        "(%.1f%% of wall) peak=%.1f MB exit=%d\n",
                        cameras, m.wallMs, floorMs, m.wallMs / floorMs, m.cpuMs,
                        m.wallMs > 0 ? 100.0 * m.cpuMs / m.wallMs : 0.0, m.peakKiB / 1024.0,
                        WIFEXITED(m.status) ? WEXITSTATUS(m.status) : -1);
            std::fflush(stdout);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "autoip cameras=%d: lab failed: %s\n", cameras, e.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
