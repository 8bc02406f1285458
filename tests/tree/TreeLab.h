// Shared helpers of the object-tree and refresh tests: the device manager's
// life cycle, look-ups into the tree, datagram filters and a stdout pipe.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "Device.h"
#include "DeviceManager.h"
#include "Interface.h"
#include "Lab.h"
#include "TL.h"

namespace kestrel {
namespace treetest {

using GenICam::Client::CDevice;
using GenICam::Client::CDeviceInfo;
using GenICam::Client::CDeviceManager;
using GenICam::Client::CInterface;
using GenICam::Client::CTL;

// The process-wide manager from GetInstanse to ReleaseInstance, as both
// programs use it.
class ManagerSession {
public:
    ManagerSession() {
        m_pManager = CDeviceManager::GetInstanse();
        if (m_pManager == nullptr || m_pManager->InitEnvironment() != 0)
            throw std::runtime_error("device manager could not be initialised");
    }
    ~ManagerSession() {
        if (m_pManager != nullptr) {
            m_pManager->UnInitEnvironment();
            CDeviceManager::ReleaseInstance();
        }
    }
    ManagerSession(const ManagerSession&) = delete;
    ManagerSession& operator=(const ManagerSession&) = delete;

    CDeviceManager* operator->() { return m_pManager; }
    CDeviceManager* Get() { return m_pManager; }

    std::vector<CInterface*> Interfaces() { return m_pManager->GetTLObject()->GetCurInterfaceList(); }

    // The interface with that operating-system name, or null.
    CInterface* Interface(const std::string& osName) {
        for (CInterface* pInterface : Interfaces())
            if (pInterface->GetInterfaceDescription() == osName)
                return pInterface;
        return nullptr;
    }

    int InterfaceIndex(const std::string& osName) {
        std::vector<CInterface*> list = Interfaces();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->GetInterfaceDescription() == osName)
                return static_cast<int>(i);
        return -1;
    }

    // MAC texts of an interface's cameras in list order.
    std::vector<std::string> Macs(const std::string& osName) {
        std::vector<std::string> macs;
        CInterface* pInterface = Interface(osName);
        if (pInterface != nullptr)
            for (CDevice* pDevice : pInterface->GetDeviceList())
                macs.push_back(pDevice->GetStrMac());
        return macs;
    }

    // The camera with that MAC text on that interface, or null.
    CDevice* Camera(const std::string& osName, const std::string& mac) {
        CInterface* pInterface = Interface(osName);
        if (pInterface == nullptr)
            return nullptr;
        for (CDevice* pDevice : pInterface->GetDeviceList())
            if (pDevice->GetStrMac() == mac)
                return pDevice;
        return nullptr;
    }

    // Every camera of the tree with that MAC text, with the interface it is on.
    std::vector<std::pair<std::string, CDevice*> > CamerasWithMac(const std::string& mac) {
        std::vector<std::pair<std::string, CDevice*> > found;
        for (CInterface* pInterface : Interfaces())
            for (CDevice* pDevice : pInterface->GetDeviceList())
                if (pDevice->GetStrMac() == mac)
                    found.push_back(std::make_pair(pInterface->GetInterfaceDescription(), pDevice));
        return found;
    }

    int Refresh(uint64_t timeoutMs = 3000) { return m_pManager->UpdateDeviceList(timeoutMs); }

private:
    CDeviceManager* m_pManager = nullptr;
};

// The records of an interface's cameras, held weakly: a record outlives a
// refresh exactly when the camera objects that share it were kept.
inline std::vector<boost::weak_ptr<CDeviceInfo> > WatchRecords(CInterface* pInterface) {
    std::vector<boost::weak_ptr<CDeviceInfo> > records;
    for (CDevice* pDevice : pInterface->GetDeviceList())
        records.push_back(boost::weak_ptr<CDeviceInfo>(pDevice->m_pDeviceInfo));
    return records;
}

inline bool AllAlive(const std::vector<boost::weak_ptr<CDeviceInfo> >& records) {
    for (const auto& record : records)
        if (record.expired())
            return false;
    return true;
}

inline bool NoneAlive(const std::vector<boost::weak_ptr<CDeviceInfo> >& records) {
    for (const auto& record : records)
        if (!record.expired())
            return false;
    return true;
}

// GVCP command code of a received datagram (0 for anything shorter than a header).
inline unsigned CommandOf(const lab::Datagram& d) {
    if (d.bytes.size() < 8 || d.bytes[0] != 0x42)
        return 0;
    return (static_cast<unsigned>(d.bytes[2]) << 8) | d.bytes[3];
}

inline size_t CountCommand(const std::vector<lab::Datagram>& list, unsigned command,
                           const std::string& dstIp = "") {
    size_t n = 0;
    for (const auto& d : list)
        if (CommandOf(d) == command && (dstIp.empty() || d.dstIp == dstIp))
            ++n;
    return n;
}

const unsigned kDiscovery = 0x0002;
const unsigned kReadReg = 0x0080;

// The core's MAC text for a lab MAC "02:00:00:00:00:0a".
inline std::string CoreMac(std::string mac) {
    for (char& c : mac) {
        if (c == ':')
            c = '-';
        else if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return mac;
}

inline lab::CameraSettings Cam(const std::string& mac, const std::string& ip,
                               const lab::CameraSettings& extra = {}) {
    lab::CameraSettings s = extra;
    s["mac"] = mac;
    s["ip"] = ip;
    return s;
}

inline int64_t NowMs() {
    return lab::Lab::NowMs();
}

// Standard output redirected into a pipe for the object's life, so a test
// can see what was flushed while the writer still runs (a capture into a
// file shows only the end result).
class StdoutPipe {
public:
    StdoutPipe() {
        fflush(stdout);
        if (pipe(m_fds) != 0)
            throw std::runtime_error("pipe failed");
        fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
        m_savedFd = dup(STDOUT_FILENO);
        dup2(m_fds[1], STDOUT_FILENO);
    }
    ~StdoutPipe() {
        Restore();
        close(m_fds[0]);
    }
    StdoutPipe(const StdoutPipe&) = delete;
    StdoutPipe& operator=(const StdoutPipe&) = delete;

    // Everything readable now, waiting at most waitMs for the first byte.
    std::string Drain(int waitMs) {
        pollfd pfd = {m_fds[0], POLLIN, 0};
        poll(&pfd, 1, waitMs);
        char buf[512];
        for (;;) {
            ssize_t n = read(m_fds[0], buf, sizeof(buf));
            if (n <= 0)
                break;
            m_text.append(buf, static_cast<size_t>(n));
        }
        return m_text;
    }

    // Puts the terminal back; what is still buffered in the pipe stays readable.
    void Restore() {
        if (m_savedFd >= 0) {
            fflush(stdout);
            dup2(m_savedFd, STDOUT_FILENO);
            close(m_savedFd);
            close(m_fds[1]);
            m_savedFd = -1;
        }
    }

private:
    int m_fds[2] = {-1, -1};
    int m_savedFd = -1;
    std::string m_text;
};

}  // namespace treetest
}  // namespace kestrel
