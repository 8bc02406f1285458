#include "LinuxNICAdapter.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace GenICam {
namespace Client {

namespace {

// The kernel is asked for at most this many IPv4 interfaces.
const int kMaxInterfaces = 16;

// /proc/net/route lines are 127 characters and a newline.
const int kRouteLineSize = 130;

std::string DottedText(unsigned int hostOrder)
{
    in_addr addr;
    addr.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = {0};
    if (inet_ntop(AF_INET, &addr, text, sizeof(text)) == nullptr)
        return std::string();
    return text;
}

// Closes the query socket on every way out.
class SocketHolder
{
public:
    explicit SocketHolder(int fd) : m_fd(fd) {}
    ~SocketHolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketHolder(const SocketHolder&) = delete;
    SocketHolder& operator=(const SocketHolder&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

CLinuxNICAdapter::CLinuxNICAdapter()
{
}

CLinuxNICAdapter::~CLinuxNICAdapter()
{
}

void CLinuxNICAdapter::GetInterfaceList(std::vector<NIC_INFO>& list)
{
    SocketHolder sock(::socket(AF_INET, SOCK_DGRAM, 0));
    if (sock.Get() < 0)
        return;

    ifreq requests[kMaxInterfaces];
    std::memset(requests, 0, sizeof(requests));
    ifconf conf;
    std::memset(&conf, 0, sizeof(conf));
    conf.ifc_len = sizeof(requests);
    conf.ifc_req = requests;
    if (::ioctl(sock.Get(), SIOCGIFCONF, &conf) < 0)
        return;

    int count = conf.ifc_len / static_cast<int>(sizeof(ifreq));
    if (count > kMaxInterfaces)
        count = kMaxInterfaces;

    for (int i = count - 1; i >= 0; --i)
    {
        // Each query overwrites the request's union, so every query works on a
        // fresh copy of the entry's name.
        char name[IFNAMSIZ + 1] = {0};
        std::memcpy(name, requests[i].ifr_name, IFNAMSIZ);

        ifreq req;
        std::memset(&req, 0, sizeof(req));
        std::memcpy(req.ifr_name, name, IFNAMSIZ);

        // The loopback is known by its flag, not its name: an Ethernet port such
        // as wlo1 carries cameras too.
        if (::ioctl(sock.Get(), SIOCGIFFLAGS, &req) == 0 && (req.ifr_flags & IFF_LOOPBACK))
            continue;

        NIC_INFO nic;
        nic.m_strDescription = name;
        nic.m_strName = name;

        std::memset(&req.ifr_ifru, 0, sizeof(req.ifr_ifru));
        if (::ioctl(sock.Get(), SIOCGIFADDR, &req) == 0)
        {
            sockaddr_in sin;
            std::memcpy(&sin, &req.ifr_addr, sizeof(sin));
            unsigned int ip = ntohl(sin.sin_addr.s_addr);
            nic.m_vecIP.push_back(ip);
            nic.m_vecStrIP.push_back(DottedText(ip));
        }

        unsigned int gateway = ntohl(__NetGetGateway(name));
        nic.m_vecGateway.push_back(gateway);
        nic.m_vecStrGateway.push_back(DottedText(gateway));

        std::memset(&req.ifr_ifru, 0, sizeof(req.ifr_ifru));
        if (::ioctl(sock.Get(), SIOCGIFNETMASK, &req) == 0)
        {
            sockaddr_in sin;
            std::memcpy(&sin, &req.ifr_netmask, sizeof(sin));
            unsigned int mask = ntohl(sin.sin_addr.s_addr);
            nic.m_vecSubnetMask.push_back(mask);
            nic.m_vecStrSubnetMask.push_back(DottedText(mask));
        }

        std::memset(&req.ifr_ifru, 0, sizeof(req.ifr_ifru));
        if (::ioctl(sock.Get(), SIOCGIFHWADDR, &req) == 0)
        {
            const unsigned char* hw = reinterpret_cast<const unsigned char*>(req.ifr_hwaddr.sa_data);
            std::memcpy(nic.m_szMAC, hw, 6);
            char text[18] = {0};
            std::snprintf(text, sizeof(text), "%02X-%02X-%02X-%02X-%02X-%02X",
                          hw[0], hw[1], hw[2], hw[3], hw[4], hw[5]);
            nic.m_strMAC = text;
        }

        list.push_back(nic);
    }
}

unsigned int CLinuxNICAdapter::__NetGetGateway(char* name)
{
    FILE* file = std::fopen("/proc/net/route", "r");
    if (file == nullptr)
        return 0;

    char line[kRouteLineSize];
    unsigned int gateway = 0;
    bool header = true;
    bool found = false;
    bool continuation = false;
    while (!found && std::fgets(line, sizeof(line), file) != nullptr)
    {
        size_t len = std::strlen(line);
        bool complete = len > 0 && line[len - 1] == '\n';
        // The rest of an over-long line is never taken for a route of its own.
        bool skip = header || continuation;
        continuation = !complete;
        if (complete)
            header = false;
        if (skip)
            continue;
        if (__NetSearchGateway(name, line, &gateway) == 0)
            found = true;
    }
    std::fclose(file);
    return found ? gateway : 0;
}

int CLinuxNICAdapter::__NetSearchGateway(char* name, char* line, unsigned int* gateway)
{
    char ifName[IFNAMSIZ] = {0};
    unsigned long destination = 0;
    unsigned long via = 0;
    unsigned int flags = 0;
    // Columns: Iface Destination Gateway Flags ...; the widths bound every field.
    if (std::sscanf(line, "%15s %8lX %8lX %8X", ifName, &destination, &via, &flags) < 4)
        return -1;
    if (std::strcmp(ifName, name) != 0)
        return -1;
    // Only the interface's default route names its gateway; a route through a
    // gateway to some other network does not.
    if (destination != 0 || (flags & RTF_UP) == 0 || (flags & RTF_GATEWAY) == 0)
        return -1;
    *gateway = static_cast<unsigned int>(via & 0xFFFFFFFFUL);
    return 0;
}

} // namespace Client
} // namespace GenICam
