// CUdpComm on the loopback interface only: nothing here leaves 127.0.0.1.
#include "AppException.h"
#include "Helper.h"
#include "UdpComm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace GenICam::Client;

namespace {
const unsigned int kLoopback = 0x7F000001;
const unsigned int kTestNet = 0xC0000201;  // 192.0.2.1, never a local address here

// Runs fn and returns the what() text of a CAppException it throws, or "(no exception)" if fn
// returns normally. Exceptions of any other type pass through to the test, so the tests can
// compare exact error texts.
std::string MessageOf(const std::function<void()>& fn)
{
    try
    {
        fn();
    }
    catch (CAppException& e)
    {
        return e.what();
    }
    return "(no exception)";
}

// A socket bound to an ephemeral loopback port.
unsigned short OpenOnLoopback(CUdpComm& udp)
{
    // Port 0 lets the system choose a free port, which GetHostPort reads back so that another
    // socket can address this one.
    udp.Open(kLoopback, 0, false, false);
    unsigned short nPort = 0;
    udp.GetHostPort(nPort);
    return nPort;
}

struct ReceiveResult
{
    std::vector<unsigned char> bytes;
    unsigned int fromIp = 0, fromPort = 0;
};

// Sizes the buffer to bufferLength, lets Receive store the datagram's length in nLen, then shrinks
// the vector to that length. For example, a 300-byte datagram read into a 256-byte buffer yields
// 256 bytes. A timeout thrown by Receive reaches the caller untouched, where MessageOf or
// EXPECT_THROW catches it.
ReceiveResult ReceiveOne(CUdpComm& udp, unsigned int bufferLength, unsigned int timeoutMs)
{
    ReceiveResult r;
    r.bytes.resize(bufferLength);
    unsigned int nLen = 0;
    udp.Receive(r.bytes.data(), bufferLength, &r.fromIp, &r.fromPort, &nLen, timeoutMs);
    r.bytes.resize(nLen);
    return r;
}
} // namespace

TEST(UdpComm, SeveralSocketsShareOnePortThroughAddressReuse)
{
    CUdpComm first, second, own;
    // The first socket takes a system-chosen port with both flags set. The second binds that same
    // port and the third binds it on loopback, which must succeed rather than fail as "address in
    // use".
    first.Open(0, 0, true, true);
    unsigned short nPort = 0;
    first.GetHostPort(nPort);
    ASSERT_NE(0, nPort);
    EXPECT_NO_THROW(second.Open(0, nPort, true, true));
    EXPECT_NO_THROW(own.Open(kLoopback, nPort, true, false));
    unsigned short nOwnPort = 0;
    own.GetHostPort(nOwnPort);
    EXPECT_EQ(nPort, nOwnPort);
    own.Close();
    second.Close();
    first.Close();
}

TEST(UdpComm, BindToForeignAddressFailsAndLeavesNothingOpen)
{
    CUdpComm udp;
    // Binding to an address that no local interface owns must fail. The following Send then
    // reports an invalid socket instead of a send error, which shows that the failed Open kept no
    // descriptor.
    EXPECT_EQ("{-1010}{Open:line[166]}{socket error 99}",  // EADDRNOTAVAIL
              MessageOf([&] { udp.Open(kTestNet, 0, true, false); }));
    unsigned char data[1] = {0};
    EXPECT_EQ("{-1001}{Send:line[216]}{UDPComm::Send, Invilid Socket !}",
              MessageOf([&] { udp.Send(data, 1, kLoopback, 9, NULL); }));
}

TEST(UdpComm, InvalidSocketAndNullArguments)
{
    CUdpComm closed;
    unsigned char buf[8] = {0};
    unsigned int a = 0, b = 0, c = 0;
    // A closed object rejects Send and Receive with the invalid-socket text before any argument is
    // checked.
    EXPECT_EQ("{-1001}{Send:line[216]}{UDPComm::Send, Invilid Socket !}",
              MessageOf([&] { closed.Send(buf, 1, kLoopback, 9, NULL); }));
    EXPECT_EQ("{-1001}{Receive:line[307]}{UDPComm::Receive, Invilid Socket !}",
              MessageOf([&] { closed.Receive(buf, 8, &a, &b, &c, 0); }));

    CUdpComm udp;
    OpenOnLoopback(udp);
    // On an open socket, a null data buffer or any one null output pointer gives the same
    // invalid-parameter text.
    EXPECT_EQ("{-1001}{Send:line[226]}{UDPComm::Send, Invilid Param !}",
              MessageOf([&] { udp.Send(NULL, 1, kLoopback, 9, NULL); }));
    const std::string strParam = "{-1001}{Receive:line[319]}{UDPComm::Receive, Invilid Param !}";
    EXPECT_EQ(strParam, MessageOf([&] { udp.Receive(NULL, 8, &a, &b, &c, 0); }));
    EXPECT_EQ(strParam, MessageOf([&] { udp.Receive(buf, 8, NULL, &b, &c, 0); }));
    EXPECT_EQ(strParam, MessageOf([&] { udp.Receive(buf, 8, &a, NULL, &c, 0); }));
    EXPECT_EQ(strParam, MessageOf([&] { udp.Receive(buf, 8, &a, &b, NULL, 0); }));

    udp.Close();
    // A second Close throws nothing. After Close the object again reports an invalid socket.
    udp.Close();  // harmless
    EXPECT_EQ("{-1001}{Send:line[216]}{UDPComm::Send, Invilid Socket !}",
              MessageOf([&] { udp.Send(buf, 1, kLoopback, 9, NULL); }));
}

TEST(UdpComm, ReceiveTimesOut)
{
    CUdpComm udp;
    OpenOnLoopback(udp);
    const std::string strTimeout = "{-1011}{Receive:line[349]}{The configuration could not be save !}";

    int64_t nStart = Helper::GetSystemCounterMs();
    // A timeout of 0 polls once and returns at once. A timeout of 300 waits at least 299 ms, which
    // allows for the counter's millisecond granularity, and less than 2000.
    EXPECT_EQ(strTimeout, MessageOf([&] { ReceiveOne(udp, 16, 0); }));
    EXPECT_LT(Helper::GetSystemCounterMs() - nStart, 100);

    nStart = Helper::GetSystemCounterMs();
    EXPECT_EQ(strTimeout, MessageOf([&] { ReceiveOne(udp, 16, 300); }));
    const int64_t nElapsed = Helper::GetSystemCounterMs() - nStart;
    EXPECT_GE(nElapsed, 299);
    EXPECT_LT(nElapsed, 2000);
}

TEST(UdpComm, LongDatagramIsCutToTheBufferAndSenderIsReported)
{
    CUdpComm rx, tx;
    const unsigned short nRxPort = OpenOnLoopback(rx);
    const unsigned short nTxPort = OpenOnLoopback(tx);

    std::vector<unsigned char> data(300);
    // The cast wraps at 256, so bytes 256..299 hold 0..43. The first 256 bytes, the only ones
    // compared, are 0..255.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i);
    unsigned int nSent = 0;
    tx.Send(data.data(), 300, kLoopback, nRxPort, &nSent);
    EXPECT_EQ(300u, nSent);

    // Only the first 256 bytes fit, and the sender's loopback address and tx's port are reported.
    const ReceiveResult r = ReceiveOne(rx, 256, 1000);
    ASSERT_EQ(256u, r.bytes.size());
    EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), data.begin()));
    EXPECT_EQ(kLoopback, r.fromIp);
    EXPECT_EQ(nTxPort, r.fromPort);

    // One datagram per call: the next call finds nothing left of it.
    EXPECT_THROW(ReceiveOne(rx, 256, 0), CAppException);
}

TEST(UdpComm, DescriptorAboveSelectLimitWorks)
{
    // A descriptor of 1024 or more must not be put into an fd_set.
    rlimit lim;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &lim));
    const rlimit saved = lim;
    // The fillers run up to descriptor 1100, so a hard limit below 1200 leaves too little room.
    // The soft limit is raised to the hard limit, capped at 4096.
    if (lim.rlim_max < 1200)
        GTEST_SKIP() << "hard descriptor limit too low";
    lim.rlim_cur = lim.rlim_max < 4096 ? lim.rlim_max : 4096;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &lim));

    std::vector<int> fillers;
    int fd = -1;
    // Opens /dev/null until a descriptor reaches 1100, open fails, or 2000 fillers exist. The last
    // descriptor (1100 or more) is kept too, so it is closed later. Because new descriptors take
    // the lowest free number, both sockets land above 1100.
    while ((fd = open("/dev/null", O_RDONLY)) >= 0 && fd < 1100 && fillers.size() < 2000)
        fillers.push_back(fd);
    if (fd >= 0)
        fillers.push_back(fd);

    {
        CUdpComm rx, tx;
        const unsigned short nRxPort = OpenOnLoopback(rx);
        OpenOnLoopback(tx);
        // A wait that times out and a wait that receives data must both work with a descriptor
        // this high.
        EXPECT_THROW(ReceiveOne(rx, 16, 20), CAppException);
        unsigned char data[4] = {1, 2, 3, 4};
        tx.Send(data, 4, kLoopback, nRxPort, NULL);
        EXPECT_EQ(4u, ReceiveOne(rx, 16, 1000).bytes.size());
    }
    // Closes every filler and restores the saved limits so later tests run as before.
    for (int f : fillers)
        close(f);
    setrlimit(RLIMIT_NOFILE, &saved);
}

namespace {
// Counts SIGUSR1 deliveries. It is atomic because the handler runs asynchronously to the test
// thread.
std::atomic<int> g_nSignals(0);
void CountSignal(int)
{
    ++g_nSignals;
}
} // namespace

TEST(UdpComm, InterruptedWaitResumesWithTheTimeLeft)
{
    struct sigaction sa;
    // Zeroing clears sa_flags and sa_mask, so SA_RESTART stays unset.
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = CountSignal;  // no SA_RESTART: the wait is interrupted
    struct sigaction old;
    ASSERT_EQ(0, sigaction(SIGUSR1, &sa, &old));

    CUdpComm rx;
    OpenOnLoopback(rx);
    const pthread_t self = pthread_self();
    std::atomic<bool> bDone(false);
    g_nSignals = 0;
    // Signals the receiving thread every 20 ms until the receive ends, at most 100 times. Over a
    // 400 ms wait that is about 20 interruptions.
    std::thread pest([&] {
        for (int i = 0; i < 100 && !bDone; ++i)
        {
            pthread_kill(self, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const int64_t nStart = Helper::GetSystemCounterMs();
    const std::string strMsg = MessageOf([&] { ReceiveOne(rx, 16, 400); });
    const int64_t nElapsed = Helper::GetSystemCounterMs() - nStart;
    bDone = true;
    pest.join();
    // The old handler is restored only after the sender has joined. A SIGUSR1 arriving under the
    // default action would end the process.
    sigaction(SIGUSR1, &old, NULL);

    EXPECT_GT(g_nSignals.load(), 3);
    EXPECT_EQ("{-1011}{Receive:line[349]}{The configuration could not be save !}", strMsg);
    // The full timeout message and at least 399 ms despite the interruptions mean each interrupted
    // wait continued with the time left. A wait that gave up early would return too soon.
    EXPECT_GE(nElapsed, 399);
    EXPECT_LT(nElapsed, 2000);
}

TEST(UdpComm, DescriptorZeroIsAnOpenSocket)
{
    const int nSavedStdin = dup(0);
    ASSERT_GE(nSavedStdin, 0);
    // Freeing descriptor 0 makes it the lowest free number, so the next socket receives it.
    close(0);
    {
        CUdpComm rx, tx;
        const unsigned short nRxPort = OpenOnLoopback(rx);  // takes descriptor 0
        OpenOnLoopback(tx);
        // F_GETFD returns -1 on a closed descriptor, so success shows that rx really holds 0. The
        // exchange that follows shows 0 is not treated as "no socket".
        EXPECT_NE(-1, fcntl(0, F_GETFD)) << "descriptor 0 not in use";
        unsigned char data[3] = {7, 8, 9};
        tx.Send(data, 3, kLoopback, nRxPort, NULL);
        EXPECT_EQ(3u, ReceiveOne(rx, 16, 1000).bytes.size());
        rx.Close();
        tx.Close();
    }
    // Puts the saved stdin back on descriptor 0.
    dup2(nSavedStdin, 0);
    close(nSavedStdin);
}

// A burst that arrives while nobody reads: the default receive buffer keeps
// only its first part, the enlarged one all of it. Prints what each buffer
// holds of 256-byte datagrams.
TEST(UdpComm, EnlargedReceiveBufferKeepsAWholeBurst)
{
    // 2000 datagrams of 256 bytes are 512000 payload bytes, all sent before any read.
    const unsigned int kBurst = 2000;
    const struct
    {
        const char* name;
        int nAsked;  // 0: the kernel's default
        bool bWhole;
    } cases[] = {
        {"default", 0, false},
        {"8 MiB asked", 8 * 1024 * 1024, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CUdpComm rx, tx;
        const unsigned short nRxPort = OpenOnLoopback(rx);
        OpenOnLoopback(tx);
        if (c.nAsked > 0)
            rx.SetReceiveBufferSize(c.nAsked);
        // The size the socket reports, which may differ from the size asked for. It is printed
        // next to the count.
        const int nBuffer = rx.GetReceiveBufferSize();
        ASSERT_GT(nBuffer, 0);

        unsigned char datagram[256] = {0};
        for (unsigned int i = 0; i < kBurst; ++i)
            tx.Send(datagram, sizeof(datagram), kLoopback, nRxPort, NULL);
        unsigned int nKept = 0;
        // Drains with timeout 0 until Receive throws, counting each datagram that is returned.
        for (;;)
        {
            try
            {
                ReceiveOne(rx, 256, 0);
            }
            catch (CAppException&)
            {
                break;
            }
            ++nKept;
        }
        std::printf("[ buffer   ] %s: %d bytes kept %u of %u datagrams of 256 bytes\n", c.name,
                    nBuffer, nKept, kBurst);
        if (c.bWhole)
            EXPECT_EQ(kBurst, nKept);
        else
            EXPECT_LT(nKept, kBurst);
    }
}
