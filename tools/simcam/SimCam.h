// Simulated GigE Vision cameras: one process serves every camera of one lab
// namespace on UDP 3956. Datagrams are built and parsed here from the protocol
// tables, independently of the device core.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace simcam {

int64_t NowUs();  // CLOCK_MONOTONIC microseconds

struct Camera {
    // Identity (discovery acknowledge fields).
    uint8_t mac[6] = {0x02, 0, 0, 0, 0, 1};
    uint32_t ip = 0, mask = 0xFFFFFF00u, gateway = 0;  // host order
    std::string manufacturer = "KestrelLab", model = "SimCam", version = "1.0.0";
    std::string mfrInfo, serial, userName;
    bool serialSet = false;
    uint32_t ipcfgOptions = 0x80000007u, ipcfgCurrent = 0x00000006u;
    uint32_t deviceMode = 0x80000001u;
    uint16_t specMajor = 2, specMinor = 0;

    bool silent = false;

    // Discovery behaviour.
    enum class DiscFault { None, Short, Long, WrongAnswer, StaleId };
    bool discBroadcast = false;
    int discDelayMs = 0;
    int discPaceUs = 0;
    DiscFault discFault = DiscFault::None;
    uint16_t discStatus = 0;
    bool discSilent = false;

    // Control channel: one byte-addressed space for registers and memory.
    std::map<uint32_t, uint8_t> mem;
    std::set<uint32_t> touchedWords;  // word addresses ever written
    uint16_t readregStatus = 0, writeregStatus = 0, readmemStatus = 0, writememStatus = 0;
    bool dataOnError = false;
    int readregMaxValues = -1, readmemMax = -1;
    int writeregAckCount = -1, writememAckCount = -1;
    int ctrlAckLen = -1, ctrlAckPad = 0;
    bool ctrlSilent = false;
    int ctrlIgnore = 0;
    int ctrlDelayMs = 0;
    std::vector<std::string> ctrlNoise;

    // Device-specific command 0x9000.
    uint16_t fipxStatus = 0;
    bool fipxBroadcast = true;
    bool fipxSilent = false;
    bool fipxNoAck = false;
    int fipxDelayMs = 0;
    std::vector<std::string> fipxNoise;
    uint32_t persistentIp = 0, persistentMask = 0, persistentGateway = 0, persistentMode = 0;
    int resetSilentMs = 1000;
    uint32_t lastReset = 0;

    // FORCEIP.
    bool forceipTake = true;
    int forceipDelayMs = 0;
    enum class AckMode { None, Unicast, Broadcast };
    AckMode forceipAck = AckMode::Broadcast;
    uint32_t llaIp = 0;  // 0: derived from the MAC

    // State.
    int64_t busyUntilUs = 0;  // restarting (reset, FORCEIP delay) until then
    uint64_t discoveryCount = 0, ctrlCount = 0, fipxCount = 0, forceipCount = 0, resetCount = 0;

    uint32_t Read32(uint32_t addr) const;
    void Write32(uint32_t addr, uint32_t value);
    uint8_t ReadByte(uint32_t addr) const;
    void WriteByte(uint32_t addr, uint8_t b);
    uint32_t LinkLocalIp() const;

    // Text interface of the settings (see tests/lab/Lab.h for the keys).
    // Returns "" on success, else the error text.
    std::string Set(const std::string& key, const std::string& value);
    std::vector<std::pair<std::string, std::string>> GetAll(int64_t nowUs) const;
    // One value; "" and an error text in err when unknown.
    std::string Get(const std::string& key, int64_t nowUs, std::string& err) const;
    void FinishDefaults();
};

class Server {
public:
    Server(std::vector<Camera> cams, std::string ifName, std::string ctlPath,
           std::string logPath);
    ~Server();
    // Serves until *stop becomes true (checked after every wake-up).
    int Run(volatile bool* stop);

private:
    struct Event {
        int paceUs;  // > 0: a paced discovery answer (see disc_pace_us)
        std::function<void()> fn;
    };

    void OnUdp();
    bool ReadOneUdp();  // false when nothing was queued
    void Dispatch(const uint8_t* d, size_t len, uint32_t src, uint16_t srcPort, uint32_t dst);
    std::vector<size_t> Targets(uint32_t dst) const;
    bool Available(const Camera& c, int64_t now) const;

    void OnDiscovery(size_t ci, uint16_t reqId, uint32_t src, uint16_t srcPort);
    void OnControl(size_t ci, const uint8_t* d, size_t len, uint32_t src, uint16_t srcPort);
    void OnForceIpEx(size_t ci, const uint8_t* cmd, uint32_t src, uint16_t srcPort);
    void OnForceIp(size_t ci, const uint8_t* cmd, uint16_t flags, uint16_t reqId,
                   uint32_t src, uint16_t srcPort);
    void SendNoise(size_t ci, const std::vector<std::string>& kinds,
                   const std::vector<uint8_t>& good, int64_t due, uint32_t dst, uint16_t port,
                   bool broadcast);

    void Schedule(int64_t dueUs, std::function<void()> fn, int paceUs = 0);
    void SendFrom(size_t ci, uint32_t dst, uint16_t port, const std::vector<uint8_t>& bytes,
                  bool broadcast);
    void LogLine(const char* dir, int cam, uint32_t src, uint16_t srcPort, uint32_t dst,
                 uint16_t dstPort, const uint8_t* d, size_t len);

    void OnControlClient();
    std::string HandleControl(const std::string& line);
    std::string ApplyAddresses();

    std::vector<Camera> m_cams;
    std::string m_ifName, m_ctlPath, m_logPath;
    int m_ifIndex = 0;
    int m_udp = -1, m_ctl = -1;
    FILE* m_log = nullptr;
    std::multimap<int64_t, Event> m_events;
    int64_t m_lastPacedUs = 0;  // when the last paced answer left
    std::set<std::pair<uint32_t, int>> m_applied;  // addresses on the interface
};

}  // namespace simcam
