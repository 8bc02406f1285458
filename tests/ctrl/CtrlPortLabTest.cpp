// GVCP control channel against the simulated camera: access status, register
// lists and memory, their limits, and acknowledges that are late, noisy,
// truncated or failing.

#include "AppException.h"
#include "GVCPCtrlPort.h"
#include "IFeaturePort.h"
#include "InstanceFactory.h"

#include "Lab.h"
#include "Wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using GenICam::Client::CAppException;
using GenICam::Client::CGVCPCtrlPort;
using GenICam::Client::CInstanceFactory;
using GenICam::Client::IFeaturePort;
using kestrel::lab::CameraSettings;
using kestrel::lab::Datagram;
using kestrel::lab::Be16;
using kestrel::lab::Be32;
using kestrel::lab::Lab;

namespace {

// Command codes as Commands reads them from bytes 2-3 of each datagram. The tests use them to pick
// out the datagrams of one command.
const uint16_t kReadReg = 0x0080;
const uint16_t kWriteReg = 0x0082;
const uint16_t kReadMem = 0x0084;
const uint16_t kWriteMem = 0x0086;

// Addresses in host byte order for the port factory. They match the interface and camera addresses
// given to the lab in SetUp.
const unsigned int kHostIp = 0xC0A83201u;    // 192.168.50.1
const unsigned int kCameraIp = 0xC0A83214u;  // 192.168.50.20

// Formats a number the way the lab prints register values: lowercase hexadecimal with 0x and no
// leading zeros, so 7 gives "0x7" and 0xA0B0C0D0 gives "0xa0b0c0d0". The buffer holds the longest
// result, "0x" plus eight digits plus the terminator.
std::string Hex32(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", v);
    return text;
}

// Encodes bytes in the "hex:" form the lab uses for memory values, two lowercase digits per byte;
// {0x01, 0xAB} gives "hex:01ab".
std::string HexBytes(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text = "hex:";
    for (uint8_t b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Repeatable test data. Because 7 is odd, i*7 passes through all 256 byte values every 256 bytes.
// The i>>8 term shifts each following block by one, so two 512-byte chunks never hold the same
// bytes; seed 1 gives 13 at i=0 and 14 at i=256. Each step of the seed shifts the whole pattern by
// 13.
std::vector<uint8_t> Pattern(size_t n, unsigned int seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
    return bytes;
}

// Runs `call` and checks that it throws CAppException with this code and message.
void ExpectAppException(const std::function<void()>& call, int code, const std::string& message)
{
    // Only CAppException is caught, so any other exception leaves the function and gtest fails the
    // test. Both the numeric code and the full text of what() must match.
    try
    {
        call();
        ADD_FAILURE() << "no exception, expected " << message;
    }
    catch (CAppException& e)
    {
        EXPECT_EQ(code, e.GetErrorCode()) << e.what();
        EXPECT_EQ(message, e.what());
    }
}

// Runs `call` on a thread of its own and ends the whole test binary when it
// has not returned within `boundMs`: a transfer that loops without progress
// must fail the test, not hang it (the lab wrapper removes the namespaces).
void RunBounded(const std::function<void()>& call, int boundMs)
{
    // The packaged task stores any exception thrown by call in the future, and done.get() rethrows
    // it on this thread. That is what lets tests wrap RunBounded in ExpectAppException.
    std::packaged_task<void()> task(call);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    // std::_Exit ends the process without unwinding. The runner thread is still blocked and
    // joinable here, so joining it would hang, and destroying it unjoined would call
    // std::terminate.
    if (done.wait_for(std::chrono::milliseconds(boundMs)) != std::future_status::ready)
    {
        std::fprintf(stderr, "call did not return within %d ms\n", boundMs);
        std::_Exit(1);
    }
    runner.join();
    done.get();
}

// The port comes from CInstanceFactory, so the unique_ptr hands it back to the factory's destroy
// function instead of calling delete.
struct PortDeleter
{
    void operator()(CGVCPCtrlPort* port) const { CInstanceFactory::DestoryGVCPCtrlPortIntstance(port); }
};
using PortPtr = std::unique_ptr<CGVCPCtrlPort, PortDeleter>;

// Camera defaults restored before every case of a table.
const CameraSettings kCtrlDefaults = {
    {"ccp", "0"},
    {"ctrl_status", "0"},
    {"ctrl_data_on_error", "0"},
    {"readreg_max_values", "-1"},
    {"readmem_max", "-1"},
    {"writereg_ack_count", "-1"},
    {"writemem_ack_count", "-1"},
    {"ctrl_ack_len", "-1"},
    {"ctrl_ack_pad", "0"},
    {"ctrl_silent", "0"},
    {"ctrl_ignore", "0"},
    {"ctrl_delay_ms", "0"},
    {"ctrl_noise", ""},
};

class CtrlPortLab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int segment = m_lab.AddSegment();
        m_lab.AddHostInterface(segment, "eth0", "192.168.50.1/24");
        m_group = m_lab.AddCameras(segment, {{{"mac", "02:00:00:00:50:20"}, {"ip", "192.168.50.20"}}});
        // The host scope is entered before the port is created, and TearDown releases the two in
        // the reverse order.
        m_scope.reset(new Lab::HostScope(m_lab));
        m_port.reset(CInstanceFactory::CreateGVCPCtrlPortIntstance(kHostIp, kCameraIp, "eth0"));
    }

    void TearDown() override
    {
        // The port is destroyed while the host scope still exists.
        m_port.reset();
        m_scope.reset();
    }

    // Changes only the named settings of camera 0; every other setting keeps its current value.
    void Set(const CameraSettings& settings) { m_lab.SetCamera(m_group, 0, settings); }

    // First restores every entry of kCtrlDefaults, so a status, limit or silence set by an earlier
    // table case does not carry over. Then it applies the case's own settings and drops the
    // datagrams recorded so far, so Commands sees only this case's traffic.
    void Reset(const CameraSettings& settings = {})
    {
        Set(kCtrlDefaults);
        if (!settings.empty())
            Set(settings);
        m_lab.ClearReceived(m_group);
    }

    // Control commands of one code that the camera received, in order.
    std::vector<Datagram> Commands(uint16_t code)
    {
        // Keeps datagrams sent to port 3956 that hold at least the 8-byte header, whose bytes 2-3
        // carry the command code. Shorter datagrams are never counted.
        std::vector<Datagram> found;
        for (const Datagram& d : m_lab.Received(m_group))
            if (d.dstPort == 3956 && d.bytes.size() >= 8 && Be16(d.bytes, 2) == code)
                found.push_back(d);
        return found;
    }

    // Sum over the four command kinds; zero shows that nothing was sent to the camera's control
    // port.
    size_t AllCommands()
    {
        return Commands(kReadReg).size() + Commands(kWriteReg).size() + Commands(kReadMem).size() +
               Commands(kWriteMem).size();
    }

    int AccessStatus()
    {
        // Starts at -1, so a call that leaves the value unset shows up as -1 rather than as a
        // valid status.
        int status = -1;
        m_port->GetAccessStatus(status);
        return status;
    }

    Lab m_lab;
    int m_group = -1;
    std::unique_ptr<Lab::HostScope> m_scope;
    PortPtr m_port;
};

} // namespace

// ---------------------------------------------------------------------------
// Access status
// ---------------------------------------------------------------------------

TEST_F(CtrlPortLab, AccessStatusFollowsTheCcpRegisterAndTheAckStatus)
{
    struct Case
    {
        CameraSettings settings;
        int status;
    };
    // Each entry pairs camera settings with the status GetAccessStatus must return. The
    // readreg_status entries change only the acknowledge status, with ccp left at the default 0.
    // ctrl_data_on_error decides whether a failing acknowledge still carries the register value.
    const Case cases[] = {
        {{{"ccp", "0"}}, 1},
        {{{"ccp", "1"}}, 3},
        {{{"ccp", "2"}}, 2},
        {{{"ccp", "3"}}, 0},
        {{{"ccp", "0x00010000"}}, 0},
        {{{"readreg_status", "0x8006"}}, 3},
        {{{"readreg_status", "0x8006"}, {"ctrl_data_on_error", "1"}}, 3},
        {{{"readreg_status", "0xC000"}}, 1000},
        {{{"readreg_status", "0xC000"}, {"ctrl_data_on_error", "1"}}, 1000},
        {{{"readreg_status", "0x8001"}, {"ctrl_data_on_error", "1"}}, 0},
        {{{"readreg_status", "0x8FFF"}}, 0},
    };
    int lastId = -1;
    for (const Case& c : cases)
    {
        // Only the first entry of the settings names the trace, which is enough to tell the cases
        // apart.
        std::string what = c.settings.begin()->first + "=" + c.settings.begin()->second;
        SCOPED_TRACE(what);
        Reset(c.settings);
        EXPECT_EQ(c.status, AccessStatus());

        // One READREG of register 0x0A00, answered at once: no second attempt.
        std::vector<Datagram> sent = Commands(kReadReg);
        // Reset cleared earlier traffic, so exactly one READREG means the first answer settled the
        // exchange, failing statuses included.
        ASSERT_EQ(1u, sent.size());
        const std::vector<uint8_t>& b = sent[0].bytes;
        // 12 bytes are the 8-byte header plus one 32-bit address. Bytes 4-5 carry the payload
        // length 4, and bytes 8-11 carry the address.
        ASSERT_EQ(12u, b.size()) << Lab::Hex(b);
        EXPECT_EQ(0x42, b[0]);
        EXPECT_EQ(0x01, b[1]);
        EXPECT_EQ(4, Be16(b, 4));
        EXPECT_EQ(0x0A00u, Be32(b, 8));
        EXPECT_EQ(59001, sent[0].srcPort);
        EXPECT_EQ("192.168.50.1", sent[0].srcIp);
        // One request identifier per exchange, counting up.
        int id = Be16(b, 6);
        EXPECT_NE(0, id);
        // Ids must rise by one from case to case. The check is skipped in the first case, which
        // has no predecessor, and after 65535, where the next id cannot be lastId + 1.
        if (lastId >= 0 && lastId != 65535)
        {
            EXPECT_EQ(lastId + 1, id);
        }
        lastId = id;
    }
}

TEST_F(CtrlPortLab, SilentCameraGetsThreeIdenticalReadsHalfASecondApartThenUnknown)
{
    Reset({{"ctrl_silent", "1"}});
    // A silent camera makes the call wait out every attempt. Three attempts at the default 500 ms
    // time-out come to about 1500 ms; 1400 leaves room for timer slack, and 4000 catches extra
    // attempts or longer waits.
    int64_t start = Lab::NowMs();
    EXPECT_EQ(0, AccessStatus());
    int64_t took = Lab::NowMs() - start;
    EXPECT_GE(took, 1400);
    EXPECT_LT(took, 4000);

    std::vector<Datagram> sent = Commands(kReadReg);
    ASSERT_EQ(3u, sent.size());
    for (size_t i = 1; i < sent.size(); ++i)
    {
        // Each retry resends exactly the same bytes, request id included.
        EXPECT_EQ(sent[0].bytes, sent[i].bytes) << "attempt " << i;
        int64_t gap = sent[i].ms - sent[i - 1].ms;
        EXPECT_GE(gap, 450) << "attempt " << i;
        EXPECT_LE(gap, 1000) << "attempt " << i;
    }
}

TEST_F(CtrlPortLab, SuccessAckWithoutTheRegisterValueGivesUnknown)
{
    // ccp 0 would read as 1; an acknowledge that lacks the value must not.
    const CameraSettings cases[] = {
        {{"readreg_max_values", "0"}},
        {{"ctrl_ack_len", "8"}},
        {{"ctrl_ack_len", "11"}},
    };
    // Three cases: an acknowledge with no values, one cut to its 8-byte header, and one cut to 11
    // bytes, one short of header plus a 4-byte value.
    for (const CameraSettings& c : cases)
    {
        SCOPED_TRACE(c.begin()->first + "=" + c.begin()->second);
        Reset(c);
        EXPECT_EQ(0, AccessStatus());
    }
}

TEST_F(CtrlPortLab, SetPrivilegeWritesTheCcpRegister)
{
    Reset();
    // DEVICE_ACCESS_CONTROL reaches the camera as ccp value 2.
    m_port->SetPrivilege(GenICam::Client::DEVICE_ACCESS_CONTROL);
    EXPECT_EQ("0x2", m_lab.GetCameraValue(m_group, 0, "ccp"));
    std::vector<Datagram> sent = Commands(kWriteReg);
    ASSERT_EQ(1u, sent.size());
    // Bytes 8-15 of the WRITEREG are the register address 0x0A00 followed by the value 2, both
    // big-endian.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x02}),
              std::vector<uint8_t>(sent[0].bytes.begin() + 8, sent[0].bytes.end()));
    // Reading back gives 2, the status the access-status table maps ccp 2 to.
    EXPECT_EQ(2, AccessStatus());

    // Three ways to fail: status 0x8006 becomes code -1005, another failing status is passed on as
    // the code itself (0x8001 shows as 32769 in the message), and silence becomes -1011 once the
    // attempts run out.
    Reset({{"writereg_status", "0x8006"}});
    ExpectAppException([&] { m_port->SetPrivilege(GenICam::Client::DEVICE_ACCESS_EXCLUSIVE); }, -1005,
                       "{-1005}{SetPrivilege:line[495]}{When write CCP Register,the requested device is denied.}");
    Reset({{"writereg_status", "0x8001"}});
    ExpectAppException([&] { m_port->SetPrivilege(GenICam::Client::DEVICE_ACCESS_EXCLUSIVE); }, 0x8001,
                       "{32769}{__RecvWriteRegCmdAck:line[711]}{Device Return 0x8001}");
    Reset({{"ctrl_silent", "1"}});
    ExpectAppException([&] { m_port->SetPrivilege(GenICam::Client::DEVICE_ACCESS_EXCLUSIVE); }, -1011,
                       "{-1011}{SetPrivilege:line[502]}{When write CCP Register,timeout.}");
}

// ---------------------------------------------------------------------------
// Register lists
// ---------------------------------------------------------------------------

TEST_F(CtrlPortLab, RegistersAreWrittenAndReadInNetworkByteOrder)
{
    Reset({{"reg.0x0A04", "0x12345678"}});

    uint64_t addresses[] = {0x0100, 0x0104, 0x2000};
    // WriteRegList takes values in network byte order, and the camera stores the intended numbers.
    // ReadRegList also returns network order, hence the ntohl calls below.
    uint32_t values[] = {htonl(0x11223344u), htonl(0xA0B0C0D0u), htonl(7)};
    size_t count = 3;
    m_port->WriteRegList(addresses, values, &count);
    EXPECT_EQ(3u, count);
    EXPECT_EQ("0x11223344", m_lab.GetCameraValue(m_group, 0, "reg.0x0100"));
    EXPECT_EQ("0xa0b0c0d0", m_lab.GetCameraValue(m_group, 0, "reg.0x0104"));
    EXPECT_EQ("0x7", m_lab.GetCameraValue(m_group, 0, "reg.0x2000"));

    std::vector<Datagram> written = Commands(kWriteReg);
    ASSERT_EQ(1u, written.size());
    const std::vector<uint8_t>& w = written[0].bytes;
    // Three pairs of 8 bytes (address, value) make 24 payload bytes after the 8-byte header, so
    // the third pair starts at offset 8 + 2×8 = 24.
    ASSERT_EQ(8u + 24u, w.size());
    EXPECT_EQ(0x01, w[1]);
    EXPECT_EQ(24, Be16(w, 4));
    EXPECT_EQ(0x0100u, Be32(w, 8));
    EXPECT_EQ(0x11223344u, Be32(w, 12));
    EXPECT_EQ(0x2000u, Be32(w, 24));
    EXPECT_EQ(7u, Be32(w, 28));

    // Only the low 32 bits of an address go on the wire; reached through the
    // register interface the result is the same.
    uint64_t readAddresses[] = {0x0104, 0x0A04, 0x100000100ull};
    uint32_t read[3] = {0, 0, 0};
    count = 3;
    // Calls through the IFeaturePort base to show that the interface path gives the same results.
    IFeaturePort* feature = m_port.get();
    feature->ReadRegList(readAddresses, read, &count);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(0xA0B0C0D0u, ntohl(read[0]));
    EXPECT_EQ(0x12345678u, ntohl(read[1]));
    EXPECT_EQ(0x11223344u, ntohl(read[2]));
    std::vector<Datagram> reads = Commands(kReadReg);
    ASSERT_EQ(1u, reads.size());
    // The third address, 0x100000100, goes out as 0x0100 at offset 16 = 8 + 2×4, and it reads back
    // the value written to 0x0100.
    EXPECT_EQ(0x0100u, Be32(reads[0].bytes, 16));
}

TEST_F(CtrlPortLab, RegisterListsUpToTheirLimitsInOneDatagram)
{
    CameraSettings registers;
    // 135 registers at 0x1000, 0x1004, …, each with its own value 0xC0DE0000 + i, so a value in
    // the wrong slot would show.
    for (uint32_t i = 0; i < 135; ++i)
        registers["reg." + Hex32(0x1000 + 4 * i)] = Hex32(0xC0DE0000u + i);
    Reset(registers);

    std::vector<uint64_t> addresses(135);
    for (uint32_t i = 0; i < 135; ++i)
        addresses[i] = 0x1000 + 4 * i;
    std::vector<uint32_t> values(135, 0);
    size_t count = 135;
    m_port->ReadRegList(addresses.data(), values.data(), &count);
    ASSERT_EQ(135u, count);
    for (uint32_t i = 0; i < 135; ++i)
        EXPECT_EQ(0xC0DE0000u + i, ntohl(values[i])) << i;
    std::vector<Datagram> reads = Commands(kReadReg);
    ASSERT_EQ(1u, reads.size());
    // 8 + 135×4 = 548 bytes, the largest READREG, sent as one datagram.
    EXPECT_EQ(548u, reads[0].bytes.size());

    // 67 address/value pairs take 8 + 67×8 = 544 bytes.
    std::vector<uint32_t> toWrite(67);
    for (uint32_t i = 0; i < 67; ++i)
        toWrite[i] = htonl(0xBEEF0000u + i);
    count = 67;
    m_port->WriteRegList(addresses.data(), toWrite.data(), &count);
    EXPECT_EQ(67u, count);
    std::vector<Datagram> writes = Commands(kWriteReg);
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(544u, writes[0].bytes.size());
    EXPECT_EQ(Hex32(0xBEEF0000u + 66), m_lab.GetCameraValue(m_group, 0, "reg." + Hex32(0x1000 + 4 * 66)));
    // Register index 67 was not among those written, so it keeps its preset value. This shows that
    // exactly the first 67 addresses were written.
    EXPECT_EQ(Hex32(0xC0DE0000u + 67), m_lab.GetCameraValue(m_group, 0, "reg." + Hex32(0x1000 + 4 * 67)));
}

TEST_F(CtrlPortLab, BadRegisterArgumentsFailBeforeAnythingIsSent)
{
    Reset();
    // 140 entries, so the buffers are large enough for the over-limit counts 136 and 68.
    std::vector<uint64_t> addresses(140);
    for (size_t i = 0; i < addresses.size(); ++i)
        addresses[i] = 0x1000 + 4 * i;
    std::vector<uint32_t> values(140, 0);
    uint64_t misaligned[] = {0x0A00, 0x0A04, 0x0A02};

    struct Case
    {
        const char* what;
        std::function<void(size_t*)> call;
        size_t count;
        int code;
        const char* message;
    };
    // Each case gives a call, the count passed in, and the expected code and message.
    const Case cases[] = {
        {"read 136", [&](size_t* n) { m_port->ReadRegList(addresses.data(), values.data(), n); }, 136, -1009,
         "{-1009}{__SendReadRegCmd:line[255]}{Read too many Registers,Max Num is 135!}"},
        {"read 0", [&](size_t* n) { m_port->ReadRegList(addresses.data(), values.data(), n); }, 0, -1009,
         "{-1009}{__SendReadRegCmd:line[246]}{Invalid parameter .}"},
        {"read no addresses", [&](size_t* n) { m_port->ReadRegList(nullptr, values.data(), n); }, 1, -1009,
         "{-1009}{__SendReadRegCmd:line[246]}{Invalid parameter .}"},
        {"write 68", [&](size_t* n) { m_port->WriteRegList(addresses.data(), values.data(), n); }, 68, -1009,
         "{-1009}{__SendWriteRegCmd:line[619]}{Write too many Registers,Max Num is 67!}"},
        {"write 0", [&](size_t* n) { m_port->WriteRegList(addresses.data(), values.data(), n); }, 0, -1009,
         "{-1009}{__SendWriteRegCmd:line[613]}{Invalid parameter.}"},
        {"write no values", [&](size_t* n) { m_port->WriteRegList(addresses.data(), nullptr, n); }, 1, -1009,
         "{-1009}{__SendWriteRegCmd:line[613]}{Invalid parameter.}"},
        {"read misaligned third", [&](size_t* n) { m_port->ReadRegList(misaligned, values.data(), n); }, 3, -1015,
         "{-1015}{__CheckAddr:line[133]}{ui64Addr = 0xA02,is not multiple of 4.}"},
        {"write misaligned third", [&](size_t* n) { m_port->WriteRegList(misaligned, values.data(), n); }, 3,
         -1015, "{-1015}{__CheckAddr:line[133]}{ui64Addr = 0xA02,is not multiple of 4.}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        size_t count = c.count;
        ExpectAppException([&] { c.call(&count); }, c.code, c.message);
        // A rejected call sets the count to 0, whatever it was before.
        EXPECT_EQ(0u, count);
    }
    // A null count pointer has no count to check, so these two cases sit outside the table.
    ExpectAppException([&] { m_port->ReadRegList(addresses.data(), values.data(), nullptr); }, -1009,
                       "{-1009}{ReadRegList:line[156]}{Invalid parameter.}");
    ExpectAppException([&] { m_port->WriteRegList(addresses.data(), values.data(), nullptr); }, -1009,
                       "{-1009}{WriteRegList:line[529]}{Invalid parameter.}");
    // None of the rejections above put anything on the wire.
    EXPECT_EQ(0u, AllCommands());

    // Values missing: the command goes out, the wait for its answer refuses.
    size_t count = 1;
    // The value buffer is checked only when the answer is received, after the command has already
    // gone out.
    ExpectAppException([&] { m_port->ReadRegList(addresses.data(), nullptr, &count); }, -1009,
                       "{-1009}{__RecvReadRegCmdAck:line[313]}{Invalid parameter.}");
    EXPECT_EQ(1u, Commands(kReadReg).size());
}

TEST_F(CtrlPortLab, ReadReportsOnlyTheValuesThatArrivedAndNothingBeyond)
{
    Reset({{"reg.0x0100", "0x1"}, {"reg.0x0104", "0x2"}, {"readreg_max_values", "2"}});
    uint64_t addresses[] = {0x0100, 0x0104, 0x0108, 0x010C, 0x0110};
    // Five slots are asked for, plus 16 sentinel words. Untouched sentinels show that nothing was
    // written past the values that arrived.
    uint32_t values[5 + 16];
    std::fill(std::begin(values), std::end(values), 0xA5A5A5A5u);
    size_t count = 5;
    m_port->ReadRegList(addresses, values, &count);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(1u, ntohl(values[0]));
    EXPECT_EQ(2u, ntohl(values[1]));
    for (size_t i = 2; i < 5 + 16; ++i)
        EXPECT_EQ(0xA5A5A5A5u, values[i]) << i;

    // Bytes after the values are cut at the registers asked for.
    Reset({{"reg.0x0100", "0x1"}, {"ctrl_ack_pad", "64"}});
    // The 64 pad bytes after the single value would fill 16 more words if they were copied.
    uint32_t one[1 + 16];
    std::fill(std::begin(one), std::end(one), 0xA5A5A5A5u);
    count = 1;
    m_port->ReadRegList(addresses, one, &count);
    EXPECT_EQ(1u, count);
    EXPECT_EQ(1u, ntohl(one[0]));
    for (size_t i = 1; i < 1 + 16; ++i)
        EXPECT_EQ(0xA5A5A5A5u, one[i]) << i;
}

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------

TEST_F(CtrlPortLab, MemoryTransfersSplitIntoChunksOfAtMost512Bytes)
{
    Reset();
    const uint64_t base = 0x10000;
    // 1300 bytes split into chunks of 512 + 512 + 276.
    std::vector<uint8_t> data = Pattern(1300, 1);
    size_t length = data.size();
    m_port->WriteMem(base, data.data(), &length);
    EXPECT_EQ(1300u, length);
    // The lab's memory key is mem.<address>.<length>, which returns that many bytes from that
    // address in hex form.
    EXPECT_EQ(HexBytes(data), m_lab.GetCameraValue(m_group, 0, "mem.0x10000.1300"));

    std::vector<Datagram> writes = Commands(kWriteMem);
    ASSERT_EQ(3u, writes.size());
    const size_t chunks[] = {512, 512, 276};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& b = writes[i].bytes;
        // A WRITEMEM is 8 header bytes, a 4-byte address and the data. Its length field covers
        // address plus data, so the last chunk has 276 + 4 = 280.
        ASSERT_EQ(12 + chunks[i], b.size());
        EXPECT_EQ(chunks[i] + 4, Be16(b, 4));
        EXPECT_EQ(base + 512 * i, Be32(b, 8));
        EXPECT_TRUE(std::equal(b.begin() + 12, b.end(), data.begin() + 512 * i));
        if (i > 0)
        {
            // Request ids rise by one per chunk; the uint16_t cast matches the 16-bit field when
            // it wraps.
            EXPECT_EQ(static_cast<uint16_t>(Be16(writes[i - 1].bytes, 6) + 1), Be16(b, 6));
        }
    }

    // 32 extra bytes of 0x5A after the 1300 show whether the read writes past the requested
    // length.
    std::vector<uint8_t> back(1300 + 32, 0x5A);
    length = 1300;
    m_port->ReadMem(base, back.data(), &length);
    EXPECT_EQ(1300u, length);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 1300, back.end(), [](uint8_t b) { return b == 0x5A; }));

    std::vector<Datagram> reads = Commands(kReadMem);
    ASSERT_EQ(3u, reads.size());
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& b = reads[i].bytes;
        // A READMEM is 16 bytes: the header with length 8, the address at 8, zero at 12-13 and the
        // byte count at 14-15.
        ASSERT_EQ(16u, b.size());
        EXPECT_EQ(8, Be16(b, 4));
        EXPECT_EQ(base + 512 * i, Be32(b, 8));
        EXPECT_EQ(0, Be16(b, 12));
        EXPECT_EQ(chunks[i], Be16(b, 14));
    }
}

TEST_F(CtrlPortLab, ShortChunksShrinkTheFollowingChunksAndTheTransferStillCompletes)
{
    std::vector<uint8_t> data = Pattern(1300, 2);
    // readmem_max makes the camera answer at most 100 bytes per READMEM.
    Reset({{"mem.0x20000", HexBytes(data)}, {"readmem_max", "100"}});

    std::vector<uint8_t> back(1300, 0);
    size_t length = back.size();
    // Runs bounded, because a transfer that stopped advancing would otherwise loop for ever.
    RunBounded([&] { m_port->ReadMem(0x20000, back.data(), &length); }, 20000);
    EXPECT_EQ(1300u, length);
    EXPECT_EQ(data, back);

    // After a short chunk the next chunks ask for that size while at least
    // 512 bytes remain, then for what remains.
    std::vector<Datagram> reads = Commands(kReadMem);
    ASSERT_GE(reads.size(), 3u);
    // The first request asks for a full 512. After its 100-byte answer, the second asks for 100.
    EXPECT_EQ(512, Be16(reads[0].bytes, 14));
    EXPECT_EQ(100, Be16(reads[1].bytes, 14));
    size_t offset = 0;
    for (const Datagram& d : reads)
    {
        EXPECT_EQ(0x20000u + offset, Be32(d.bytes, 8));
        // Each answer carries min(100, requested) bytes, so the running sum gives the address of
        // the next request. The total of 1300 shows there is no gap and no overlap.
        offset += std::min<size_t>(100, Be16(d.bytes, 14));
    }
    EXPECT_EQ(1300u, offset);

    // A WRITEMEM acknowledged short is continued from where the camera says it stopped.
    std::vector<uint8_t> other = Pattern(1300, 3);
    // Every WRITEMEM is acknowledged as only 100 bytes written, so the writer has to continue from
    // there.
    Reset({{"writemem_ack_count", "100"}});
    length = other.size();
    RunBounded([&] { m_port->WriteMem(0x30000, other.data(), &length); }, 20000);
    EXPECT_EQ(1300u, length);
    EXPECT_EQ(HexBytes(other), m_lab.GetCameraValue(m_group, 0, "mem.0x30000.1300"));
}

TEST_F(CtrlPortLab, MemoryArgumentEdges)
{
    Reset();
    unsigned char buffer[16] = {0};
    size_t length = 16;
    ExpectAppException([&] { m_port->ReadMem(0x10002, buffer, &length); }, -1015,
                       "{-1015}{__CheckAddr:line[133]}{ui64Addr = 0x10002,is not multiple of 4.}");
    EXPECT_EQ(16u, length);
    ExpectAppException([&] { m_port->WriteMem(0x10001, buffer, &length); }, -1015,
                       "{-1015}{__CheckAddr:line[133]}{ui64Addr = 0x10001,is not multiple of 4.}");
    EXPECT_EQ(16u, length);
    ExpectAppException([&] { m_port->ReadMem(0x10000, nullptr, &length); }, -1009,
                       "{-1009}{ReadMem:line[773]}{Invalid parameter.}");
    ExpectAppException([&] { m_port->WriteMem(0x10000, buffer, nullptr); }, -1009,
                       "{-1009}{WriteMem:line[1095]}{Invalid parameter.}");

    length = 0;
    m_port->ReadMem(0x10000, buffer, &length);
    EXPECT_EQ(0u, length);
    m_port->WriteMem(0x10000, buffer, &length);
    EXPECT_EQ(0u, length);
    EXPECT_EQ(0u, AllCommands());
}

TEST_F(CtrlPortLab, MemoryTransferWithoutProgressOrWithAnOvercountEnds)
{
    std::vector<uint8_t> data = Pattern(1300, 4);
    struct Case
    {
        const char* what;
        CameraSettings settings;
        size_t length;
        int code;
        const char* message;
        size_t reported;
    };
    // The reported length counts only bytes properly acknowledged: 0 when nothing was written, the
    // 512 actually sent when the camera claims 600, and 100 when it claims 101 of 100.
    const Case cases[] = {
        {"nothing written", {{"writemem_ack_count", "0"}}, 1300, -1010,
         "{-1010}{WriteMem:line[1119]}{Device acknowledged 0 of 512 bytes.}", 0},
        {"more written than sent", {{"writemem_ack_count", "600"}}, 1300, -1010,
         "{-1010}{WriteMem:line[1119]}{Device acknowledged 600 of 512 bytes.}", 512},
        {"more written than sent, short transfer", {{"writemem_ack_count", "101"}}, 100, -1010,
         "{-1010}{WriteMem:line[1119]}{Device acknowledged 101 of 100 bytes.}", 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset(c.settings);
        size_t length = c.length;
        // RunBounded ends the binary if the call loops. Its rethrown exception reaches
        // ExpectAppException through the future.
        ExpectAppException([&] { RunBounded([&] { m_port->WriteMem(0x40000, data.data(), &length); }, 10000); },
                           c.code, c.message);
        EXPECT_EQ(c.reported, length);
        EXPECT_EQ(1u, Commands(kWriteMem).size());
    }

    // A READMEM success acknowledge without data is no answer: three attempts, then time-out.
    Reset({{"readmem_max", "0"}});
    // 64 bytes asked for plus 16 sentinel bytes of 0x5A.
    std::vector<uint8_t> buffer(64 + 16, 0x5A);
    size_t length = 64;
    ExpectAppException([&] { RunBounded([&] { m_port->ReadMem(0x40000, buffer.data(), &length); }, 10000); },
                       -1011, "{-1011}{__ReadMemLimited:line[908]}{ Timeout !}");
    // No data arrived, so the length is 0. The three attempts are identical, and the sentinel
    // check shows nothing was copied.
    EXPECT_EQ(0u, length);
    std::vector<Datagram> reads = Commands(kReadMem);
    ASSERT_EQ(3u, reads.size());
    EXPECT_EQ(reads[0].bytes, reads[2].bytes);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0x5A; }));

    // Padding after the data never lands beyond the chunk asked for.
    Reset({{"mem.0x40000", "hex:0102030405060708"}, {"ctrl_ack_pad", "64"}});
    // Refills the sentinels before the padded read.
    std::fill(buffer.begin(), buffer.end(), 0x5A);
    length = 8;
    m_port->ReadMem(0x40000, buffer.data(), &length);
    EXPECT_EQ(8u, length);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}),
              std::vector<uint8_t>(buffer.begin(), buffer.begin() + 8));
    EXPECT_TRUE(std::all_of(buffer.begin() + 8, buffer.end(), [](uint8_t b) { return b == 0x5A; }));
}

// ---------------------------------------------------------------------------
// Acknowledges: failing, noisy, late, truncated
// ---------------------------------------------------------------------------

TEST_F(CtrlPortLab, FailingAckStatusEndsTheExchangeAtOnce)
{
    uint64_t address = 0x0100;
    uint32_t value = htonl(5);
    std::vector<uint8_t> data = Pattern(64, 5);
    struct Case
    {
        const char* what;
        CameraSettings settings;
        std::function<void()> call;
        int code;
        const char* message;
        uint16_t command;
    };
    // Each case fails with a single command, with no retry. Status 0x8006 maps to -1005, and any
    // other failing status is passed on as the code.
    const Case cases[] = {
        {"READREG denied", {{"readreg_status", "0x8006"}},
         [&] { size_t n = 1; m_port->ReadRegList(&address, &value, &n); },
         -1005, "{-1005}{__RecvReadRegCmdAck:line[364]}{The access to the requested device is denied.}", kReadReg},
        {"READREG device status", {{"readreg_status", "0x8001"}},
         [&] { size_t n = 1; m_port->ReadRegList(&address, &value, &n); },
         0x8001, "{32769}{__RecvReadRegCmdAck:line[369]}{Device Return 0x8001}", kReadReg},
        {"WRITEREG denied", {{"writereg_status", "0x8006"}},
         [&] { size_t n = 1; m_port->WriteRegList(&address, &value, &n); },
         -1005, "{-1005}{__RecvWriteRegCmdAck:line[706]}{The access to the requested device is denied.}", kWriteReg},
        {"READMEM denied", {{"readmem_status", "0x8006"}},
         [&] { std::vector<uint8_t> b(64); size_t n = 64; m_port->ReadMem(0x100, b.data(), &n); },
         -1005, "{-1005}{__RecvReadMemCmdAck:line[1028]}{The access to the requested device is denied.}", kReadMem},
        {"WRITEMEM device status", {{"writemem_status", "0xC000"}},
         [&] { size_t n = 64; m_port->WriteMem(0x100, data.data(), &n); },
         0xC000, "{49152}{__RecvWriteMemCmdAck:line[1338]}{Device Return 0xC000}", kWriteMem},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset(c.settings);
        ExpectAppException(c.call, c.code, c.message);
        EXPECT_EQ(1u, Commands(c.command).size());
    }

    // A failing READMEM acknowledge that carries data leaves it with the caller,
    // and the length counts it.
    Reset({{"mem.0x100", HexBytes(data)}, {"readmem_status", "0x8001"}, {"ctrl_data_on_error", "1"}});
    // With ctrl_data_on_error the failing acknowledge carries the memory contents. The buffer
    // receives them, and the length counts all 64 bytes despite the exception.
    std::vector<uint8_t> buffer(64, 0);
    size_t length = 64;
    ExpectAppException([&] { m_port->ReadMem(0x100, buffer.data(), &length); }, 0x8001,
                       "{32769}{__RecvReadMemCmdAck:line[1033]}{Device Return 0x8001}");
    EXPECT_EQ(64u, length);
    EXPECT_EQ(data, buffer);

    // The register count is 0 after a failing acknowledge, even one with values.
    Reset({{"readreg_status", "0x8001"}, {"ctrl_data_on_error", "1"}});
    // Unlike memory, a failing register acknowledge leaves the count at 0.
    size_t count = 1;
    ExpectAppException([&] { m_port->ReadRegList(&address, &value, &count); }, 0x8001,
                       "{32769}{__RecvReadRegCmdAck:line[369]}{Device Return 0x8001}");
    EXPECT_EQ(0u, count);
}

TEST_F(CtrlPortLab, NoiseBeforeTheAckIsSkipped)
{
    std::vector<uint8_t> data = Pattern(600, 6);
    // ctrl_noise makes the camera send the listed kinds of bad datagrams ahead of each real
    // acknowledge.
    Reset({{"reg.0x0100", "0x99"}, {"ctrl_noise", "wrong_id,wrong_answer,short,garbage"}});

    uint64_t address = 0x0100;
    uint32_t value = 0;
    size_t count = 1;
    m_port->ReadRegList(&address, &value, &count);
    EXPECT_EQ(1u, count);
    EXPECT_EQ(0x99u, ntohl(value));

    uint32_t newValue = htonl(0x77);
    count = 1;
    m_port->WriteRegList(&address, &newValue, &count);
    EXPECT_EQ(1u, count);

    size_t length = data.size();
    // 600 bytes split into 512 + 88, so two WRITEMEM and two READMEM commands.
    m_port->WriteMem(0x50000, data.data(), &length);
    EXPECT_EQ(600u, length);
    std::vector<uint8_t> back(600, 0);
    length = back.size();
    m_port->ReadMem(0x50000, back.data(), &length);
    EXPECT_EQ(600u, length);
    EXPECT_EQ(data, back);

    // AccessStatus adds the second READREG counted below, next to the one from ReadRegList.
    EXPECT_EQ(1, AccessStatus());
    // Every exchange was settled by its first attempt.
    EXPECT_EQ(2u, Commands(kReadReg).size());
    EXPECT_EQ(1u, Commands(kWriteReg).size());
    EXPECT_EQ(2u, Commands(kWriteMem).size());
    EXPECT_EQ(2u, Commands(kReadMem).size());
}

TEST_F(CtrlPortLab, ALateAnswerToAnEarlierAttemptIsAccepted)
{
    const CameraSettings cases[] = {
        {{"ctrl_delay_ms", "700"}},  // answers the first attempt during the second
        {{"ctrl_ignore", "1"}},      // answers only the second attempt
    };
    for (const CameraSettings& c : cases)
    {
        SCOPED_TRACE(c.begin()->first);
        Reset(c);
        // The register is set after Reset so that the defaults cannot overwrite it.
        Set({{"reg.0x0100", "0x4242"}});
        uint64_t address = 0x0100;
        uint32_t value = 0;
        size_t count = 1;
        int64_t start = Lab::NowMs();
        m_port->ReadRegList(&address, &value, &count);
        int64_t took = Lab::NowMs() - start;
        EXPECT_EQ(1u, count);
        EXPECT_EQ(0x4242u, ntohl(value));
        // At least one 500 ms time-out (450 with slack) passed, and less than the three a full
        // failure takes.
        EXPECT_GE(took, 450);
        EXPECT_LT(took, 1400);
        std::vector<Datagram> sent = Commands(kReadReg);
        // Exactly two identical attempts, same request id included, which is why a late answer to
        // the first attempt still matches.
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(sent[0].bytes, sent[1].bytes);
    }
}

TEST_F(CtrlPortLab, TruncatedAcksDoNotMatch)
{
    uint64_t address = 0x0100;
    uint32_t value = htonl(1);
    std::vector<uint8_t> data = Pattern(64, 7);
    struct Case
    {
        const char* what;
        CameraSettings settings;
        std::function<void()> call;
        const char* message;
        uint16_t command;
    };
    // Lengths 6 and 7 are shorter than the 8-byte header, and 10 and 11 end before the count
    // field. Each is treated as no answer, so three identical attempts are followed by -1011.
    const Case cases[] = {
        {"READREG ack shorter than the header", {{"ctrl_ack_len", "6"}},
         [&] { size_t n = 1; m_port->ReadRegList(&address, &value, &n); },
         "{-1011}{ReadRegList:line[223]}{ Timeout !}", kReadReg},
        {"WRITEREG ack without its count", {{"ctrl_ack_len", "10"}},
         [&] { size_t n = 1; m_port->WriteRegList(&address, &value, &n); },
         "{-1011}{WriteRegList:line[590]}{ Timeout !}", kWriteReg},
        {"WRITEMEM ack without its count", {{"ctrl_ack_len", "11"}},
         [&] { size_t n = 64; m_port->WriteMem(0x100, data.data(), &n); },
         "{-1011}{__WriteMemLimited:line[1230]}{ Timeout !}", kWriteMem},
        {"READMEM ack shorter than the header", {{"ctrl_ack_len", "7"}},
         [&] { std::vector<uint8_t> b(64); size_t n = 64; m_port->ReadMem(0x100, b.data(), &n); },
         "{-1011}{__ReadMemLimited:line[908]}{ Timeout !}", kReadMem},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset(c.settings);
        ExpectAppException(c.call, -1011, c.message);
        std::vector<Datagram> sent = Commands(c.command);
        ASSERT_EQ(3u, sent.size());
        EXPECT_EQ(sent[0].bytes, sent[2].bytes);
    }

    // A failing acknowledge needs only its header to count.
    Reset({{"writereg_status", "0x8006"}, {"ctrl_ack_len", "8"}});
    // A failing acknowledge cut to its 8-byte header is accepted at once, so only one WRITEREG
    // goes out.
    size_t count = 1;
    ExpectAppException([&] { m_port->WriteRegList(&address, &value, &count); }, -1005,
                       "{-1005}{__RecvWriteRegCmdAck:line[706]}{The access to the requested device is denied.}");
    EXPECT_EQ(1u, Commands(kWriteReg).size());
}

TEST_F(CtrlPortLab, RetryAndTimeoutSettingsBoundTheAttempts)
{
    unsigned int value = 0;
    // Defaults: three attempts, each waiting 500 ms.
    m_port->GetCmdRetryTimes(value);
    EXPECT_EQ(3u, value);
    m_port->GetCmdTimeout(value);
    EXPECT_EQ(500u, value);

    Reset();
    uint64_t addresses[] = {0x0100, 0x0104, 0x0108};
    uint32_t values[3] = {0, 0, 0};

    // With zero retries nothing is sent, and the call fails at once with time-out and count 0.
    m_port->SetCmdRetryTimes(0);
    size_t count = 3;
    ExpectAppException([&] { m_port->ReadRegList(addresses, values, &count); }, -1011,
                       "{-1011}{ReadRegList:line[223]}{ Timeout !}");
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, AllCommands());

    // With no time to wait every attempt still sends the whole command.
    m_port->SetCmdRetryTimes(3);
    // A zero time-out still sends every attempt but waits for none.
    m_port->SetCmdTimeout(0);
    count = 3;
    ExpectAppException([&] { m_port->ReadRegList(addresses, values, &count); }, -1011,
                       "{-1011}{ReadRegList:line[223]}{ Timeout !}");
    EXPECT_EQ(0u, count);
    // The call can return before the lab has recorded its datagrams, so this waits up to 2000 ms
    // for three of them. The result is then recounted through Commands.
    std::vector<Datagram> sent = m_lab.WaitReceived(
        m_group, [](const std::vector<Datagram>& d) { return d.size() >= 3; }, 2000, false);
    sent = Commands(kReadReg);
    ASSERT_EQ(3u, sent.size());
    // Each attempt carries the full payload, 3 addresses × 4 = 12 bytes.
    for (const Datagram& d : sent)
        EXPECT_EQ(12, Be16(d.bytes, 4));

    // The port is usable again with a real time-out; stale answers are skipped.
    m_port->SetCmdTimeout(500);
    // Answers to the three earlier attempts may still arrive. Getting 0x31 shows the port took the
    // answer to this exchange.
    Set({{"reg.0x0100", "0x31"}});
    count = 1;
    m_port->ReadRegList(addresses, values, &count);
    EXPECT_EQ(1u, count);
    EXPECT_EQ(0x31u, ntohl(values[0]));
}

TEST_F(CtrlPortLab, ConcurrentExchangesOnOnePortDoNotMix)
{
    // Eight registers from 0x3000 to 0x301C with values 0x5000 + i, so every address has a value
    // no other address shares.
    CameraSettings registers;
    for (uint32_t i = 0; i < 8; ++i)
        registers["reg." + Hex32(0x3000 + 4 * i)] = Hex32(0x5000 + i);
    Reset(registers);

    std::atomic<int> wrong(0);
    std::atomic<int> failed(0);
    // Thread a reads registers 0-3 and thread b reads 4-7, 25 rounds each. An answer delivered to
    // the wrong thread would show up as a value from the other range.
    auto worker = [&](uint32_t first) {
        for (int round = 0; round < 25; ++round)
        {
            uint64_t addresses[4];
            uint32_t values[4] = {0, 0, 0, 0};
            for (uint32_t i = 0; i < 4; ++i)
                addresses[i] = 0x3000 + 4 * (first + i);
            size_t count = 4;
            try
            {
                m_port->ReadRegList(addresses, values, &count);
            }
            catch (...)
            {
                // An exception is counted and the round skipped, so its values are not compared.
                ++failed;
                continue;
            }
            for (uint32_t i = 0; i < 4; ++i)
                if (count != 4 || ntohl(values[i]) != 0x5000 + first + i)
                    ++wrong;
        }
    };
    std::thread a(worker, 0);
    std::thread b(worker, 4);
    a.join();
    b.join();
    EXPECT_EQ(0, failed.load());
    EXPECT_EQ(0, wrong.load());
    // 2 threads × 25 rounds = 50 READREG commands, so every exchange was settled by its first
    // attempt and no answer meant for the other thread caused a retry.
    EXPECT_EQ(50u, Commands(kReadReg).size());
}
