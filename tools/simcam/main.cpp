// kestrel-simcam: simulated GigE Vision cameras for the lab.
//
//   kestrel-simcam --config FILE --control SOCKET --log FILE [--ifname IF]
//
// FILE: one block per camera, each started by a line "camera", followed by
// "key=value" lines (keys: see tests/lab/Lab.h). Blank lines and lines
// starting with '#' are ignored.
// SOCKET: Unix stream socket for live changes; one request line per
// connection ("ping", "sync", "count", "set IDX KEY VALUE", "get IDX",
// "getv IDX KEY"), answered by lines ending with "ok" or "err TEXT".
// LOG: one line per datagram, "rx|tx MS CAM SRCIP SRCPORT DSTIP DSTPORT HEX"
// (MS CLOCK_MONOTONIC milliseconds, CAM -1 for received datagrams).
// IF: the interface that carries the cameras' addresses; when given, the
// simcam keeps the namespace's addresses equal to the cameras' current ones.
#include "SimCam.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

volatile bool g_stop = false;

void OnSignal(int) { g_stop = true; }

bool LoadConfig(const std::string& path, std::vector<simcam::Camera>& cams, std::string& err) {
    std::ifstream in(path);
    if (!in) {
        err = "cannot read " + path;
        return false;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        if (line == "camera") {
            cams.emplace_back();
            continue;
        }
        size_t eq = line.find('=');
        if (cams.empty() || eq == std::string::npos) {
            err = path + ":" + std::to_string(lineNo) + ": expected \"camera\" or key=value";
            return false;
        }
        std::string e = cams.back().Set(line.substr(0, eq), line.substr(eq + 1));
        if (!e.empty()) {
            err = path + ":" + std::to_string(lineNo) + ": " + e;
            return false;
        }
    }
    for (auto& c : cams) c.FinishDefaults();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string config, control, log, ifName;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kestrel-simcam: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--config") config = next();
        else if (a == "--control") control = next();
        else if (a == "--log") log = next();
        else if (a == "--ifname") ifName = next();
        else {
            std::fprintf(stderr,
                         "usage: kestrel-simcam --config FILE --control SOCKET --log FILE [--ifname IF]\n");
            return 2;
        }
    }
    if (config.empty() || control.empty() || log.empty()) {
        std::fprintf(stderr, "kestrel-simcam: --config, --control and --log are required\n");
        return 2;
    }

    // Signals are taken only inside ppoll, so a stop request is never lost
    // between the check and the wait.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, nullptr);

    std::vector<simcam::Camera> cams;
    std::string err;
    if (!LoadConfig(config, cams, err)) {
        std::fprintf(stderr, "kestrel-simcam: %s\n", err.c_str());
        return 2;
    }
    try {
        simcam::Server server(std::move(cams), ifName, control, log);
        return server.Run(&g_stop);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrel-simcam: %s\n", e.what());
        return 1;
    }
}
