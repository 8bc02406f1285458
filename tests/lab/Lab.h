// Test lab: network namespaces with simulated GigE Vision cameras.
//
// A Lab builds, for one test, a small private network out of Linux network
// namespaces and tears it down again:
//
//   host namespace   the side where the code under test runs (HostScope or
//                    RunInHost); made on first AddHostInterface.
//   segments         shared Ethernet links: one bridge ("br0") inside a bridge
//                    namespace of its own per segment.
//   camera groups    one namespace per AddCameras call with one veth ("eth0")
//                    on a segment and one kestrel-simcam process serving every
//                    camera of the group.
//   peer hosts       plain namespaces holding an address (nothing listens).
//
// Nothing here links or includes the device core: the simulated camera builds
// and parses its datagrams from the protocol tables on its own, so that a
// wrong offset in the core cannot hide behind the same offset here.
//
// Every namespace of the lab is set up with: lo up, IPv6 disabled (no stray
// router solicitations or DAD frames on the segments), rp_filter 0 (the
// kernel default: a unicast answer from a camera in another subnet is still
// delivered, as on a host without strict reverse-path filtering),
// accept_local 1 (a camera holding the host's own address still hears the
// host and is heard, as on a real link) and promote_secondaries 1 (removing
// one camera address keeps the others).
//
// Names are unique per run: "<prefix>-<n><kind><k>", where the prefix comes
// from the environment variable KESTREL_LAB_PREFIX (set by lab-run.sh) or is
// "kl<pid>", and <n> counts the Lab objects of the process. lab-run.sh removes
// whatever a killed test binary left behind.
//
// Every wait is bounded; a failing step throws LabError (a std::runtime_error)
// with the command and its output. The destructor stops every simcam, deletes
// every namespace and the lab's temporary directory, also after a failed test.
//
// Threads: a Lab is used by one thread at a time, normally the test's main
// thread. Simcams and RunInHostAsync programs end (SIGTERM) when the thread
// that started them ends, so that nothing outlives a killed test: start them
// from a thread that lives as long as the Lab. A Lab may be used while a
// HostScope is active: every namespace operation names its namespace
// explicitly and never depends on the caller's namespace.
//
// A run killed outright (a CTest time-out) cannot tear down; the first Lab of
// a later process removes names of runs whose process is gone.
//
// Time stamps (Datagram::ms, CapturedFrame::ms) are CLOCK_MONOTONIC
// milliseconds, the clock of std::chrono::steady_clock, so they compare with
// the test's own readings (see Lab::NowMs).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel {
namespace lab {

class LabError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Settings of one simulated camera: key -> value, all as text.
//
// Numbers are decimal or 0x-hexadecimal. Addresses are dotted IPv4 texts.
// Text fields take plain text, or "hex:<pairs>" for exact bytes (for example a
// NUL followed by garbage: "hex:41424300ffff"). A text longer than its field
// is cut to the field width (the field then holds no NUL). GetCamera returns
// texts as plain text when every byte is printable, else as "hex:<pairs>".
//
// Identity, as sent in the 256-byte discovery acknowledge (offset, width):
//   mac               "02:00:00:00:00:01" (':' or '-' separated), at 18
//   ip, mask, gateway current address (44), subnet mask (60), gateway (76).
//                     Default mask 255.255.255.0, gateway 0.0.0.0. An ip of
//                     0.0.0.0 puts no address on the namespace.
//   manufacturer      32 bytes at 80   (default "KestrelLab")
//   model             32 bytes at 112  (default "SimCam")
//   version           32 bytes at 144  (default "1.0.0")
//   mfr_info          48 bytes at 176; the first byte is the feature mask
//                     (2 reset supported, 1 reconnect supported), so
//                     "hex:03" announces both. Default: empty (all zero).
//   serial            16 bytes at 224  (default "SN<mac without separators>")
//   user_name         16 bytes at 240  (default empty)
//   ipconfig_options  32-bit at 24 (default 0x80000007)
//   ipconfig_current  32-bit at 28 (default 0x00000006: DHCP and link-local)
//   device_mode       32-bit at 12 (default 0x80000001)
//   spec_major, spec_minor  16-bit at 8 and 10 (default 2 and 0)
//
// A camera whose address equals the destination of an answer (a camera that
// holds the host interface's own address) cannot reach it by unicast from its
// namespace, where that address is local; it sends such answers by broadcast
// to 255.255.255.255 at the same port.
//
// Whole camera:
//   silent            1: ignores every datagram (still logged as received).
//                     0 again: back. Use it to make a camera vanish.
//
// Discovery (DISCOVERY 0x0002, acknowledge 0x0003, 256 bytes). The cameras
// of one group answer as cameras behind a switch do: every answer that is due
// leaves at once, back to back, however many cameras the group has.
//   disc_ack          unicast (default; to the sender's address and port) |
//                     broadcast (to 255.255.255.255:<sender port>)
//   disc_delay_ms     answer after this many ms (default 0)
//   disc_pace_us      fault: hold the answer until at least this many us
//                     after the group's previous answer that was held so
//                     (default 0: not held). Set on every camera, it spaces
//                     the group's answers evenly.
//   disc_fault        none (default) | short (255 bytes) | long (300 bytes:
//                     the 256 good bytes then 44 bytes 0xEE) | wrong_answer
//                     (answer 0x0005) | stale_id (ack_id = req_id - 1, as an
//                     answer to an earlier request; 65535 after 1)
//   disc_status       status field of the acknowledge (default 0)
//   disc_silent       1: no discovery answer (control still answered)
//
// Control channel (READREG 0x80, WRITEREG 0x82, READMEM 0x84, WRITEMEM 0x86;
// always answered by unicast to the sender's address and port). Registers
// and memory share one byte-addressed space, 32-bit registers big-endian in
// it, so a WRITEREG shows in a READMEM of the same address and vice versa.
// Bytes never written read 0.
//   ccp               value of register 0x0A00, the control channel
//                     privilege register (default 0)
//   reg.0xADDR        32-bit register at ADDR (e.g. "reg.0x0A04" = "0x12").
//                     GetCamera lists "reg.0x%04X" for every word ever
//                     written (by a setting, WRITEREG or WRITEMEM).
//   mem.0xADDR        bytes from ADDR on, as "hex:<pairs>" (or text). In
//                     GetCameraValue, "mem.0xADDR.LEN" reads LEN bytes back.
//   readreg_status, writereg_status, readmem_status, writemem_status
//                     acknowledge status (default 0). "ctrl_status" sets all
//                     four at once.
//   ctrl_data_on_error 1: an acknowledge with a non-zero status still carries
//                     its values/data/count; 0 (default): header only.
//   readreg_max_values at most this many values in a READREG acknowledge
//                     (default -1: all asked)
//   readmem_max       at most this many data bytes in a READMEM acknowledge
//                     (default -1: all asked)
//   writereg_ack_count, writemem_ack_count
//                     count reported in the acknowledge (default -1: the
//                     real count: registers written / bytes written)
//   ctrl_ack_len      cut every control acknowledge to this many bytes
//                     (default -1: no cut; 0..7 give a datagram shorter than
//                     the header)
//   ctrl_ack_pad      append this many 0xEE bytes (default 0)
//   ctrl_silent       1: no control answer
//   ctrl_ignore       ignore the next N control commands, then answer
//                     (counts down; GetCamera shows what is left)
//   ctrl_delay_ms     answer after this many ms
//   ctrl_noise        comma list sent just before each control answer, to
//                     the same destination: wrong_id (ack_id + 1), wrong_answer
//                     (answer code + 2), short (the first 6 bytes of the good
//                     answer), garbage (16 bytes 0xEE), repeat (a copy of the
//                     good answer). Default empty.
//   Registers written by WRITEREG/WRITEMEM keep their values (also 0x0A00).
//
// Device-specific command 0x9000 (84 bytes; acknowledge 0x9001, 8 bytes:
// status, 0x9001, length 0, ack_id). Acts only when the MAC at offset 10 is
// the camera's own. With a reset request (offset 20) of 0 it is the IP form:
// with status 0 the camera records mode (16), address (32), mask (48),
// gateway (64) as its persistent configuration and the name (68, 16 bytes) as
// its user_name, and sets the low three bits of ipconfig_current to the mode.
//   fipx_status       acknowledge status (default 0; 0x8002 = forbidden). A
//                     non-zero status records nothing.
//   fipx_ack          broadcast (default; 255.255.255.255:<sender port>) |
//                     unicast (to the sender's address and port) | none (no
//                     acknowledge; fipx_noise is still sent)
//   fipx_silent       1: neither records nor answers
//   fipx_delay_ms     the acknowledge (and its noise) leaves this many ms
//                     after the command; the settings are recorded at once
//                     (default 0)
//   fipx_noise        comma list sent just before the acknowledge, same
//                     destination: wrong_id, wrong_answer (0x9003), short (the
//                     first 6 bytes of the good acknowledge), garbage, repeat
//                     (a copy of the acknowledge: with a non-zero fipx_status
//                     the host sees that status more than once)
//   persistent_ip, persistent_mask, persistent_gateway, persistent_mode
//                     the persistent configuration (defaults 0.0.0.0, 0)
//
// Reset form of 0x9000 (reset request 2 = reset, 1 = reconnect): no
// acknowledge; the camera goes silent for reset_silent_ms, then answers again
// with the same configuration. reset_silent_ms default 1000.
//   last_reset        read only: the last reset request value received
//
// FORCEIP (0x0004, 64 bytes; acts only when the MAC at offset 10 matches):
// a zero static address restarts the IP configuration: persistent_mode bit 1
// and a non-zero persistent_ip -> the persistent address, mask and gateway;
// otherwise link-local 169.254.x.y/16 with gateway 0 (lla_ip, see below). A
// non-zero static address takes the given address, mask and gateway. The
// namespace's addresses follow the new current address.
//   forceip_take      1 (default) | 0: a camera that does not take its new
//                     address (keeps its old one, answers as before)
//   forceip_delay_ms  silent for this many ms, then the new address is taken
//                     (default 0)
//   forceip_ack       none | unicast | broadcast (default): the FORCEIP_ACK
//                     (0x0005) sent when the command asks for one (flag 0x01),
//                     from the new address after the change
//   lla_ip            the link-local address taken (default derived from the
//                     MAC: 169.254.<1+mac[4]%254>.<1+mac[5]%254>)
//
// Read-only state in GetCamera: state ("up" | "silent" | "restarting"),
// discovery_count, ctrl_count, fipx_count, forceip_count, reset_count (each
// counts the commands addressed to this camera that it acted on or answered).
using CameraSettings = std::map<std::string, std::string>;

// One UDP datagram as the simcam received or sent it.
struct Datagram {
    std::string srcIp;
    uint16_t srcPort = 0;
    std::string dstIp;          // received: the header's destination (e.g.
                                // 255.255.255.255 for a broadcast)
    uint16_t dstPort = 0;
    std::vector<uint8_t> bytes;
    int64_t ms = 0;             // CLOCK_MONOTONIC milliseconds
    int camera = -1;            // Sent(): index of the camera in its group
                                // that sent it; Received(): -1
};

// One Ethernet frame seen by a capture (see StartCapture).
struct CapturedFrame {
    bool outgoing = false;      // sent by the captured interface
    std::vector<uint8_t> bytes; // whole frame from the destination MAC on
    int64_t ms = 0;
};

struct RunResult {
    int exitCode = -1;          // exit status; 128 + signal when killed
    bool timedOut = false;      // killed at the time-out
    std::string out;            // stdout
    std::string err;            // stderr
};

class Lab;

// A program started in the host namespace by RunInHostAsync.
class HostProcess {
public:
    ~HostProcess();             // kills it (SIGKILL) if still running
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    // Waits up to timeoutMs for the end; kills it at the time-out.
    RunResult Wait(int timeoutMs);
    bool Running();
    int Pid() const { return m_pid; }
    // Output written so far (the program may still be running).
    std::string OutSoFar() const;

private:
    friend class Lab;
    HostProcess() = default;
    int m_pid = -1;
    bool m_done = false;
    RunResult m_result;
    std::string m_outPath, m_errPath;
};

class Lab {
public:
    Lab();
    ~Lab();
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    // A shared Ethernet segment (a bridge in a namespace of its own).
    // Returns the segment id (0, 1, ...).
    int AddSegment();

    // A host interface named ifName (1 to 15 characters, as the kernel allows;
    // USB adapters named "enx" + MAC use all 15) in the host namespace,
    // linked to the segment. cidr "192.168.1.100/24" gives it that address,
    // "" none. mac "" leaves the kernel's random MAC, else
    // "02:00:00:00:01:01" style. The host namespace is made on first use.
    void AddHostInterface(int segment, const std::string& ifName,
                          const std::string& cidr, const std::string& mac = "");
    void AddHostAddress(const std::string& ifName, const std::string& cidr);
    void DelHostAddress(const std::string& ifName, const std::string& cidr);
    // Default route of the host namespace through gatewayIp on ifName
    // (replaces an existing one).
    void SetHostDefaultRoute(const std::string& ifName, const std::string& gatewayIp);
    void DelHostDefaultRoute();
    // Host interface down / up (an interface that is down keeps its address
    // but reports no carrier).
    void SetHostLinkUp(const std::string& ifName, bool up);
    // MAC of a host interface, upper-case "02-00-00-00-01-01" form as the
    // core prints it, and the plain kernel form "02:00:00:00:01:01".
    std::string HostMac(const std::string& ifName, bool coreForm = true);

    // One camera namespace on the segment, one simcam process serving these
    // cameras. The namespace's veth carries every camera's address with the
    // camera's mask, and an on-link default route so that answers to
    // senders in other subnets still go out on the link (real cameras answer
    // at layer 2). Returns the group id (0, 1, ...). Waits (bounded) until
    // the simcam answers its control socket. Cameras are addressed as
    // (group, index), index = position in cams.
    int AddCameras(int segment, const std::vector<CameraSettings>& cams);

    // A plain host on the segment holding the address (e.g. "192.168.1.11/24").
    // Returns the peer id (0, 1, ...); its namespace (PeerNs) has one veth,
    // "eth0", and a test may run its own sockets there.
    int AddPeerHost(int segment, const std::string& cidr);

    // Live change of one setting; returns when the simcam has applied it
    // (a new ip is on the namespace by then). Throws LabError on an unknown
    // key, a bad value or a time-out.
    void SetCamera(int group, int index, const std::string& key, const std::string& value);
    void SetCamera(int group, int index, const CameraSettings& changes);
    // Current state of the camera as the simcam holds it (every key above,
    // plus the read-only state keys).
    CameraSettings GetCamera(int group, int index);
    // One value; also "mem.0xADDR.LEN" for LEN bytes of memory ("hex:...").
    std::string GetCameraValue(int group, int index, const std::string& key);
    int CameraCount(int group) const;

    // Datagrams the group's simcam received / sent, in order, since the
    // start or the last ClearReceived. Both first make sure the simcam has
    // read everything already queued for it.
    std::vector<Datagram> Received(int group);
    std::vector<Datagram> Sent(int group);
    void ClearReceived(int group);   // clears both lists
    // Waits (bounded) until pred(Received(group)) holds; returns the last
    // list. Throws LabError at the time-out when throwOnTimeout.
    std::vector<Datagram> WaitReceived(int group,
                                       const std::function<bool(const std::vector<Datagram>&)>& pred,
                                       int timeoutMs, bool throwOnTimeout = true);

    // Enters the host namespace on the calling thread (setns) for its life
    // and restores the thread's previous namespace afterwards. Use it on the
    // test's main thread: threads created inside inherit the namespace, and
    // /proc/self/net/route (and /proc/net/route) then show the host
    // namespace, since /proc/self follows the main thread. Destroy it
    // before the Lab.
    class HostScope {
    public:
        explicit HostScope(Lab& lab);
        ~HostScope();
        HostScope(const HostScope&) = delete;
        HostScope& operator=(const HostScope&) = delete;

    private:
        int m_oldNs = -1;
    };

    // Runs argv inside the host namespace (ip netns exec), captures stdout,
    // stderr and the exit code, kills it (and its process group) at the
    // time-out. extraEnv: "NAME=value" entries added to the environment.
    RunResult RunInHost(const std::vector<std::string>& argv, int timeoutMs,
                        const std::vector<std::string>& extraEnv = {});
    std::unique_ptr<HostProcess> RunInHostAsync(const std::vector<std::string>& argv,
                                                const std::vector<std::string>& extraEnv = {});
    // "ip <args>" inside the host namespace; returns stdout, throws on failure.
    // E.g. HostIp({"route", "show"}).
    std::string HostIp(const std::vector<std::string>& args);
    std::string HostNs() const;       // namespace name ("" before the first host interface)
    std::string CameraNs(int group) const;
    std::string PeerNs(int peer) const;
    std::string SegmentNs(int segment) const;

    // Frame capture on a host interface (packet socket opened in the host
    // namespace; both directions). Frames are buffered by the kernel (4 MiB)
    // until read. ethertype 0 = every frame, e.g. 0x0806 = ARP only.
    void StartCapture(const std::string& ifName, uint16_t ethertype = 0);
    // Frames captured so far (and not yet returned); waits waitMs for more
    // to drain first (0: only what is already queued).
    std::vector<CapturedFrame> CapturedFrames(const std::string& ifName, int waitMs = 0);
    void StopCapture(const std::string& ifName);

    // Removes one capability (a CAP_* number) from the calling thread's
    // effective capabilities for its life (threads created inside inherit
    // that); restored after.
    class DropCapabilityScope {
    public:
        explicit DropCapabilityScope(int capability);
        ~DropCapabilityScope();
        DropCapabilityScope(const DropCapabilityScope&) = delete;
        DropCapabilityScope& operator=(const DropCapabilityScope&) = delete;

    private:
        int m_capability;
        bool m_dropped = false;
    };
    // Without CAP_NET_RAW opening a packet socket fails as for an
    // unprivileged user.
    class DropNetRawScope : public DropCapabilityScope {
    public:
        DropNetRawScope();
    };
    // Without CAP_NET_ADMIN a socket's buffers stay within the kernel's caps
    // (net.core.rmem_max, wmem_max), as for a run with only CAP_NET_RAW.
    class DropNetAdminScope : public DropCapabilityScope {
    public:
        DropNetAdminScope();
    };

    static int64_t NowMs();           // CLOCK_MONOTONIC milliseconds
    static std::string SimcamPath();  // $KESTREL_SIMCAM or the built binary
    // Bytes as "42 11 00 02 ..." (for test messages).
    static std::string Hex(const std::vector<uint8_t>& bytes);

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

}  // namespace lab
}  // namespace kestrel
