/*
 * Builds a throwaway network lab out of Linux network namespaces and drives it from the test
 * process. Each segment is a namespace holding a bridge named br0. The host, each camera group and
 * each peer host get a namespace of their own, joined to a segment bridge by a veth pair. A camera
 * group runs one simcam process that is driven over a Unix control socket and writes every
 * datagram to a log file, which Received and Sent parse. Lab::Impl holds all of this state, and
 * Teardown undoes it in reverse order when the Lab is destroyed. AddSegment must come before
 * anything is linked to that segment, and AddHostInterface must come before any method that needs
 * the host namespace.
 */
#include "Lab.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// The process environment, which EnvWith copies before it applies the overrides of a run.
extern char** environ;

#ifndef KESTREL_SIMCAM_DEFAULT
// Used when KESTREL_SIMCAM is unset or empty; execvpe then looks the name up through PATH.
#define KESTREL_SIMCAM_DEFAULT "kestrel-simcam"
#endif

namespace kestrel {
namespace lab {

namespace {

// Time-outs are in milliseconds and feed deadlines built from Lab::NowMs.
constexpr int kCmdTimeoutMs = 10000;      // one ip command
constexpr int kSimcamReadyMs = 15000;     // a simcam with many cameras sets many addresses
constexpr int kControlTimeoutMs = 10000;  // one control request (an address change included)
// The grace each simcam gets after SIGTERM before WaitBounded kills its process group.
constexpr int kStopWaitMs = 3000;

// Gives each Lab of one process a distinct base name, for example "kl4242-0" and then "kl4242-1".
std::atomic<int> g_labCounter{0};

// With no override, the name is "kl" plus the pid, for example pid 4242 gives "kl4242". That pid
// is what SweepStaleRuns later reads back to decide whether the run that owns the names is still
// alive.
std::string Prefix() {
    const char* p = std::getenv("KESTREL_LAB_PREFIX");
    if (p && *p) return p;
    return "kl" + std::to_string(getpid());
}

// Joins with single spaces, for example {"ip","-n","x"} gives "ip -n x"; it is used only in error
// text.
std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (auto& a : v) s += (s.empty() ? "" : " ") + a;
    return s;
}

// Returns "" when the file cannot be opened. from skips bytes already consumed, as Log does with a
// group's clearOffset.
std::string ReadFile(const std::string& path, size_t from = 0) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    in.seekg(std::streamoff(from));
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A file that is missing or cannot be stat'ed counts as size 0, so a clear on an empty log sets
// the offset to 0.
int64_t FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

// nanosleep writes the time left back into ts, so after a signal the loop sleeps only the
// remainder.
void SleepMs(int ms) {
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Owns the strings while ptrs points into them. ptrs ends in nullptr as exec requires, and it is
// built before fork so the child allocates nothing.
struct CStrings {
    std::vector<std::string> store;
    std::vector<char*> ptrs;
    explicit CStrings(std::vector<std::string> v) : store(std::move(v)) {
        for (auto& s : store) ptrs.push_back(const_cast<char*>(s.c_str()));
        ptrs.push_back(nullptr);
    }
};

// Each extra "NAME=value" replaces every inherited entry of that name and is then appended. For
// example, the extra "LANG=C" drops an inherited "LANG=en" and ends the list.
std::vector<std::string> EnvWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (auto& x : extra) {
        std::string name = x.substr(0, x.find('='));
        for (auto it = env.begin(); it != env.end();)
            it = it->compare(0, name.size() + 1, name + "=") == 0 ? env.erase(it) : it + 1;
        env.push_back(x);
    }
    return env;
}

// fork + exec with the child in its own process group and its output in the
// given files (or pipes). Only async-signal-safe calls happen in the child.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd, int errFd,
            bool dieWithParent) {
    // Built in the parent: after fork the child may only make async-signal-safe calls.
    CStrings a(argv), e(env);
    pid_t pid = fork();
    if (pid < 0) throw LabError(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // A group of its own lets WaitBounded and ~HostProcess kill the whole tree the command
        // starts with kill(-pid).
        setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        // The signal mask survives exec, so it is emptied here so that the child can receive
        // signals normally.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The child gets SIGTERM when its parent dies, so a crashed test leaves no simcam or
        // command behind.
        if (dieWithParent) prctl(PR_SET_PDEATHSIG, SIGTERM);
        // stdin is /dev/null, so a child never reads the test's terminal.
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        if (outFd >= 0) dup2(outFd, 1);
        if (errFd >= 0) dup2(errFd, 2);
        execvpe(a.ptrs[0], a.ptrs.data(), e.ptrs.data());
        // Reached only when exec fails; the parent then sees exit code 127.
        _exit(127);
    }
    return pid;
}

// Maps a wait status to one number: the exit status, or 128 plus the signal (SIGKILL, signal 9,
// gives 137), or -1 for any other status.
int ExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Waits for pid up to timeoutMs; kills its process group at the time-out.
// Returns the exit code; timedOut tells whether it was killed.
int WaitBounded(pid_t pid, int timeoutMs, bool& timedOut) {
    // Polls with WNOHANG every 2 ms rather than blocking, so the deadline can be checked between
    // polls.
    timedOut = false;
    int64_t deadline = Lab::NowMs() + timeoutMs;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return ExitCode(status);
        // Returns -1 when waitpid fails for a reason other than an interrupt, for example when
        // there is no such child.
        if (r < 0 && errno != EINTR) return -1;
        if (Lab::NowMs() >= deadline) {
            timedOut = true;
            // The group is killed first and then the pid itself, and the blocking wait reaps it,
            // so no zombie is left.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return ExitCode(status);
        }
        SleepMs(2);
    }
}

// Runs a short command, capturing stdout and stderr through pipes.
RunResult RunCapture(const std::vector<std::string>& argv, int timeoutMs,
                     const std::vector<std::string>& extraEnv = {}) {
    // Both pipes are close-on-exec; the child keeps them only as stdout and stderr, because dup2
    // clears that flag on the new descriptor.
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw LabError("pipe");
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        throw LabError("pipe");
    }
    pid_t pid;
    try {
        pid = Spawn(argv, EnvWith(extraEnv), out[1], err[1], true);
    } catch (...) {
        close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        throw;
    }
    // The parent must drop its write ends, or read would never see end-of-file after the child
    // exits.
    close(out[1]);
    close(err[1]);
    RunResult r;
    int64_t deadline = Lab::NowMs() + timeoutMs;
    bool outOpen = true, errOpen = true;
    // Both pipes are drained together until both reach end-of-file or the deadline passes, so a
    // child filling one pipe never blocks while the other is read.
    while ((outOpen || errOpen) && Lab::NowMs() < deadline) {
        // poll skips a negative descriptor, so a stream already at end-of-file drops out of the
        // set.
        pollfd pf[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        int left = int(deadline - Lab::NowMs());
        int n = poll(pf, 2, left > 0 ? left : 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the deadline passed; any error other than EINTR also ends the reading.
        if (n <= 0) break;
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are taken too, so the read returns 0 and marks that stream
            // closed.
            if (!(pf[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t k = read(pf[i].fd, buf, sizeof buf);
            if (k > 0) (i == 0 ? r.out : r.err).append(buf, size_t(k));
            else (i == 0 ? outOpen : errOpen) = false;
        }
    }
    close(out[0]);
    close(err[0]);
    // If reading used up the whole budget, WaitBounded gets 0, checks once and then kills the
    // group.
    int left = int(deadline - Lab::NowMs());
    r.exitCode = WaitBounded(pid, left > 0 ? left : 0, r.timedOut);
    return r;
}

// Runs fn on a fresh thread that has entered the namespace, and waits.
void InNs(const std::string& ns, const std::function<void()>& fn) {
    // setns moves only the calling thread, so a fresh thread enters the namespace and the caller
    // never leaves its own. Any exception crosses back through error and is rethrown after join.
    std::exception_ptr error;
    std::thread t([&] {
        try {
            int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) throw LabError("no namespace " + ns);
            int rc = setns(fd, CLONE_NEWNET);
            close(fd);
            if (rc != 0) throw LabError("setns " + ns + ": " + std::strerror(errno));
            fn();
        } catch (...) {
            error = std::current_exception();
        }
    });
    t.join();
    if (error) std::rethrow_exception(error);
}

// With required false a failed open or short write is ignored; with true it throws.
void WriteProc(const std::string& path, const std::string& value, bool required) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && write(fd, value.data(), value.size()) == ssize_t(value.size());
    if (fd >= 0) close(fd);
    if (!ok && required) throw LabError("cannot write " + path);
}

// The ip program by absolute path when it is in a usual place: the test's
// PATH may lack the sbin directories.
const std::string& IpProgram() {
    // Resolved once per process in a function-local static; if no usual path exists, "ip" falls
    // back to a PATH search.
    static const std::string path = [] {
        for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
            if (access(p, X_OK) == 0) return std::string(p);
        return std::string("ip");
    }();
    return path;
}

// A fresh namespace starts with lo down. The flags are read, IFF_UP is added and they are written
// back, so the other flags are kept.
void LoopbackUp() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw LabError("lab: socket for lo");
    ifreq ifr{};
    std::strcpy(ifr.ifr_name, "lo");
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    close(fd);
    if (!ok) throw LabError("lab: cannot bring lo up");
}

// Signal 0 only probes. Any result other than ESRCH, EPERM included, counts as alive, so names of
// another user's live run are kept.
bool PidAlive(const std::string& digits) {
    pid_t p = pid_t(std::stol(digits));
    return p > 0 && (kill(p, 0) == 0 || errno != ESRCH);
}

// Removes what earlier runs left when they were killed outright (a CTest
// time-out kills the wrapper too): names carrying a lab prefix whose process
// is gone. A run still alive keeps its names.
// "k[l]<pid>-<n>" then, for a namespace, one of h s c p and digits; returns
// the pid digits, or "" when the name is not a lab name.
std::string LabNamePid(const std::string& name, bool nsName) {
    // Traces: "kl4242-0h" as a namespace gives "4242", "kl4242-0s3" gives "4242", "kl4242-0" as a
    // directory gives "4242", and "other" gives "". Only names with this shape are ever removed.
    size_t i = 0;
    auto digits = [&]() {
        size_t start = i;
        while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
        return name.substr(start, i - start);
    };
    if (name.empty() || name[i++] != 'k') return "";
    if (i < name.size() && name[i] == 'l') ++i;
    std::string pid = digits();
    // At most 9 digits, so std::stol in PidAlive stays in range.
    if (pid.empty() || pid.size() > 9 || i >= name.size() || name[i++] != '-' || digits().empty()) return "";
    if (nsName) {
        if (i >= name.size() || std::string("hscp").find(name[i++]) == std::string::npos) return "";
        // The digits after the letter are optional: the host namespace "h" has none, while s, c
        // and p carry an index.
        digits();
    }
    // Any trailing character rejects the name.
    return i == name.size() ? pid : "";
}

// Errors from the directory iterators go into ec, so a missing /run/netns or /tmp/kestrel-lab just
// skips that loop.
void SweepStaleRuns() {
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator("/run/netns", ec)) {
        std::string name = e.path().filename().string();
        std::string pid = LabNamePid(name, true);
        if (pid.empty() || PidAlive(pid)) continue;
        // Processes still inside are killed before the namespace is deleted, never this process
        // itself. The results of both ip calls are ignored.
        RunResult r = RunCapture({IpProgram(), "netns", "pids", name}, kCmdTimeoutMs);
        std::istringstream in(r.out);
        pid_t p;
        while (in >> p)
            if (p != getpid()) kill(p, SIGKILL);
        RunCapture({IpProgram(), "netns", "del", name}, kCmdTimeoutMs);
    }
    // Lab directories carry the base name with no namespace letter, hence nsName is false.
    for (auto& e : std::filesystem::directory_iterator("/tmp/kestrel-lab", ec)) {
        std::string name = e.path().filename().string();
        std::string pid = LabNamePid(name, false);
        if (!pid.empty() && !PidAlive(pid)) std::filesystem::remove_all(e.path(), ec);
    }
}

// Reads pairs of hex digits with no separators, for example "0a42" gives {0x0a, 0x42}. An odd last
// character is dropped, and std::stoul throws on a non-hex pair.
std::vector<uint8_t> FromHex(const std::string& h) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(uint8_t(std::stoul(h.substr(i, 2), nullptr, 16)));
    return b;
}

}  // namespace

// ------------------------------------------------------------------ Impl

struct Lab::Impl {
    // One simcam per group: its namespace, the paths of its control socket, log and stderr, its
    // pid (-1 once reaped), its number of cameras, and clearOffset, the log bytes Received and
    // Sent skip.
    struct Group {
        std::string ns, dir, ctl, log, err;
        pid_t pid = -1;
        int count = 0;
        int64_t clearOffset = 0;
    };
    // An open packet socket and the ethertype kept by CapturedFrames; 0 keeps every type.
    struct Capture {
        int fd = -1;
        uint16_t ethertype = 0;
    };

    std::string base;   // "<prefix>-<n>"
    std::string dir;    // temporary directory
    std::string hostNs;
    // Namespace names indexed by segment id. segmentPorts holds the next veth port number of each
    // segment.
    std::vector<std::string> segments;
    std::vector<int> segmentPorts;
    std::vector<Group> groups;
    std::vector<std::string> peers;
    std::vector<std::string> allNs;  // every namespace made, in order
    // Keyed by host interface name; at most one capture per interface.
    std::map<std::string, Capture> captures;

    // Runs ip with the given arguments and returns its stdout. A nonzero exit or a time-out
    // throws, with the command and its stderr.
    std::string Ip(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {IpProgram()};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = RunCapture(argv, kCmdTimeoutMs);
        if (r.exitCode != 0 || r.timedOut)
            throw LabError("lab: '" + Join(argv) + "' failed (" + std::to_string(r.exitCode) +
                           (r.timedOut ? ", timed out" : "") + "): " + r.err);
        return r.out;
    }

    std::string NewNs(const std::string& name) {
        allNs.push_back(name);  // registered first: teardown tries it whatever happens next
        Ip({"netns", "add", name});
        // The sysctls are written from inside the new namespace, because /proc/sys/net shows the
        // namespace of the thread that opens it.
        InNs(name, [] {
            // No IPv6 chatter (router solicitations, DAD) on the segments.
            WriteProc("/proc/sys/net/ipv6/conf/all/disable_ipv6", "1", false);
            WriteProc("/proc/sys/net/ipv6/conf/default/disable_ipv6", "1", false);
            // The kernel default: answers from other subnets are delivered.
            WriteProc("/proc/sys/net/ipv4/conf/all/rp_filter", "0", true);
            WriteProc("/proc/sys/net/ipv4/conf/default/rp_filter", "0", true);
            // A camera may hold the host's own address: its datagrams (and
            // the host's to it) carry a source address that is local on the
            // other side, which the kernel drops unless told otherwise.
            WriteProc("/proc/sys/net/ipv4/conf/all/accept_local", "1", true);
            WriteProc("/proc/sys/net/ipv4/conf/default/accept_local", "1", true);
            // Removing one address of a subnet keeps the others.
            WriteProc("/proc/sys/net/ipv4/conf/all/promote_secondaries", "1", true);
            WriteProc("/proc/sys/net/ipv4/conf/default/promote_secondaries", "1", true);
            LoopbackUp();
        });
        return name;
    }

    // A veth from the segment's bridge to `ifName` inside namespace `ns`.
    void Link(int segment, const std::string& ns, const std::string& ifName, const std::string& mac) {
        // Bridge ports are named "v" plus a per-segment counter: the first link on a segment gets
        // "v0" and the next "v1". The counter advances even if the ip call then fails.
        if (segment < 0 || size_t(segment) >= segments.size())
            throw LabError("lab: no segment " + std::to_string(segment));
        const std::string& seg = segments[size_t(segment)];
        std::string port = "v" + std::to_string(segmentPorts[size_t(segment)]++);
        std::vector<std::string> add = {"-n", seg, "link", "add", port, "type", "veth", "peer", "name", ifName};
        // An empty mac leaves the address to the kernel.
        if (!mac.empty()) add.insert(add.end(), {"address", mac});
        add.insert(add.end(), {"netns", ns});
        Ip(add);
        Ip({"-n", seg, "link", "set", port, "master", "br0", "up"});
        Ip({"-n", ns, "link", "set", ifName, "up"});
    }

    // Every lookup by group index goes through here, so an unknown index throws instead of reading
    // past the vector.
    Group& G(int group) {
        if (group < 0 || size_t(group) >= groups.size())
            throw LabError("lab: no camera group " + std::to_string(group));
        return groups[size_t(group)];
    }

    // One request on the simcam's control socket; returns the lines before
    // the final "ok". Throws on "err ..." or a time-out.
    std::vector<std::string> Control(int group, const std::string& line, int connectMs = kControlTimeoutMs) {
        // A failed connect is retried every 5 ms until connectMs runs out. With connectMs 0
        // exactly one attempt is made, as the readiness loop of AddCameras needs.
        Group& g = G(group);
        int64_t deadline = NowMs() + connectMs;
        int fd = -1;
        for (;;) {
            fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) throw LabError("lab: unix socket");
            sockaddr_un su{};
            su.sun_family = AF_UNIX;
            // The path is cut to fit sun_path and keeps its terminating NUL.
            std::strncpy(su.sun_path, g.ctl.c_str(), sizeof su.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&su), sizeof su) == 0) break;
            int e = errno;
            close(fd);
            fd = -1;
            if (NowMs() >= deadline)
                throw LabError("lab: simcam of group " + std::to_string(group) + " not reachable: " +
                               std::strerror(e) + "; its stderr: " + ReadFile(g.err));
            SleepMs(5);
        }
        // The timeouts bound a simcam that accepts but never answers: the read then fails and ends
        // the loop.
        timeval tv{kControlTimeoutMs / 1000, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        std::string req = line + "\n";
        bool sent = send(fd, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size());
        std::string reply;
        char buf[4096];
        // The reply is complete only when the simcam closes the connection. A failed send skips
        // reading, and the empty reply then throws "no answer".
        while (sent) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            reply.append(buf, size_t(n));
        }
        close(fd);
        std::vector<std::string> lines;
        std::istringstream in(reply);
        std::string l;
        while (std::getline(in, l)) lines.push_back(l);
        if (lines.empty()) throw LabError("lab: no answer from simcam to '" + line + "'");
        std::string last = lines.back();
        lines.pop_back();
        // The last line is the status: "ok", or error text that is thrown together with the
        // request.
        if (last != "ok") throw LabError("lab: simcam: '" + line + "': " + last);
        return lines;
    }

    std::vector<Datagram> Log(int group, const char* dir) {
        // A sync request is answered before the log is read, so the reading follows the simcam's
        // reply to it.
        Control(group, "sync");
        Group& g = G(group);
        std::vector<Datagram> r;
        std::istringstream in(ReadFile(g.log, size_t(g.clearOffset)));
        std::string line;
        while (std::getline(in, line)) {
            // Lines start with "rx " or "tx "; the rest is time, camera, source address and port,
            // destination address and port, and the hex payload.
            if (line.compare(0, 3, std::string(dir) + " ") != 0) continue;
            std::istringstream ls(line.substr(3));
            Datagram d;
            std::string hex;
            // Ports are read as unsigned and narrowed, because streaming into a uint8-sized type
            // would read characters.
            unsigned sp = 0, dp = 0;
            ls >> d.ms >> d.camera >> d.srcIp >> sp >> d.dstIp >> dp >> hex;
            d.srcPort = uint16_t(sp);
            d.dstPort = uint16_t(dp);
            d.bytes = FromHex(hex);
            r.push_back(std::move(d));
        }
        return r;
    }

    // All simcams get SIGTERM first so they stop in parallel; then each is waited on, and
    // WaitBounded kills any left at the time-out.
    void StopSimcams() {
        for (auto& g : groups)
            if (g.pid > 0) kill(g.pid, SIGTERM);
        for (auto& g : groups) {
            if (g.pid <= 0) continue;
            bool timedOut;
            WaitBounded(g.pid, kStopWaitMs, timedOut);
            // -1 marks the group reaped, so a second call sends nothing to a reused pid.
            g.pid = -1;
        }
    }

    // Lists the processes in the namespace through ip and kills each one except this process.
    void KillNsProcesses(const std::string& ns) {
        RunResult r = RunCapture({IpProgram(), "netns", "pids", ns}, kCmdTimeoutMs);
        std::istringstream in(r.out);
        pid_t p;
        while (in >> p)
            if (p != getpid()) kill(p, SIGKILL);
    }

    // Closes captures, stops the simcams, then deletes namespaces newest first. Each deletion
    // swallows its own error, so one failure does not leave the rest behind.
    void Teardown() {
        for (auto& c : captures)
            if (c.second.fd >= 0) close(c.second.fd);
        captures.clear();
        StopSimcams();
        for (auto it = allNs.rbegin(); it != allNs.rend(); ++it) {
            try {
                KillNsProcesses(*it);
                RunCapture({IpProgram(), "netns", "del", *it}, kCmdTimeoutMs);
            } catch (...) {
            }
        }
        allNs.clear();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

// ------------------------------------------------------------------ HostProcess

HostProcess::~HostProcess() {
    // A process never reaped by Wait or Running is killed with its group and reaped, so nothing
    // outlives the HostProcess.
    if (!m_done && m_pid > 0) {
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
        int st;
        while (waitpid(m_pid, &st, 0) < 0 && errno == EINTR) {
        }
    }
}

// Only the first call waits and reads the output files. Later calls return the stored result and
// ignore timeoutMs.
RunResult HostProcess::Wait(int timeoutMs) {
    if (!m_done) {
        m_result.exitCode = WaitBounded(m_pid, timeoutMs, m_result.timedOut);
        m_done = true;
        m_result.out = ReadFile(m_outPath);
        m_result.err = ReadFile(m_errPath);
    }
    return m_result;
}

// Reaps without blocking. When the process has ended, the result is stored and Wait returns it at
// once; timedOut then stays false.
bool HostProcess::Running() {
    if (m_done) return false;
    int status;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_done = true;
        m_result.exitCode = ExitCode(status);
        m_result.out = ReadFile(m_outPath);
        m_result.err = ReadFile(m_errPath);
        return false;
    }
    return true;
}

// Reads whatever the command has written to its stdout file so far.
std::string HostProcess::OutSoFar() const { return ReadFile(m_outPath); }

// ------------------------------------------------------------------ Lab

Lab::Lab() : m(new Impl) {
    try {
        // A failed sweep is ignored: leftovers of earlier runs do not stop this lab.
        SweepStaleRuns();
    } catch (...) {
    }
    // For example "kl4242-0", with files under /tmp/kestrel-lab/kl4242-0.
    m->base = Prefix() + "-" + std::to_string(g_labCounter++);
    m->dir = "/tmp/kestrel-lab/" + m->base;
}

Lab::~Lab() {
    try {
        // A destructor must not throw, so teardown errors are dropped.
        m->Teardown();
    } catch (...) {
    }
}

// The monotonic clock, so deadlines are unaffected by changes of the wall clock.
int64_t Lab::NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string Lab::SimcamPath() {
    const char* p = std::getenv("KESTREL_SIMCAM");
    return p && *p ? p : KESTREL_SIMCAM_DEFAULT;
}

// Lowercase bytes separated by single spaces, for example {0x42, 0x01} gives "42 01". b holds two
// digits and the NUL.
std::string Lab::Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        s += (i ? " " : "") + std::string(b);
    }
    return s;
}

// The id returned is the index that Link and AddCameras take; the namespace is "<base>s<id>".
int Lab::AddSegment() {
    int id = int(m->segments.size());
    std::string ns = m->NewNs(m->base + "s" + std::to_string(id));
    m->segments.push_back(ns);
    m->segmentPorts.push_back(0);
    // STP stays off (the default), so ports forward at once.
    m->Ip({"-n", ns, "link", "add", "br0", "type", "bridge"});
    m->Ip({"-n", ns, "link", "set", "br0", "up"});
    return id;
}

void Lab::AddHostInterface(int segment, const std::string& ifName, const std::string& cidr,
                           const std::string& mac) {
    // IFNAMSIZ is 16 with the NUL: the kernel takes names of up to 15 characters.
    if (ifName.empty() || ifName.size() >= IFNAMSIZ) throw LabError("lab: interface name must have 1 to 15 characters");
    // The host namespace "<base>h" is made on the first call and reused by later ones.
    if (m->hostNs.empty()) m->hostNs = m->NewNs(m->base + "h");
    m->Link(segment, m->hostNs, ifName, mac);
    // An empty cidr leaves the interface without an address.
    if (!cidr.empty()) m->Ip({"-n", m->hostNs, "addr", "add", cidr, "dev", ifName});
}

void Lab::AddHostAddress(const std::string& ifName, const std::string& cidr) {
    // HostNs throws if no host interface exists yet; the same holds for every Host... call below.
    m->Ip({"-n", HostNs(), "addr", "add", cidr, "dev", ifName});
}

void Lab::DelHostAddress(const std::string& ifName, const std::string& cidr) {
    m->Ip({"-n", HostNs(), "addr", "del", cidr, "dev", ifName});
}

void Lab::SetHostDefaultRoute(const std::string& ifName, const std::string& gatewayIp) {
    // replace makes a repeated call succeed. onlink lets the gateway lie outside every subnet of
    // the interface.
    m->Ip({"-n", HostNs(), "route", "replace", "default", "via", gatewayIp, "dev", ifName, "onlink"});
}

void Lab::DelHostDefaultRoute() {
    // The result is ignored, so deleting a default route that does not exist is not an error.
    RunCapture({IpProgram(), "-n", HostNs(), "route", "del", "default"}, kCmdTimeoutMs);
}

void Lab::SetHostLinkUp(const std::string& ifName, bool up) {
    m->Ip({"-n", HostNs(), "link", "set", ifName, up ? "up" : "down"});
}

// Takes the 17 characters after "link/ether ". coreForm turns "0a:1b:2c:3d:4e:5f" into
// "0A-1B-2C-3D-4E-5F".
std::string Lab::HostMac(const std::string& ifName, bool coreForm) {
    std::string out = m->Ip({"-n", HostNs(), "-o", "link", "show", "dev", ifName});
    size_t p = out.find("link/ether ");
    if (p == std::string::npos) throw LabError("lab: no MAC on " + ifName);
    std::string mac = out.substr(p + 11, 17);
    if (coreForm)
        for (char& c : mac) c = c == ':' ? '-' : char(std::toupper(static_cast<unsigned char>(c)));
    return mac;
}

int Lab::AddCameras(int segment, const std::vector<CameraSettings>& cams) {
    // The group is added before its namespace exists, so a failure further down still leaves it to
    // StopSimcams and Teardown.
    int id = int(m->groups.size());
    m->groups.emplace_back();
    Impl::Group& g = m->groups.back();
    g.count = int(cams.size());
    g.ns = m->NewNs(m->base + "c" + std::to_string(id));
    m->Link(segment, g.ns, "eth0", "");

    std::error_code ec;
    std::filesystem::create_directories(m->dir, ec);
    if (ec) throw LabError("lab: cannot make " + m->dir + ": " + ec.message());
    std::string stem = m->dir + "/c" + std::to_string(id);
    g.ctl = stem + ".sock";
    g.log = stem + ".log";
    g.err = stem + ".err";
    {
        std::ofstream conf(stem + ".conf");
        for (auto& c : cams) {
            conf << "camera\n";
            for (auto& kv : c) {
                // A newline would break the one-line-per-setting format, and an '=' in a key would
                // split it wrongly. A value may hold '=', since readers split at the first one.
                if (kv.second.find('\n') != std::string::npos || kv.first.find('=') != std::string::npos)
                    throw LabError("lab: setting " + kv.first + " holds a newline or '='; use hex:");
                conf << kv.first << "=" << kv.second << "\n";
            }
        }
        if (!conf) throw LabError("lab: cannot write " + stem + ".conf");
    }
    // The simcam's stdout and stderr both go to this file, which the error messages quote.
    int errFd = open(g.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (errFd < 0) throw LabError("lab: cannot open " + g.err);
    try {
        // ip netns exec runs the simcam inside the group's namespace; the config, socket and log
        // paths are under the lab directory in /tmp.
        g.pid = Spawn({IpProgram(), "netns", "exec", g.ns, SimcamPath(), "--config", stem + ".conf", "--control", g.ctl,
                       "--log", g.log, "--ifname", "eth0"},
                      EnvWith({}), errFd, errFd, true);
    } catch (...) {
        close(errFd);
        throw;
    }
    close(errFd);

    // Ready when the control socket answers; a simcam that ends early or a
    // time-out fails with its stderr.
    int64_t deadline = NowMs() + kSimcamReadyMs;
    // Each pass checks whether the simcam ended early, then pings once if the socket file exists,
    // every 5 ms until kSimcamReadyMs has passed.
    for (;;) {
        int status;
        if (waitpid(g.pid, &status, WNOHANG) == g.pid) {
            g.pid = -1;
            throw LabError("lab: simcam of group " + std::to_string(id) + " ended (" +
                           std::to_string(ExitCode(status)) + "): " + ReadFile(g.err));
        }
        if (access(g.ctl.c_str(), F_OK) == 0) {
            try {
                m->Control(id, "ping", 0);
                break;
            } catch (const LabError&) {
            }
        }
        if (NowMs() >= deadline)
            throw LabError("lab: simcam of group " + std::to_string(id) + " not ready: " + ReadFile(g.err));
        SleepMs(5);
    }
    return id;
}

int Lab::AddPeerHost(int segment, const std::string& cidr) {
    // The namespace is "<base>p<index>", with eth0 holding cidr; the index returned is what PeerNs
    // takes.
    std::string ns = m->NewNs(m->base + "p" + std::to_string(m->peers.size()));
    m->peers.push_back(ns);
    m->Link(segment, ns, "eth0", "");
    m->Ip({"-n", ns, "addr", "add", cidr, "dev", "eth0"});
    return int(m->peers.size()) - 1;
}

void Lab::SetCamera(int group, int index, const std::string& key, const std::string& value) {
    // A newline would end the control request early.
    if (value.find('\n') != std::string::npos) throw LabError("lab: value with a newline; use hex:");
    m->Control(group, "set " + std::to_string(index) + " " + key + " " + value);
}

void Lab::SetCamera(int group, int index, const CameraSettings& changes) {
    // One control request per key, in map order; a failure leaves the earlier keys already set.
    for (auto& kv : changes) SetCamera(group, index, kv.first, kv.second);
}

CameraSettings Lab::GetCamera(int group, int index) {
    CameraSettings s;
    // Reply lines are "key=value", split at the first '='; lines with no '=' are skipped.
    for (auto& l : m->Control(group, "get " + std::to_string(index))) {
        size_t eq = l.find('=');
        if (eq != std::string::npos) s[l.substr(0, eq)] = l.substr(eq + 1);
    }
    return s;
}

std::string Lab::GetCameraValue(int group, int index, const std::string& key) {
    auto lines = m->Control(group, "getv " + std::to_string(index) + " " + key);
    // The first reply line, or "" when the simcam sends only "ok".
    return lines.empty() ? "" : lines.front();
}

int Lab::CameraCount(int group) const { return m->G(group).count; }

std::vector<Datagram> Lab::Received(int group) { return m->Log(group, "rx"); }

std::vector<Datagram> Lab::Sent(int group) { return m->Log(group, "tx"); }

void Lab::ClearReceived(int group) {
    m->Control(group, "sync");
    Impl::Group& g = m->G(group);
    // Later Received and Sent skip every log line written so far; rx and tx share this one offset.
    g.clearOffset = FileSize(g.log);
}

std::vector<Datagram> Lab::WaitReceived(int group, const std::function<bool(const std::vector<Datagram>&)>& pred,
                                        int timeoutMs, bool throwOnTimeout) {
    // Re-reads the whole log since the last clear every 5 ms; pred sees all of it each time, not
    // only the new datagrams.
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        std::vector<Datagram> r = Received(group);
        if (pred(r)) return r;
        if (NowMs() >= deadline) {
            if (throwOnTimeout)
                throw LabError("lab: the datagrams awaited did not reach group " + std::to_string(group) +
                               " within " + std::to_string(timeoutMs) + " ms (" + std::to_string(r.size()) +
                               " received)");
            return r;
        }
        SleepMs(5);
    }
}

// Moves the calling thread into the host namespace. A descriptor of the previous namespace is kept
// so the destructor can move it back.
Lab::HostScope::HostScope(Lab& lab) {
    std::string ns = lab.HostNs();
    if (ns.empty()) throw LabError("lab: no host namespace yet (AddHostInterface first)");
    m_oldNs = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_oldNs < 0) throw LabError("lab: cannot open the current namespace");
    int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
        int e = errno;
        if (fd >= 0) close(fd);
        close(m_oldNs);
        throw LabError("lab: cannot enter " + ns + ": " + std::strerror(e));
    }
    close(fd);
}

Lab::HostScope::~HostScope() {
    if (m_oldNs >= 0) {
        if (setns(m_oldNs, CLONE_NEWNET) != 0) std::abort();  // never run on in the wrong namespace
        close(m_oldNs);
    }
}

RunResult Lab::RunInHost(const std::vector<std::string>& argv, int timeoutMs,
                         const std::vector<std::string>& extraEnv) {
    // The command's output goes to files, which Wait reads after the command ends.
    auto p = RunInHostAsync(argv, extraEnv);
    return p->Wait(timeoutMs);
}

std::unique_ptr<HostProcess> Lab::RunInHostAsync(const std::vector<std::string>& argv,
                                                 const std::vector<std::string>& extraEnv) {
    if (argv.empty()) throw LabError("lab: empty command");
    // ip netns exec runs the command in the host namespace, so HostNs must exist.
    std::vector<std::string> full = {IpProgram(), "netns", "exec", HostNs()};
    full.insert(full.end(), argv.begin(), argv.end());
    std::error_code ec;
    // An error here is not checked; the opens below then fail and throw.
    std::filesystem::create_directories(m->dir, ec);
    // Static across every Lab in the process, so each run gets its own files: run0, run1 and so
    // on.
    static std::atomic<int> runCounter{0};
    std::unique_ptr<HostProcess> p(new HostProcess);
    std::string stem = m->dir + "/run" + std::to_string(runCounter++);
    p->m_outPath = stem + ".out";
    p->m_errPath = stem + ".err";
    int out = open(p->m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(p->m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) {
        if (out >= 0) close(out);
        if (err >= 0) close(err);
        throw LabError("lab: cannot open output files in " + m->dir);
    }
    try {
        p->m_pid = Spawn(full, EnvWith(extraEnv), out, err, true);
    } catch (...) {
        close(out);
        close(err);
        throw;
    }
    close(out);
    close(err);
    return p;
}

std::string Lab::HostIp(const std::vector<std::string>& args) {
    std::vector<std::string> a = {"-n", HostNs()};
    a.insert(a.end(), args.begin(), args.end());
    return m->Ip(a);
}

std::string Lab::HostNs() const {
    if (m->hostNs.empty()) throw LabError("lab: no host namespace yet (AddHostInterface first)");
    return m->hostNs;
}

// Group indexes are checked by G, and peer and segment indexes are checked below.
std::string Lab::CameraNs(int group) const { return m->G(group).ns; }

std::string Lab::PeerNs(int peer) const {
    if (peer < 0 || size_t(peer) >= m->peers.size()) throw LabError("lab: no peer host " + std::to_string(peer));
    return m->peers[size_t(peer)];
}

std::string Lab::SegmentNs(int segment) const {
    if (segment < 0 || size_t(segment) >= m->segments.size()) throw LabError("lab: no such segment");
    return m->segments[size_t(segment)];
}

void Lab::StartCapture(const std::string& ifName, uint16_t ethertype) {
    // Starting a capture on an interface that already has one replaces it.
    StopCapture(ifName);
    int fd = -1;
    InNs(HostNs(), [&] {
        // Protocol 0 until bound: no frame of another interface slips in.
        fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
        if (fd < 0) throw LabError(std::string("lab: packet socket: ") + std::strerror(errno));
        // 4 MiB. SO_RCVBUFFORCE can pass the system limit when allowed; otherwise SO_RCVBUF is
        // tried, which the kernel caps.
        int big = 4 << 20;
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big) != 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        sockaddr_ll sl{};
        sl.sll_family = AF_PACKET;
        // Outgoing frames reach only ETH_P_ALL sockets; the type is filtered here.
        sl.sll_protocol = htons(ETH_P_ALL);
        // if_nametoindex runs inside the host namespace, so ifName is resolved there; 0 means no
        // such interface.
        sl.sll_ifindex = int(if_nametoindex(ifName.c_str()));
        if (sl.sll_ifindex == 0 || bind(fd, reinterpret_cast<sockaddr*>(&sl), sizeof sl) != 0) {
            close(fd);
            fd = -1;
            throw LabError("lab: cannot capture on " + ifName);
        }
    });
    // The socket stays bound to the host namespace after the thread that made it ends, so later
    // reads need no namespace change.
    m->captures[ifName] = Impl::Capture{fd, ethertype};
}

// Collects frames until waitMs has passed, not until the first one arrives. With waitMs 0 it only
// drains what is already queued.
std::vector<CapturedFrame> Lab::CapturedFrames(const std::string& ifName, int waitMs) {
    auto it = m->captures.find(ifName);
    if (it == m->captures.end()) throw LabError("lab: no capture on " + ifName);
    std::vector<CapturedFrame> r;
    int64_t deadline = NowMs() + waitMs;
    for (;;) {
        uint8_t buf[65536];
        sockaddr_ll from{};
        socklen_t fl = sizeof from;
        ssize_t n = recvfrom(it->second.fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n < 0) {
            int left = int(deadline - NowMs());
            if (left <= 0) break;
            pollfd pf{it->second.fd, POLLIN, 0};
            poll(&pf, 1, left);
            continue;
        }
        // Shorter than an Ethernet header of 14 bytes, so there is no type to read.
        if (n < 14) continue;
        // The type is big-endian in bytes 12 and 13, for example 0x08 0x00 gives 0x0800.
        uint16_t type = uint16_t(buf[12] << 8 | buf[13]);
        if (it->second.ethertype && type != it->second.ethertype) continue;
        CapturedFrame f;
        // PACKET_OUTGOING marks frames the host itself sent.
        f.outgoing = from.sll_pkttype == PACKET_OUTGOING;
        f.bytes.assign(buf, buf + n);
        // The time of reading, not of arrival.
        f.ms = NowMs();
        r.push_back(std::move(f));
    }
    return r;
}

// Does nothing when the interface has no capture.
void Lab::StopCapture(const std::string& ifName) {
    auto it = m->captures.find(ifName);
    if (it == m->captures.end()) return;
    close(it->second.fd);
    m->captures.erase(it);
}

namespace {
// Reads or writes the capability sets of the calling thread (pid 0 in the header). Version 3 uses
// two 32-bit data words, which is why the array has two entries.
bool ThreadCaps(__user_cap_data_struct data[2], bool set) {
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(set ? SYS_capset : SYS_capget, &hdr, data) == 0;
}
}  // namespace

// Clears the capability from the effective set of the calling thread only; the permitted set keeps
// it, so the destructor can raise it again.
Lab::DropCapabilityScope::DropCapabilityScope(int capability) : m_capability(capability) {
    // Both networking capabilities live in the first 32-bit word.
    if (capability < 0 || capability > 31) throw LabError("lab: capability out of range");
    __user_cap_data_struct d[2] = {};
    if (!ThreadCaps(d, false)) throw LabError("lab: capget failed");
    // Not effective to begin with: nothing is dropped, and the destructor then does nothing.
    if (!(d[0].effective & (1u << capability))) return;
    d[0].effective &= ~(1u << capability);
    if (!ThreadCaps(d, true)) throw LabError("lab: capset failed");
    m_dropped = true;
}

// Reads the sets again and raises only this capability, leaving any other change made meanwhile.
Lab::DropCapabilityScope::~DropCapabilityScope() {
    if (!m_dropped) return;
    __user_cap_data_struct d[2] = {};
    if (ThreadCaps(d, false)) {
        d[0].effective |= 1u << m_capability;
        ThreadCaps(d, true);
    }
}

Lab::DropNetRawScope::DropNetRawScope() : DropCapabilityScope(CAP_NET_RAW) {}

Lab::DropNetAdminScope::DropNetAdminScope() : DropCapabilityScope(CAP_NET_ADMIN) {}

}  // namespace lab
}  // namespace kestrel
