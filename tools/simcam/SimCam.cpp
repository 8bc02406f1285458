/*
 * Simulates one or more GigE Vision cameras on UDP port 3956 in a single process, with a
 * line-based control socket through which a test drives and inspects each simulated camera. Camera
 * holds one device's identity, a sparse byte-addressed register memory and many knobs that bend
 * its answers (delays, pacing, faults, status codes, noise datagrams). Server owns the cameras,
 * the UDP socket, the control socket and a log. The flow is Run → OnUdp → ReadOneUdp → Dispatch →
 * per-command handler → Schedule → SendFrom. Handlers build answers at once but queue them as
 * timed events, and Run fires each event when it falls due. Camera addresses are mirrored onto a
 * real interface with the ip tool, so answers leave from the camera's own address.
 */
#include "SimCam.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

// Passed to posix_spawnp in RunBounded so the child inherits this process's environment.
extern char** environ;

namespace simcam {

// Byte offsets written from the GigE Vision protocol tables (all multi-byte
// fields big-endian). Kept apart from the core on purpose.
namespace wire {
// Every command's first byte must equal this; Dispatch drops any datagram that does not start with
// it.
constexpr uint8_t kKey = 0x42;
constexpr uint16_t kPort = 3956;
// Command header.
constexpr size_t kCmdFlags = 1, kCmdCode = 2, kCmdLength = 4, kCmdReqId = 6, kHeader = 8;
// Acknowledge header.
constexpr size_t kAckStatus = 0, kAckAnswer = 2, kAckLength = 4, kAckId = 6;
// Command codes; each acknowledge code is the command code plus one, as the handlers build it (for
// example 0x0080 → 0x0081).
constexpr uint16_t kDiscovery = 0x0002, kForceIp = 0x0004, kReadReg = 0x0080,
                   kWriteReg = 0x0082, kReadMem = 0x0084, kWriteMem = 0x0086,
                   kForceIpEx = 0x9000;
// Discovery acknowledge, 256 bytes.
constexpr size_t kDiscAckSize = 256;
// Offsets inside the 256-byte discovery acknowledge, counted from the start of the 8-byte
// acknowledge header.
constexpr size_t kDSpecMajor = 8, kDSpecMinor = 10, kDDeviceMode = 12, kDMac = 18,
                 kDIpOptions = 24, kDIpCurrent = 28, kDIp = 44, kDMask = 60, kDGateway = 76,
                 kDManufacturer = 80, kDModel = 112, kDVersion = 144, kDMfrInfo = 176,
                 kDSerial = 224, kDUserName = 240;
// READMEM: address at 8, count at 14. Acknowledges of WRITEREG/WRITEMEM:
// count at 10. READMEM acknowledge: address at 8, data from 12.
constexpr size_t kMemAddr = 8, kMemCount = 14, kWrAckCount = 10, kMemData = 12;
// Device-specific command 0x9000, 84 bytes.
constexpr size_t kFxSize = 84, kFxMac = 10, kFxMode = 16, kFxReset = 20, kFxIp = 32,
                 kFxMask = 48, kFxGateway = 64, kFxName = 68;
// FORCEIP, 64 bytes.
constexpr size_t kFiSize = 64, kFiMac = 10, kFiIp = 28, kFiMask = 44, kFiGateway = 60;

// Reads a big-endian 16-bit field at offset o; the caller must make sure o+1 lies inside the
// buffer.
inline uint16_t Get16(const uint8_t* p, size_t o) { return uint16_t(p[o] << 8 | p[o + 1]); }
// Reads a big-endian 32-bit field; bytes 0x0A 0x0B 0x0C 0x0D give 0x0A0B0C0D.
inline uint32_t Get32(const uint8_t* p, size_t o) {
    return uint32_t(p[o]) << 24 | uint32_t(p[o + 1]) << 16 | uint32_t(p[o + 2]) << 8 | p[o + 3];
}
// Writes v big-endian into an already sized buffer; it never grows b.
inline void Put16(std::vector<uint8_t>& b, size_t o, uint16_t v) {
    b[o] = uint8_t(v >> 8);
    b[o + 1] = uint8_t(v);
}
inline void Put32(std::vector<uint8_t>& b, size_t o, uint32_t v) {
    b[o] = uint8_t(v >> 24);
    b[o + 1] = uint8_t(v >> 16);
    b[o + 2] = uint8_t(v >> 8);
    b[o + 3] = uint8_t(v);
}
// Copies at most width bytes and adds no terminator, so a text exactly width long fills the field
// with no NUL, and a shorter one relies on the buffer already being zero-filled.
inline void PutText(std::vector<uint8_t>& b, size_t o, size_t width, const std::string& s) {
    std::memcpy(&b[o], s.data(), std::min(width, s.size()));
}
// Returns an 8-byte header plus a zero-filled payload area whose size also goes into the length
// field; for example payload 4 gives a 12-byte buffer with length 4, and the caller fills bytes
// 8..11.
std::vector<uint8_t> AckHeader(uint16_t status, uint16_t answer, uint16_t reqId, size_t payload) {
    std::vector<uint8_t> b(kHeader + payload, 0);
    Put16(b, kAckStatus, status);
    Put16(b, kAckAnswer, answer);
    Put16(b, kAckLength, uint16_t(payload));
    Put16(b, kAckId, reqId);
    return b;
}
}  // namespace wire

// Monotonic microseconds, the single time base for event due times, busy windows and the
// millisecond stamps in the log; it is not wall-clock time.
int64_t NowUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

namespace {

std::string IpText(uint32_t ip) {
    char b[32];
    std::snprintf(b, sizeof b, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
    return b;
}

// Parses dotted IPv4 text into a host-order value and returns false when the text is not a valid
// address.
bool ParseIp(const std::string& s, uint32_t& out) {
    in_addr a;
    if (inet_pton(AF_INET, s.c_str(), &a) != 1) return false;
    out = ntohl(a.s_addr);
    return true;
}

// Accepts decimal, 0x-prefixed hex or leading-0 octal through strtoll base 0, so "0x10" and "16"
// both give 16 and "010" gives 8. Empty text, trailing characters or overflow (errno set) are
// rejected.
bool ParseNum(const std::string& s, int64_t& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno || *end) return false;
    out = v;
    return true;
}

// Two lowercase hex digits per byte, with no separators.
std::string HexText(const uint8_t* d, size_t n) {
    static const char* k = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += k[d[i] >> 4];
        s += k[d[i] & 15];
    }
    return s;
}

// Plain text, or "hex:<pairs>" for exact bytes.
bool ParseBytes(const std::string& v, std::string& out) {
    // Text without the "hex:" prefix is taken verbatim. After the prefix, spaces, colons and
    // dashes are dropped, so "hex:01:02" and "hex:0102" both yield bytes 0x01 0x02. An odd digit
    // count or a non-hex pair makes it fail.
    if (v.compare(0, 4, "hex:") != 0) {
        out = v;
        return true;
    }
    std::string h = v.substr(4);
    h.erase(std::remove_if(h.begin(), h.end(), [](char c) { return c == ' ' || c == ':' || c == '-'; }),
            h.end());
    if (h.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < h.size(); i += 2) {
        char pair[3] = {h[i], h[i + 1], 0};
        char* end = nullptr;
        long b = std::strtol(pair, &end, 16);
        if (*end) return false;
        out += char(b);
    }
    return true;
}

// Inverse of ParseBytes for display: a value containing any byte outside printable ASCII is shown
// in hex: form, so GetAll output can be fed back to Set unchanged.
std::string ShowBytes(const std::string& s) {
    bool printable = std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    if (printable) return s;
    return "hex:" + HexText(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The separators may be any single character, so "00-11-22-33-44-55" and "00:11:22:33:44:55" both
// parse. Each byte takes one or two hex digits, and text after the sixth byte is not checked.
bool ParseMac(const std::string& s, uint8_t mac[6]) {
    unsigned v[6];
    char sep[5];
    if (std::sscanf(s.c_str(), "%2x%c%2x%c%2x%c%2x%c%2x%c%2x", &v[0], &sep[0], &v[1], &sep[1], &v[2],
                    &sep[2], &v[3], &sep[3], &v[4], &sep[4], &v[5]) != 11)
        return false;
    for (int i = 0; i < 6; ++i) mac[i] = uint8_t(v[i]);
    return true;
}

std::string MacText(const uint8_t mac[6]) {
    char b[32];
    std::snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return b;
}

// The list is cleared first. Empty items are skipped, so an empty value leaves no noise kinds and
// "short,,repeat" gives two. Any unknown kind makes the call return false.
bool ParseNoise(const std::string& v, std::vector<std::string>& out) {
    out.clear();
    std::stringstream ss(v);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (item.empty()) continue;
        if (item != "wrong_id" && item != "wrong_answer" && item != "short" && item != "garbage" &&
            item != "repeat")
            return false;
        out.push_back(item);
    }
    return true;
}

// Joins the kinds with commas, the form ParseNoise reads back.
std::string JoinNoise(const std::vector<std::string>& v) {
    std::string s;
    for (auto& i : v) s += (s.empty() ? "" : ",") + i;
    return s;
}

int PrefixLen(uint32_t mask) {
    int n = 0;
    while (n < 32 && (mask & (0x80000000u >> n))) ++n;
    return n;
}

// Maps a discovery fault to the name Set accepts; DiscFault::None falls to the default "none".
const char* FaultText(Camera::DiscFault f) {
    switch (f) {
    case Camera::DiscFault::Short: return "short";
    case Camera::DiscFault::Long: return "long";
    case Camera::DiscFault::WrongAnswer: return "wrong_answer";
    case Camera::DiscFault::StaleId: return "stale_id";
    default: return "none";
    }
}

// Any mode other than None and Unicast prints as "broadcast".
const char* AckModeText(Camera::AckMode m) {
    switch (m) {
    case Camera::AckMode::None: return "none";
    case Camera::AckMode::Unicast: return "unicast";
    default: return "broadcast";
    }
}

// Runs a short system command (ip) with a time bound, feeding it `input` on
// its standard input; "" on success.
std::string RunBounded(const std::vector<std::string>& argv, const std::string& input, int timeoutMs) {
    // The child's stdin is the pipe's read end and its stdout is /dev/null; stderr is inherited.
    // The function writes all of input, closes the pipe so the child sees end of input, then polls
    // waitpid every millisecond until exit or the time-out. It returns a message naming the
    // command and its input when the exit is abnormal or non-zero.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int in[2];
    // O_CLOEXEC keeps both ends out of the child except through the explicit dup2 onto fd 0.
    if (pipe2(in, O_CLOEXEC) != 0) return "pipe failed";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // The child starts with no signal blocked (this process blocks SIGTERM
    // outside its wait), so a kill at the time-out is never held back.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    // The parent no longer needs the read end; closing it means a child that exits early makes
    // further writes fail instead of blocking.
    close(in[0]);
    if (rc != 0) {
        close(in[1]);
        return std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    }
    // The batch is small (one line per address); a pipe holds 64 KiB.
    size_t off = 0;
    while (off < input.size()) {
        ssize_t n = write(in[1], input.data() + off, input.size() - off);
        if (n <= 0) break;
        off += size_t(n);
    }
    close(in[1]);
    int64_t deadline = NowUs() + int64_t(timeoutMs) * 1000;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return "waitpid failed";
        // On time-out the child is killed and then reaped with a blocking wait so it leaves no
        // zombie.
        if (NowUs() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return "timed out: " + argv[0];
        }
        usleep(1000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string cmd;
        for (auto& a : argv) cmd += a + " ";
        return "failed: " + cmd + "<<" + input;
    }
    return "";
}

}  // namespace

// ---------------------------------------------------------------- Camera

uint8_t Camera::ReadByte(uint32_t addr) const {
    // Memory is sparse: any address never written reads as 0.
    auto it = mem.find(addr);
    return it == mem.end() ? 0 : it->second;
}

// Records the aligned word holding the byte, so writing 0x0A01 marks 0x0A00; GetAll lists one
// reg.0x.... entry per marked word.
void Camera::WriteByte(uint32_t addr, uint8_t b) {
    mem[addr] = b;
    touchedWords.insert(addr & ~3u);
}

// Big-endian word assembled from four byte reads; the address need not be aligned.
uint32_t Camera::Read32(uint32_t addr) const {
    return uint32_t(ReadByte(addr)) << 24 | uint32_t(ReadByte(addr + 1)) << 16 |
           uint32_t(ReadByte(addr + 2)) << 8 | ReadByte(addr + 3);
}

// Stores the most significant byte at addr, mirroring Read32.
void Camera::Write32(uint32_t addr, uint32_t v) {
    for (int i = 0; i < 4; ++i) WriteByte(addr + i, uint8_t(v >> (24 - 8 * i)));
}

uint32_t Camera::LinkLocalIp() const {
    if (llaIp) return llaIp;
    return 0xA9FE0000u | uint32_t(1 + mac[4] % 254) << 8 | uint32_t(1 + mac[5] % 254);
}

// Derives a serial from the MAC only when the serial was not set explicitly. It reads the MAC as
// it is at the time of the call, so a later mac change does not update the serial.
void Camera::FinishDefaults() {
    if (!serialSet) {
        char b[32];
        std::snprintf(b, sizeof b, "SN%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                      mac[5]);
        serial = b;
    }
}

// Applies one key=value setting and returns "" on success or an error message; the helpers below
// throw invalid_argument, which is turned into the returned message. Numeric keys are
// range-checked, and text keys are truncated to their discovery field width.
std::string Camera::Set(const std::string& key, const std::string& value) {
    int64_t n = 0;
    uint32_t a = 0;
    std::string bytes;
    auto num = [&](int64_t lo, int64_t hi) {
        if (!ParseNum(value, n) || n < lo || n > hi)
            throw std::invalid_argument("bad number for " + key + ": " + value);
        return n;
    };
    auto addr = [&]() {
        if (!ParseIp(value, a)) throw std::invalid_argument("bad address for " + key + ": " + value);
        return a;
    };
    auto text = [&](size_t width) {
        if (!ParseBytes(value, bytes)) throw std::invalid_argument("bad bytes for " + key + ": " + value);
        if (bytes.size() > width) bytes.resize(width);
        return bytes;
    };
    // Flags accept only 0 or 1.
    auto flag = [&]() { return num(0, 1) != 0; };
    try {
        // ParseMac writes mac only after all six bytes parse, so a bad value leaves the old MAC in
        // place.
        if (key == "mac") {
            if (!ParseMac(value, mac)) return "bad mac: " + value;
        } else if (key == "ip") ip = addr();
        else if (key == "mask") mask = addr();
        else if (key == "gateway") gateway = addr();
        else if (key == "manufacturer") manufacturer = text(32);
        else if (key == "model") model = text(32);
        else if (key == "version") version = text(32);
        else if (key == "mfr_info") mfrInfo = text(48);
        else if (key == "serial") { serial = text(16); serialSet = true; }
        else if (key == "user_name") userName = text(16);
        else if (key == "ipconfig_options") ipcfgOptions = uint32_t(num(0, 0xFFFFFFFFll));
        else if (key == "ipconfig_current") ipcfgCurrent = uint32_t(num(0, 0xFFFFFFFFll));
        else if (key == "device_mode") deviceMode = uint32_t(num(0, 0xFFFFFFFFll));
        else if (key == "spec_major") specMajor = uint16_t(num(0, 0xFFFF));
        else if (key == "spec_minor") specMinor = uint16_t(num(0, 0xFFFF));
        else if (key == "silent") silent = flag();
        else if (key == "disc_ack") {
            // Discovery answers go either to the sender or to the limited broadcast address (see
            // OnDiscovery).
            if (value == "unicast") discBroadcast = false;
            else if (value == "broadcast") discBroadcast = true;
            else return "disc_ack must be unicast or broadcast";
        } else if (key == "disc_delay_ms") discDelayMs = int(num(0, 600000));
        else if (key == "disc_pace_us") discPaceUs = int(num(0, 1000000));
        else if (key == "disc_fault") {
            if (value == "none") discFault = DiscFault::None;
            else if (value == "short") discFault = DiscFault::Short;
            else if (value == "long") discFault = DiscFault::Long;
            else if (value == "wrong_answer") discFault = DiscFault::WrongAnswer;
            else if (value == "stale_id") discFault = DiscFault::StaleId;
            else return "bad disc_fault: " + value;
        } else if (key == "disc_status") discStatus = uint16_t(num(0, 0xFFFF));
        else if (key == "disc_silent") discSilent = flag();
        else if (key == "ccp") Write32(0x0A00, uint32_t(num(0, 0xFFFFFFFFll)));
        else if (key.compare(0, 4, "reg.") == 0) {
            // The register address must leave room for four bytes; alignment is not required.
            int64_t ra;
            if (!ParseNum(key.substr(4), ra) || ra < 0 || ra > 0xFFFFFFFCll) return "bad register key " + key;
            Write32(uint32_t(ra), uint32_t(num(0, 0xFFFFFFFFll)));
        } else if (key.compare(0, 4, "mem.") == 0) {
            // Writes the value's bytes one by one from the given address; each written byte marks
            // its word in touchedWords.
            int64_t ma;
            if (!ParseNum(key.substr(4), ma) || ma < 0 || ma > 0xFFFFFFFFll) return "bad memory key " + key;
            if (!ParseBytes(value, bytes)) return "bad bytes for " + key;
            for (size_t i = 0; i < bytes.size(); ++i) WriteByte(uint32_t(ma + i), uint8_t(bytes[i]));
        } else if (key == "readreg_status") readregStatus = uint16_t(num(0, 0xFFFF));
        else if (key == "writereg_status") writeregStatus = uint16_t(num(0, 0xFFFF));
        else if (key == "readmem_status") readmemStatus = uint16_t(num(0, 0xFFFF));
        else if (key == "writemem_status") writememStatus = uint16_t(num(0, 0xFFFF));
        else if (key == "ctrl_status")
            readregStatus = writeregStatus = readmemStatus = writememStatus = uint16_t(num(0, 0xFFFF));
        else if (key == "ctrl_data_on_error") dataOnError = flag();
        else if (key == "readreg_max_values") readregMaxValues = int(num(-1, 1000));
        else if (key == "readmem_max") readmemMax = int(num(-1, 65535));
        else if (key == "writereg_ack_count") writeregAckCount = int(num(-1, 0xFFFF));
        else if (key == "writemem_ack_count") writememAckCount = int(num(-1, 0xFFFF));
        else if (key == "ctrl_ack_len") ctrlAckLen = int(num(-1, 65535));
        else if (key == "ctrl_ack_pad") ctrlAckPad = int(num(0, 1000));
        else if (key == "ctrl_silent") ctrlSilent = flag();
        else if (key == "ctrl_ignore") ctrlIgnore = int(num(0, 1000000));
        else if (key == "ctrl_delay_ms") ctrlDelayMs = int(num(0, 600000));
        else if (key == "ctrl_noise") {
            // A negative value for the max and ack-count keys above means no cap or the real
            // count, as OnControl reads them.
            if (!ParseNoise(value, ctrlNoise)) return "bad ctrl_noise: " + value;
        } else if (key == "fipx_status") fipxStatus = uint16_t(num(0, 0xFFFF));
        else if (key == "fipx_ack") {
            // "none" suppresses the FORCEIP_EX acknowledge but keeps the previous broadcast
            // choice; noise datagrams are still sent.
            if (value == "none") {
                fipxNoAck = true;
            } else if (value == "unicast" || value == "broadcast") {
                fipxNoAck = false;
                fipxBroadcast = value == "broadcast";
            } else {
                return "fipx_ack must be unicast, broadcast or none";
            }
        } else if (key == "fipx_silent") fipxSilent = flag();
        else if (key == "fipx_delay_ms") fipxDelayMs = int(num(0, 600000));
        else if (key == "fipx_noise") {
            if (!ParseNoise(value, fipxNoise)) return "bad fipx_noise: " + value;
        } else if (key == "persistent_ip") persistentIp = addr();
        else if (key == "persistent_mask") persistentMask = addr();
        else if (key == "persistent_gateway") persistentGateway = addr();
        else if (key == "persistent_mode") persistentMode = uint32_t(num(0, 0xFFFFFFFFll));
        else if (key == "reset_silent_ms") resetSilentMs = int(num(0, 600000));
        else if (key == "forceip_take") forceipTake = flag();
        else if (key == "forceip_delay_ms") forceipDelayMs = int(num(0, 600000));
        else if (key == "forceip_ack") {
            // forceip_ack decides the destination of the FORCEIP acknowledge; None suppresses it
            // even when the command asks for one.
            if (value == "none") forceipAck = AckMode::None;
            else if (value == "unicast") forceipAck = AckMode::Unicast;
            else if (value == "broadcast") forceipAck = AckMode::Broadcast;
            else return "bad forceip_ack: " + value;
        } else if (key == "lla_ip") llaIp = addr();
        else return "unknown key: " + key;
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

// Returns every setting and counter in a fixed order, followed by one reg.0xXXXX entry per touched
// word. Numbers use 0x hex or decimal, both of which ParseNum reads back, and byte fields use
// ShowBytes form. "state" is derived: silent wins over restarting, which holds while nowUs is
// before busyUntilUs.
std::vector<std::pair<std::string, std::string>> Camera::GetAll(int64_t nowUs) const {
    auto hex = [](uint64_t v) {
        char b[32];
        std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
        return std::string(b);
    };
    auto dec = [](int64_t v) { return std::to_string(v); };
    std::vector<std::pair<std::string, std::string>> r = {
        {"mac", MacText(mac)},
        {"ip", IpText(ip)},
        {"mask", IpText(mask)},
        {"gateway", IpText(gateway)},
        {"manufacturer", ShowBytes(manufacturer)},
        {"model", ShowBytes(model)},
        {"version", ShowBytes(version)},
        {"mfr_info", ShowBytes(mfrInfo)},
        {"serial", ShowBytes(serial)},
        {"user_name", ShowBytes(userName)},
        {"ipconfig_options", hex(ipcfgOptions)},
        {"ipconfig_current", hex(ipcfgCurrent)},
        {"device_mode", hex(deviceMode)},
        {"spec_major", dec(specMajor)},
        {"spec_minor", dec(specMinor)},
        {"silent", dec(silent)},
        {"disc_ack", discBroadcast ? "broadcast" : "unicast"},
        {"disc_delay_ms", dec(discDelayMs)},
        {"disc_pace_us", dec(discPaceUs)},
        {"disc_fault", FaultText(discFault)},
        {"disc_status", hex(discStatus)},
        {"disc_silent", dec(discSilent)},
        {"ccp", hex(Read32(0x0A00))},
        {"readreg_status", hex(readregStatus)},
        {"writereg_status", hex(writeregStatus)},
        {"readmem_status", hex(readmemStatus)},
        {"writemem_status", hex(writememStatus)},
        {"ctrl_data_on_error", dec(dataOnError)},
        {"readreg_max_values", dec(readregMaxValues)},
        {"readmem_max", dec(readmemMax)},
        {"writereg_ack_count", dec(writeregAckCount)},
        {"writemem_ack_count", dec(writememAckCount)},
        {"ctrl_ack_len", dec(ctrlAckLen)},
        {"ctrl_ack_pad", dec(ctrlAckPad)},
        {"ctrl_silent", dec(ctrlSilent)},
        {"ctrl_ignore", dec(ctrlIgnore)},
        {"ctrl_delay_ms", dec(ctrlDelayMs)},
        {"ctrl_noise", JoinNoise(ctrlNoise)},
        {"fipx_status", hex(fipxStatus)},
        {"fipx_ack", fipxNoAck ? "none" : (fipxBroadcast ? "broadcast" : "unicast")},
        {"fipx_silent", dec(fipxSilent)},
        {"fipx_delay_ms", dec(fipxDelayMs)},
        {"fipx_noise", JoinNoise(fipxNoise)},
        {"persistent_ip", IpText(persistentIp)},
        {"persistent_mask", IpText(persistentMask)},
        {"persistent_gateway", IpText(persistentGateway)},
        {"persistent_mode", hex(persistentMode)},
        {"reset_silent_ms", dec(resetSilentMs)},
        {"last_reset", dec(lastReset)},
        {"forceip_take", dec(forceipTake)},
        {"forceip_delay_ms", dec(forceipDelayMs)},
        {"forceip_ack", AckModeText(forceipAck)},
        {"lla_ip", IpText(LinkLocalIp())},
        {"state", silent ? "silent" : (nowUs < busyUntilUs ? "restarting" : "up")},
        {"discovery_count", dec(int64_t(discoveryCount))},
        {"ctrl_count", dec(int64_t(ctrlCount))},
        {"fipx_count", dec(int64_t(fipxCount))},
        {"forceip_count", dec(int64_t(forceipCount))},
        {"reset_count", dec(int64_t(resetCount))},
    };
    // These keys print with four hex digits but Get and Set accept any number form, so
    // "reg.0x0A00" and "reg.2560" name the same word.
    for (uint32_t w : touchedWords) {
        char k[32];
        std::snprintf(k, sizeof k, "reg.0x%04X", w);
        r.emplace_back(k, hex(Read32(w)));
    }
    return r;
}

std::string Camera::Get(const std::string& key, int64_t nowUs, std::string& err) const {
    err.clear();
    if (key.compare(0, 4, "mem.") == 0) {
        // mem.0xADDR.LEN
        size_t dot = key.find('.', 4);
        int64_t a, n;
        if (dot == std::string::npos || !ParseNum(key.substr(4, dot - 4), a) ||
            !ParseNum(key.substr(dot + 1), n) || a < 0 || n < 0 || n > 65536) {
            err = "bad memory key " + key + " (mem.0xADDR.LEN)";
            return "";
        }
        std::string b;
        for (int64_t i = 0; i < n; ++i) b += char(ReadByte(uint32_t(a + i)));
        return "hex:" + HexText(reinterpret_cast<const uint8_t*>(b.data()), b.size());
    }
    if (key.compare(0, 4, "reg.") == 0) {
        int64_t a;
        if (!ParseNum(key.substr(4), a) || a < 0 || a > 0xFFFFFFFCll) {
            err = "bad register key " + key;
            return "";
        }
        char b[32];
        std::snprintf(b, sizeof b, "0x%x", Read32(uint32_t(a)));
        return b;
    }
    for (auto& kv : GetAll(nowUs))
        if (kv.first == key) return kv.second;
    err = "unknown key: " + key;
    return "";
}

// ---------------------------------------------------------------- Server

Server::Server(std::vector<Camera> cams, std::string ifName, std::string ctlPath, std::string logPath)
    : m_cams(std::move(cams)), m_ifName(std::move(ifName)), m_ctlPath(std::move(ctlPath)),
      m_logPath(std::move(logPath)) {
    // Setup order matters: the log opens first, then the interface addresses are applied (so the
    // cameras' addresses exist before any answer), then the UDP and control sockets are created.
    // Any failure throws.
    m_log = std::fopen(m_logPath.c_str(), "a");
    if (!m_log) throw std::runtime_error("cannot open log " + m_logPath);

    if (!m_ifName.empty()) {
        m_ifIndex = int(if_nametoindex(m_ifName.c_str()));
        if (!m_ifIndex) throw std::runtime_error("no interface " + m_ifName);
        std::string e = ApplyAddresses();
        if (!e.empty()) throw std::runtime_error(e);
    }

    // Non-blocking, because ReadOneUdp drains until recvmsg fails with no data.
    m_udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_udp < 0) throw std::runtime_error("udp socket");
    int one = 1;
    setsockopt(m_udp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(m_udp, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // The destination address of each datagram picks the camera it is for.
    setsockopt(m_udp, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    // 4 MiB buffers hold the bursts of datagrams that many cameras answering at once produce.
    int big = 4 << 20;
    setsockopt(m_udp, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    setsockopt(m_udp, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(wire::kPort);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(m_udp, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        throw std::runtime_error(std::string("bind 3956: ") + std::strerror(errno));

    m_ctl = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_ctl < 0) throw std::runtime_error("unix socket");
    sockaddr_un su{};
    su.sun_family = AF_UNIX;
    if (m_ctlPath.size() >= sizeof su.sun_path) throw std::runtime_error("control path too long");
    std::strcpy(su.sun_path, m_ctlPath.c_str());
    // Removes a stale socket file left by an earlier run; otherwise bind would fail with the path
    // in use.
    unlink(m_ctlPath.c_str());
    if (bind(m_ctl, reinterpret_cast<sockaddr*>(&su), sizeof su) != 0 || listen(m_ctl, 16) != 0)
        throw std::runtime_error(std::string("control socket: ") + std::strerror(errno));
}

// Removes the control socket path so the next start finds it free.
Server::~Server() {
    if (m_udp >= 0) close(m_udp);
    if (m_ctl >= 0) {
        close(m_ctl);
        unlink(m_ctlPath.c_str());
    }
    if (m_log) std::fclose(m_log);
}

// Brings the interface addresses in line with the cameras: the wanted set is one (ip, prefix) pair
// per distinct non-zero camera address, so two cameras sharing an address and prefix add it once.
// Only the difference from m_applied goes into the batch, and no ip call is made when nothing
// changed.
std::string Server::ApplyAddresses() {
    if (m_ifName.empty()) return "";
    std::set<std::pair<uint32_t, int>> want;
    for (auto& c : m_cams)
        if (c.ip) want.insert({c.ip, PrefixLen(c.mask)});
    // One ip batch. Adds come before deletes: the kernel drops every route
    // of an interface when its last address goes, the on-link default route
    // included.
    std::string batch;
    // "replace" succeeds whether or not the address already exists on the interface.
    for (auto& w : want)
        if (!m_applied.count(w))
            batch += "addr replace " + IpText(w.first) + "/" + std::to_string(w.second) + " dev " + m_ifName + "\n";
    for (auto& a : m_applied)
        if (!want.count(a))
            batch += "addr del " + IpText(a.first) + "/" + std::to_string(a.second) + " dev " + m_ifName + "\n";
    if (batch.empty()) return "";
    // Answers to senders in other subnets go out on the link, as a real
    // camera answers at layer 2.
    if (!want.empty()) batch += "route replace default dev " + m_ifName + " scope link\n";
    // The ip program by absolute path when it is in a usual place: PATH may
    // lack the sbin directories.
    static const std::string ip = [] {
        // The path is looked up once, on the first call, and kept for the life of the process.
        for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
            if (access(p, X_OK) == 0) return std::string(p);
        return std::string("ip");
    }();
    // -force makes ip carry on past a failing line in the batch; the 10-second bound keeps a hung
    // ip from stalling the event loop.
    std::string e = RunBounded({ip, "-force", "-batch", "-"}, batch, 10000);
    m_applied = want;
    return e;
}

// Flushed before every wait and every control answer (not per line), so that
// a burst of answers leaves as fast as the cameras would send it.
void Server::LogLine(const char* dir, int cam, uint32_t src, uint16_t srcPort, uint32_t dst, uint16_t dstPort,
                     const uint8_t* d, size_t len) {
    // One line per datagram: direction, monotonic milliseconds, camera index (-1 for received),
    // source address and port, destination address and port, then the payload as hex.
    std::fprintf(m_log, "%s %lld %d %s %u %s %u %s\n", dir, static_cast<long long>(NowUs() / 1000), cam,
                 IpText(src).c_str(), srcPort, IpText(dst).c_str(), dstPort, HexText(d, len).c_str());
}

// Queues fn in m_events keyed by due time; Run takes events from begin(), the earliest due first,
// so fn runs later on the loop thread. paceUs > 0 makes the event take part in the pacing that Run
// applies across all cameras.
void Server::Schedule(int64_t dueUs, std::function<void()> fn, int paceUs) {
    m_events.emplace(dueUs, Event{paceUs, std::move(fn)});
}

// Sends one datagram on behalf of camera ci and logs it as "tx". The camera's address is read when
// the send happens, so an answer scheduled before an address change leaves from the new address.
void Server::SendFrom(size_t ci, uint32_t dst, uint16_t port, const std::vector<uint8_t>& bytes, bool broadcast) {
    const Camera& c = m_cams[ci];
    // A destination that is one of this namespace's own addresses (a camera
    // holding the host's address) would be delivered locally and never reach
    // the link; such an answer goes out as a broadcast instead.
    for (auto& a : m_applied)
        if (!broadcast && a.first == dst) {
            dst = 0xFFFFFFFFu;
            broadcast = true;
            break;
        }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(dst);
    iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr mh{};
    mh.msg_name = &to;
    mh.msg_namelen = sizeof to;
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    // Send from the camera's own address; a broadcast leaves on the link.
    if (c.ip) {
        mh.msg_control = ctl;
        mh.msg_controllen = sizeof ctl;
        cmsghdr* cm = CMSG_FIRSTHDR(&mh);
        cm->cmsg_level = IPPROTO_IP;
        cm->cmsg_type = IP_PKTINFO;
        cm->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo pi{};
        // A broadcast is pinned to the configured interface; ifindex 0 lets routing choose for
        // unicast.
        pi.ipi_ifindex = broadcast ? m_ifIndex : 0;
        pi.ipi_spec_dst.s_addr = htonl(c.ip);
        std::memcpy(CMSG_DATA(cm), &pi, sizeof pi);
    }
    ssize_t n = sendmsg(m_udp, &mh, 0);
    // A failed send is logged as a "#" comment line and flushed at once; no retry is made.
    if (n < 0) {
        std::fprintf(m_log, "# send error camera %zu to %s:%u: %s\n", ci, IpText(dst).c_str(), port,
                     std::strerror(errno));
        std::fflush(m_log);
        return;
    }
    LogLine("tx", int(ci), c.ip, wire::kPort, dst, port, bytes.data(), bytes.size());
}

// A silent camera, or one inside a restart or FORCEIP delay window, ignores every datagram.
bool Server::Available(const Camera& c, int64_t now) const { return !c.silent && now >= c.busyUntilUs; }

std::vector<size_t> Server::Targets(uint32_t dst) const {
    std::vector<size_t> r;
    for (size_t i = 0; i < m_cams.size(); ++i) {
        const Camera& c = m_cams[i];
        bool subnetBroadcast = c.ip && c.mask != 0xFFFFFFFFu && dst == (c.ip | ~c.mask);
        if (dst == 0xFFFFFFFFu || dst == c.ip || subnetBroadcast) r.push_back(i);
    }
    return r;
}

// ReadOneUdp returns false once the socket is empty, which ends the loop early.
void Server::OnUdp() {
    // Bounded per wake-up so that control requests are not starved.
    for (int i = 0; i < 4096 && ReadOneUdp(); ++i) {
    }
}

// Receives one datagram, logs it as "rx" and dispatches it; returns false when nothing is queued.
// A datagram longer than 2048 bytes is cut to the buffer size.
bool Server::ReadOneUdp() {
    uint8_t buf[2048];
    sockaddr_in from{};
    alignas(cmsghdr) char ctl[256];
    iovec iov{buf, sizeof buf};
    msghdr mh{};
    mh.msg_name = &from;
    mh.msg_namelen = sizeof from;
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    mh.msg_control = ctl;
    mh.msg_controllen = sizeof ctl;
    ssize_t n = recvmsg(m_udp, &mh, MSG_DONTWAIT);
    if (n < 0) return false;
    uint32_t dst = 0;
    // IP_PKTINFO gives the address the datagram was sent to, which Targets uses to tell unicast
    // from broadcast and to pick cameras.
    for (cmsghdr* cm = CMSG_FIRSTHDR(&mh); cm; cm = CMSG_NXTHDR(&mh, cm))
        if (cm->cmsg_level == IPPROTO_IP && cm->cmsg_type == IP_PKTINFO) {
            in_pktinfo pi;
            std::memcpy(&pi, CMSG_DATA(cm), sizeof pi);
            dst = ntohl(pi.ipi_addr.s_addr);
        }
    uint32_t src = ntohl(from.sin_addr.s_addr);
    uint16_t srcPort = ntohs(from.sin_port);
    size_t len = size_t(n);
    LogLine("rx", -1, src, srcPort, dst, wire::kPort, buf, len);
    Dispatch(buf, len, src, srcPort, dst);
    return true;
}

// Ignores anything shorter than the 8-byte header or lacking the key byte, then offers the command
// to each target camera that is available. Unknown command codes are dropped. Discovery is
// answered by every target, while FORCEIP and FORCEIP_EX are taken only by the camera whose MAC
// the command carries.
void Server::Dispatch(const uint8_t* d, size_t len, uint32_t src, uint16_t srcPort, uint32_t dst) {
    if (len < wire::kHeader || d[0] != wire::kKey) return;
    uint16_t flags = d[wire::kCmdFlags];
    uint16_t cmd = wire::Get16(d, wire::kCmdCode);
    uint16_t reqId = wire::Get16(d, wire::kCmdReqId);
    int64_t now = NowUs();

    // Fixed-size commands are read from a zero-filled copy: a short datagram
    // never makes us read past what was received.
    auto fixed = [&](size_t size) {
        std::vector<uint8_t> b(size, 0);
        std::memcpy(b.data(), d, std::min(size, len));
        return b;
    };

    for (size_t ci : Targets(dst)) {
        Camera& c = m_cams[ci];
        if (!Available(c, now)) continue;
        switch (cmd) {
        case wire::kDiscovery:
            OnDiscovery(ci, reqId, src, srcPort);
            break;
        case wire::kReadReg:
        case wire::kWriteReg:
        case wire::kReadMem:
        case wire::kWriteMem:
            // Control commands are unicast to the camera.
            if (dst == c.ip) OnControl(ci, d, len, src, srcPort);
            break;
        case wire::kForceIpEx: {
            auto b = fixed(wire::kFxSize);
            if (std::memcmp(&b[wire::kFxMac], c.mac, 6) == 0) OnForceIpEx(ci, b.data(), src, srcPort);
            break;
        }
        case wire::kForceIp: {
            auto b = fixed(wire::kFiSize);
            if (std::memcmp(&b[wire::kFiMac], c.mac, 6) == 0) OnForceIp(ci, b.data(), flags, reqId, src, srcPort);
            break;
        }
        default:
            break;
        }
    }
}

// Builds the 256-byte discovery acknowledge from the camera's fields and queues it after
// disc_delay_ms. disc_silent drops the request without counting it. The faults bend the answer:
// StaleId uses reqId-1 (1 and 0 both become 65535), WrongAnswer puts 0x0005 in the answer field,
// Short sends 255 bytes and Long pads to 300 with 0xEE. In every case the length field still says
// 248.
void Server::OnDiscovery(size_t ci, uint16_t reqId, uint32_t src, uint16_t srcPort) {
    Camera& c = m_cams[ci];
    if (c.discSilent) return;
    ++c.discoveryCount;
    using namespace wire;
    std::vector<uint8_t> b(kDiscAckSize, 0);
    uint16_t ackId = reqId;
    uint16_t answer = kDiscovery + 1;
    if (c.discFault == Camera::DiscFault::StaleId) ackId = reqId > 1 ? uint16_t(reqId - 1) : 65535;
    if (c.discFault == Camera::DiscFault::WrongAnswer) answer = 0x0005;
    Put16(b, kAckStatus, c.discStatus);
    Put16(b, kAckAnswer, answer);
    Put16(b, kAckLength, uint16_t(kDiscAckSize - kHeader));
    Put16(b, kAckId, ackId);
    Put16(b, kDSpecMajor, c.specMajor);
    Put16(b, kDSpecMinor, c.specMinor);
    Put32(b, kDDeviceMode, c.deviceMode);
    std::memcpy(&b[kDMac], c.mac, 6);
    Put32(b, kDIpOptions, c.ipcfgOptions);
    Put32(b, kDIpCurrent, c.ipcfgCurrent);
    Put32(b, kDIp, c.ip);
    Put32(b, kDMask, c.mask);
    Put32(b, kDGateway, c.gateway);
    PutText(b, kDManufacturer, 32, c.manufacturer);
    PutText(b, kDModel, 32, c.model);
    PutText(b, kDVersion, 32, c.version);
    PutText(b, kDMfrInfo, 48, c.mfrInfo);
    PutText(b, kDSerial, 16, c.serial);
    PutText(b, kDUserName, 16, c.userName);
    if (c.discFault == Camera::DiscFault::Short) b.resize(kDiscAckSize - 1);
    if (c.discFault == Camera::DiscFault::Long) b.resize(300, 0xEE);

    bool bc = c.discBroadcast;
    uint32_t to = bc ? 0xFFFFFFFFu : src;
    // Cameras behind a switch answer all at once: every answer due now leaves
    // in one burst unless the camera is set to keep its distance.
    Schedule(NowUs() + int64_t(c.discDelayMs) * 1000,
             [this, ci, to, srcPort, b, bc] { SendFrom(ci, to, srcPort, b, bc); }, c.discPaceUs);
}

// Queues one extra datagram per listed kind at the same due time as the real answer, each built
// from a copy of good. garbage is 16 bytes of 0xEE, repeat is an exact copy, short is the first 6
// bytes, wrong_id adds 1 to the id, and wrong_answer adds 2 to the answer code (0x0081 becomes
// 0x0083). A kind listed twice is sent twice.
void Server::SendNoise(size_t ci, const std::vector<std::string>& kinds, const std::vector<uint8_t>& good,
                       int64_t due, uint32_t dst, uint16_t port, bool broadcast) {
    using namespace wire;
    for (const std::string& k : kinds) {
        std::vector<uint8_t> n;
        if (k == "garbage") {
            n.assign(16, 0xEE);
        } else if (k == "repeat") {
            n = good;
        } else if (k == "short") {
            n.assign(good.begin(), good.begin() + std::min<size_t>(6, good.size()));
        } else {
            n = good;
            if (n.size() < kHeader) n.resize(kHeader, 0);
            if (k == "wrong_id") Put16(n, kAckId, uint16_t(Get16(n.data(), kAckId) + 1));
            if (k == "wrong_answer") Put16(n, kAckAnswer, uint16_t(Get16(n.data(), kAckAnswer) + 2));
        }
        Schedule(due, [this, ci, dst, port, n, broadcast] { SendFrom(ci, dst, port, n, broadcast); });
    }
}

// Serves READREG, WRITEREG, READMEM and WRITEMEM against the camera's memory and queues a unicast
// answer to the sender. ctrl_silent and each ignored request return before ctrlCount is raised. A
// non-zero status suppresses the writes and, unless ctrl_data_on_error is set, the answer's data.
void Server::OnControl(size_t ci, const uint8_t* d, size_t len, uint32_t src, uint16_t srcPort) {
    using namespace wire;
    Camera& c = m_cams[ci];
    if (c.ctrlSilent) return;
    if (c.ctrlIgnore > 0) {
        --c.ctrlIgnore;
        return;
    }
    ++c.ctrlCount;
    uint16_t cmd = Get16(d, kCmdCode);
    uint16_t reqId = Get16(d, kCmdReqId);
    // The payload is what arrived, never more than the length field says.
    size_t payload = std::min<size_t>(Get16(d, kCmdLength), len - kHeader);
    const uint8_t* p = d + kHeader;
    std::vector<uint8_t> ack;

    // The payload is a list of 4-byte addresses: 12 payload bytes read 3 registers, and the answer
    // carries their 3 values in the same order.
    if (cmd == kReadReg) {
        size_t n = payload / 4;
        if (c.readregMaxValues >= 0) n = std::min(n, size_t(c.readregMaxValues));
        bool data = c.readregStatus == 0 || c.dataOnError;
        ack = AckHeader(c.readregStatus, kReadReg + 1, reqId, data ? 4 * n : 0);
        if (data)
            for (size_t i = 0; i < n; ++i) Put32(ack, kHeader + 4 * i, c.Read32(Get32(p, 4 * i)));
    } else if (cmd == kWriteReg) {
        // The payload is 8-byte address/value pairs, and any trailing partial pair is ignored. The
        // answer is 4 bytes with the count of written pairs in its last two bytes, or
        // writereg_ack_count when that is not negative.
        size_t n = payload / 8;
        if (c.writeregStatus == 0)
            for (size_t i = 0; i < n; ++i) c.Write32(Get32(p, 8 * i), Get32(p, 8 * i + 4));
        bool data = c.writeregStatus == 0 || c.dataOnError;
        ack = AckHeader(c.writeregStatus, kWriteReg + 1, reqId, data ? 4 : 0);
        if (data) {
            size_t count = c.writeregStatus == 0 ? n : 0;
            Put16(ack, kWrAckCount, uint16_t(c.writeregAckCount >= 0 ? size_t(c.writeregAckCount) : count));
        }
    } else if (cmd == kReadMem) {
        // Returns without an answer, although ctrlCount was already raised.
        if (payload < 8) return;  // not a READMEM we can read
        uint32_t addr = Get32(d, kMemAddr);
        // The 16-bit count is used as is, with no rounding; count 16 gives an answer payload of 4
        // address bytes plus 16 data bytes.
        size_t n = Get16(d, kMemCount);
        if (c.readmemMax >= 0) n = std::min(n, size_t(c.readmemMax));
        bool data = c.readmemStatus == 0 || c.dataOnError;
        ack = AckHeader(c.readmemStatus, kReadMem + 1, reqId, data ? 4 + n : 0);
        if (data) {
            Put32(ack, kMemAddr, addr);
            for (size_t i = 0; i < n; ++i) ack[kMemData + i] = c.ReadByte(uint32_t(addr + i));
        }
    } else if (cmd == kWriteMem) {
        // Every payload byte after the 4-byte address is written; the count reported back follows
        // the same rule as WRITEREG.
        if (payload < 4) return;
        uint32_t addr = Get32(d, kMemAddr);
        size_t n = payload - 4;
        if (c.writememStatus == 0)
            for (size_t i = 0; i < n; ++i) c.WriteByte(uint32_t(addr + i), p[4 + i]);
        bool data = c.writememStatus == 0 || c.dataOnError;
        ack = AckHeader(c.writememStatus, kWriteMem + 1, reqId, data ? 4 : 0);
        if (data) {
            size_t count = c.writememStatus == 0 ? n : 0;
            Put16(ack, kWrAckCount, uint16_t(c.writememAckCount >= 0 ? size_t(c.writememAckCount) : count));
        }
    } else {
        return;
    }
    // ctrl_ack_len truncates after the answer is built and ctrl_ack_pad appends 0xEE after that: a
    // 28-byte answer with len 10 and pad 3 leaves as 13 bytes.
    if (c.ctrlAckLen >= 0 && ack.size() > size_t(c.ctrlAckLen)) ack.resize(size_t(c.ctrlAckLen));
    ack.resize(ack.size() + size_t(c.ctrlAckPad), 0xEE);

    int64_t due = NowUs() + int64_t(c.ctrlDelayMs) * 1000;
    SendNoise(ci, c.ctrlNoise, ack, due, src, srcPort, false);
    Schedule(due, [this, ci, src, srcPort, ack] { SendFrom(ci, src, srcPort, ack, false); });
}

// FORCEIP_EX: a non-zero reset field only starts a restart window, with no answer and no fipx
// count. Otherwise, with status 0, the persistent address settings and user name are stored at
// once; any other status stores nothing. An 8-byte acknowledge then goes out after fipx_delay_ms,
// preceded by any noise.
void Server::OnForceIpEx(size_t ci, const uint8_t* cmd, uint32_t src, uint16_t srcPort) {
    using namespace wire;
    Camera& c = m_cams[ci];
    if (c.fipxSilent) return;
    uint16_t reqId = Get16(cmd, kCmdReqId);
    uint32_t reset = Get32(cmd, kFxReset);
    if (reset != 0) {
        // Reset or reconnect: the camera restarts and is away for a while.
        ++c.resetCount;
        c.lastReset = reset;
        c.busyUntilUs = NowUs() + int64_t(c.resetSilentMs) * 1000;
        return;
    }
    ++c.fipxCount;
    if (c.fipxStatus == 0) {
        c.persistentMode = Get32(cmd, kFxMode);
        c.persistentIp = Get32(cmd, kFxIp);
        c.persistentMask = Get32(cmd, kFxMask);
        c.persistentGateway = Get32(cmd, kFxGateway);
        // The name field may fill all 16 bytes without a NUL.
        const char* name = reinterpret_cast<const char*>(cmd + kFxName);
        // cmd is the 84-byte zero-filled copy, so the 16 name bytes at offset 68 are always inside
        // it.
        c.userName.assign(name, strnlen(name, 16));
        // Only the low three bits follow the new mode: current 0x80000006 with mode 0x5 becomes
        // 0x80000005.
        c.ipcfgCurrent = (c.ipcfgCurrent & ~7u) | (c.persistentMode & 7u);
    }
    std::vector<uint8_t> ack = AckHeader(c.fipxStatus, kForceIpEx + 1, reqId, 0);
    bool bc = c.fipxBroadcast;
    uint32_t to = bc ? 0xFFFFFFFFu : src;
    // The settings are taken at once; only the answer is late.
    int64_t due = NowUs() + int64_t(c.fipxDelayMs) * 1000;
    SendNoise(ci, c.fipxNoise, ack, due, to, srcPort, bc);
    if (!c.fipxNoAck)
        Schedule(due, [this, ci, to, srcPort, ack, bc] { SendFrom(ci, to, srcPort, ack, bc); });
}

// FORCEIP: the new address is taken from the command, or on a zero address from the persistent
// settings (when mode bit 0 is set and a persistent address exists) or else the link-local /16
// with no gateway. The change and any acknowledge happen in apply, which runs at once or after
// forceip_delay_ms.
void Server::OnForceIp(size_t ci, const uint8_t* cmd, uint16_t flags, uint16_t reqId, uint32_t src,
                       uint16_t srcPort) {
    using namespace wire;
    Camera& c = m_cams[ci];
    ++c.forceipCount;
    uint32_t ip = Get32(cmd, kFiIp), mask = Get32(cmd, kFiMask), gw = Get32(cmd, kFiGateway);
    if (ip == 0) {
        // A zero static address restarts the IP configuration.
        if ((c.persistentMode & 1u) && c.persistentIp) {
            ip = c.persistentIp;
            mask = c.persistentMask;
            gw = c.persistentGateway;
        } else {
            ip = c.LinkLocalIp();
            mask = 0xFFFF0000u;
            gw = 0;
        }
    }
    // An acknowledge needs both bit 0 of the command's flag byte and a mode other than None; its
    // status is always 0.
    bool wantAck = (flags & 0x01) && c.forceipAck != Camera::AckMode::None;
    bool bcAck = c.forceipAck == Camera::AckMode::Broadcast;
    // Runs the change with the values captured now; forceip_take 0 keeps the old address but still
    // sends the acknowledge, which leaves from whatever address the camera then holds.
    auto apply = [this, ci, ip, mask, gw, wantAck, bcAck, reqId, src, srcPort] {
        Camera& cam = m_cams[ci];
        if (cam.forceipTake) {
            cam.ip = ip;
            cam.mask = mask;
            cam.gateway = gw;
            std::string e = ApplyAddresses();
            if (!e.empty()) {
                std::fprintf(m_log, "# address change failed: %s\n", e.c_str());
                std::fflush(m_log);
            }
        }
        if (wantAck)
            SendFrom(ci, bcAck ? 0xFFFFFFFFu : src, srcPort,
                     wire::AckHeader(0, wire::kForceIp + 1, reqId, 0), bcAck);
    };
    // While the delay runs the camera counts as busy, so Dispatch drops every datagram addressed
    // to it until apply fires.
    if (c.forceipDelayMs > 0) {
        c.busyUntilUs = NowUs() + int64_t(c.forceipDelayMs) * 1000;
        Schedule(c.busyUntilUs, apply);
    } else {
        apply();
    }
}

// ---------------------------------------------------------------- control

std::string Server::HandleControl(const std::string& line) {
    // Serves one text request: "ping", "sync", "count", "set N key value", "get N" and "getv N
    // key". Successful replies end with "ok\n", and failures are a single "err ...\n" line.
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    auto camera = [&](size_t& idx) -> std::string {
        long long i = -1;
        if (!(in >> i) || i < 0 || size_t(i) >= m_cams.size()) return "err bad camera index\n";
        idx = size_t(i);
        return "";
    };
    if (verb == "ping") return "ok\n";
    // Lets a client order its requests after datagrams it has already sent, since both queues are
    // served by the same thread.
    if (verb == "sync") {
        // Everything already queued on the socket is read (and logged) first.
        OnUdp();
        return "ok\n";
    }
    if (verb == "count") return std::to_string(m_cams.size()) + "\nok\n";
    if (verb == "set") {
        size_t ci = 0;
        std::string e = camera(ci);
        if (!e.empty()) return e;
        std::string key, value;
        in >> key;
        // The value is the rest of the line minus one separating space, so "set 0 model My Cam"
        // stores "My Cam".
        std::getline(in, value);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        Camera& c = m_cams[ci];
        uint32_t oldIp = c.ip, oldMask = c.mask;
        e = c.Set(key, value);
        if (!e.empty()) return "err " + e + "\n";
        // The interface is touched only when this setting changed the camera's address or mask.
        if (c.ip != oldIp || c.mask != oldMask) {
            e = ApplyAddresses();
            if (!e.empty()) return "err " + e + "\n";
        }
        return "ok\n";
    }
    if (verb == "get") {
        size_t ci = 0;
        std::string e = camera(ci);
        if (!e.empty()) return e;
        std::string out;
        for (auto& kv : m_cams[ci].GetAll(NowUs())) out += kv.first + "=" + kv.second + "\n";
        return out + "ok\n";
    }
    if (verb == "getv") {
        size_t ci = 0;
        std::string e = camera(ci);
        if (!e.empty()) return e;
        std::string key;
        in >> key;
        std::string v = m_cams[ci].Get(key, NowUs(), e);
        if (!e.empty()) return "err " + e + "\n";
        return v + "\nok\n";
    }
    return "err unknown request\n";
}

// Serves exactly one request per connection: it reads up to a newline, 64 KiB or the 2-second
// receive time-out, writes the reply and closes. The log is flushed first, so a client that reads
// the log after the reply sees every line logged so far.
void Server::OnControlClient() {
    int fd = accept4(m_ctl, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // The accepted socket is blocking; these time-outs keep a slow or stuck client from stalling
    // the single-threaded loop beyond 2 seconds each way.
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::string line;
    char ch;
    while (line.size() < 65536) {
        ssize_t n = read(fd, &ch, 1);
        if (n <= 0 || ch == '\n') break;
        line += ch;
    }
    std::string reply = HandleControl(line);
    std::fflush(m_log);
    size_t off = 0;
    while (off < reply.size()) {
        ssize_t n = write(fd, reply.data() + off, reply.size() - off);
        if (n <= 0) break;
        off += size_t(n);
    }
    close(fd);
}

// Runs the event loop until *stop becomes true: fire due events, flush the log, then wait in ppoll
// for a datagram, a control connection or the next due event (at most one second). Returns 0 on
// stop and 1 when ppoll fails other than by a signal.
int Server::Run(volatile bool* stop) {
    sigset_t none;
    sigemptyset(&none);
    while (!*stop) {
        int64_t now = NowUs();
        // Every due event runs now, back to back.
        while (!m_events.empty() && m_events.begin()->first <= now) {
            auto it = m_events.begin();
            Event ev = std::move(it->second);
            m_events.erase(it);
            if (ev.paceUs > 0) {
                // A paced answer too close behind the previous one waits its
                // turn without holding up the others.
                int64_t turn = m_lastPacedUs + ev.paceUs;
                // Pacing is shared by all cameras. With pace 500 µs, a paced event due at 1200 µs
                // after the last paced send at 1000 µs is requeued at 1500 µs. The first paced
                // event ever runs at once because m_lastPacedUs starts at 0.
                if (m_lastPacedUs != 0 && turn > now) {
                    m_events.emplace(turn, std::move(ev));
                    continue;
                }
                m_lastPacedUs = now;
            }
            ev.fn();
            now = NowUs();
        }
        std::fflush(m_log);
        int64_t waitUs = 1000000;
        if (!m_events.empty()) waitUs = std::max<int64_t>(0, m_events.begin()->first - now);
        pollfd pf[2] = {{m_udp, POLLIN, 0}, {m_ctl, POLLIN, 0}};
        timespec ts{time_t(waitUs / 1000000), long(waitUs % 1000000) * 1000};
        // The empty mask unblocks every signal only for the length of the wait, so a stop signal
        // interrupts ppoll with EINTR and the loop re-checks *stop.
        int r = ppoll(pf, 2, &ts, &none);
        if (r < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        // Datagrams are served before control connections, and a sync request drains the UDP queue
        // again before it answers.
        if (pf[0].revents & POLLIN) OnUdp();
        if (pf[1].revents & POLLIN) OnControlClient();
    }
    return 0;
}

}  // namespace simcam
