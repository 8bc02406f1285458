// Helpers shared by the ARP, camera-command and configure-all lab tests.
//
// Expected datagrams are written here from the protocol tables with offsets
// of their own, never with the core's layout header, so that a wrong offset
// in the core cannot hide behind the same offset in the test.
#pragma once

#include "Lab.h"
#include "Wire.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ipcfgtest {

using kestrel::lab::Datagram;
using kestrel::lab::Lab;

using kestrel::lab::Be16;
using kestrel::lab::Be32;
using kestrel::lab::Ip;
using kestrel::lab::IpText;
using kestrel::lab::MacBytes;
using kestrel::lab::PutBe16;
using kestrel::lab::PutBe32;

// The device-specific command 0x9000 in its IP form, with the request
// identifier taken from the datagram under test (it is a clock reading).
inline std::vector<uint8_t> ForceIpExWithMac(uint16_t reqId, const std::vector<uint8_t>& mac)
{
    std::vector<uint8_t> b(84, 0);
    b[0] = 0x42;
    b[1] = 0x11;
    PutBe16(b, 2, 0x9000);
    PutBe16(b, 4, 76);
    PutBe16(b, 6, reqId);
    std::copy(mac.begin(), mac.end(), b.begin() + 10);
    return b;
}

inline std::vector<uint8_t> ExpectedForceIpEx(uint16_t reqId, const std::vector<uint8_t>& mac,
                                              uint32_t mode, uint32_t ip, uint32_t mask,
                                              uint32_t gateway, const std::vector<uint8_t>& name)
{
    std::vector<uint8_t> b = ForceIpExWithMac(reqId, mac);
    PutBe32(b, 16, mode);
    PutBe32(b, 32, ip);
    PutBe32(b, 48, mask);
    PutBe32(b, 64, gateway);
    for (size_t i = 0; i < name.size() && i < 16; ++i)
        b[68 + i] = name[i];
    return b;
}

// The reset / reconnect form of 0x9000.
inline std::vector<uint8_t> ExpectedReset(uint16_t reqId, const std::vector<uint8_t>& mac,
                                          uint32_t request)
{
    std::vector<uint8_t> b = ForceIpExWithMac(reqId, mac);
    PutBe32(b, 20, request);
    return b;
}

// FORCEIP with zero static address, mask and gateway.
inline std::vector<uint8_t> ExpectedForceIp(uint16_t reqId, const std::vector<uint8_t>& mac)
{
    std::vector<uint8_t> b(64, 0);
    b[0] = 0x42;
    b[1] = 0x01;
    PutBe16(b, 2, 0x0004);
    PutBe16(b, 4, 56);
    PutBe16(b, 6, reqId);
    std::copy(mac.begin(), mac.end(), b.begin() + 10);
    return b;
}

// Datagrams to the camera port whose command code is cmd and that came from
// the given local port of the host.
inline std::vector<Datagram> Commands(const std::vector<Datagram>& all, uint16_t cmd,
                                      uint16_t fromPort)
{
    std::vector<Datagram> out;
    for (const Datagram& d : all)
    {
        if (d.dstPort == 3956 && d.srcPort == fromPort && d.bytes.size() >= 4 &&
            d.bytes[0] == 0x42 && Be16(d.bytes, 2) == cmd)
            out.push_back(d);
    }
    return out;
}

// Datagrams of any GVCP command other than DISCOVERY and the control channel
// (those of a refresh): what configuring a camera sends.
inline std::vector<Datagram> ConfigTraffic(const std::vector<Datagram>& all)
{
    std::vector<Datagram> out;
    for (const Datagram& d : all)
        if (d.srcPort == 59002 || d.srcPort == 59003 || d.srcPort == 59004)
            out.push_back(d);
    return out;
}

// Runs fn on a thread of its own that has entered the named network namespace.
inline void RunInNamespace(const std::string& ns, const std::function<void()>& fn)
{
    std::exception_ptr error;
    std::thread worker([&]() {
        try
        {
            const std::string path = "/run/netns/" + ns;
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                throw std::runtime_error("cannot open " + path);
            const int rc = setns(fd, CLONE_NEWNET);
            close(fd);
            if (rc != 0)
                throw std::runtime_error("setns failed for " + ns);
            fn();
        }
        catch (...)
        {
            error = std::current_exception();
        }
    });
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

// Writes a sysctl of the named namespace (/proc/sys/net follows the netns of
// the opening thread).
inline void SetNsSysctl(const std::string& ns, const std::string& key, const std::string& value)
{
    RunInNamespace(ns, [&]() {
        const std::string path = "/proc/sys/" + key;
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open " + path);
        const ssize_t n = write(fd, value.data(), value.size());
        close(fd);
        if (n != static_cast<ssize_t>(value.size()))
            throw std::runtime_error("cannot write " + path);
    });
}

} // namespace ipcfgtest
