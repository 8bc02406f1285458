#include "ARP.h"
#include "Helper.h"

#include "GvcpProtocol.h"
#include "ipcalc.h"

#include <arpa/inet.h>
#include <climits>
#include <cstring>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace GenICam {
namespace Client {

namespace {

const uint16_t kEtherTypeArp = 0x0806;
const uint16_t kArpHtypeEthernet = 1;
const uint16_t kArpPtypeIPv4 = 0x0800;
const uint16_t kArpOperRequest = 1;
const uint16_t kArpOperReply = 2;
const unsigned int kReplyWaitMs = 1000;
// Bytes of a frame up to the end of the target protocol address: a shorter
// frame cannot be the reply, and nothing beyond what was received is read.
const unsigned int kArpFieldsEnd = offsetof(ARP_PACKET, padding);

} // namespace

CARP::CARP() : m_nSocket(-1)
{
}

CARP::~CARP()
{
}

bool CARP::Open()
{
    m_nSocket = -1;
    // A packet socket that sends whole Ethernet frames; it needs root or
    // CAP_NET_RAW. Protocol 0 receives nothing until DetectIP binds it to one
    // interface, so no frame of another link is queued in between.
    const int nSocket = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (nSocket < 1)
    {
        if (nSocket == 0)
            close(nSocket);
        return false;
    }
    const int nOn = 1;
    if (setsockopt(nSocket, SOL_SOCKET, SO_BROADCAST, &nOn, sizeof(nOn)) != 0)
    {
        close(nSocket);
        return false;
    }
    m_nSocket = nSocket;
    return true;
}

void CARP::CloseSocket()
{
    if (m_nSocket != -1)
    {
        close(m_nSocket);
        m_nSocket = -1;
    }
}

bool CARP::ARPRecv(ARP_PACKET* pFrame, unsigned int length, unsigned int timeoutMs,
                   unsigned int* pReceived)
{
    if (pReceived != NULL)
        *pReceived = 0;
    if (m_nSocket <= 0 || pFrame == NULL)
        return false;
    if (length > sizeof(ARP_PACKET))
        length = sizeof(ARP_PACKET);

    // poll rather than select: a descriptor at or above FD_SETSIZE would make
    // FD_SET write outside its set.
    pollfd pfd;
    pfd.fd = m_nSocket;
    pfd.events = POLLIN;
    pfd.revents = 0;
    const int nTimeout = timeoutMs > static_cast<unsigned int>(INT_MAX)
                             ? INT_MAX
                             : static_cast<int>(timeoutMs);
    if (poll(&pfd, 1, nTimeout) <= 0 || (pfd.revents & POLLNVAL) != 0)
        return false;

    const ssize_t nRead = recv(m_nSocket, pFrame, length, 0);
    if (nRead < 0)
        return false;
    if (pReceived != NULL)
        *pReceived = static_cast<unsigned int>(nRead);
    return true;
}

bool CARP::DetectIP(const char* pProbedIp, const char* pOwnIp, const char* pOwnMac,
                    const char* pIfName)
{
    if (pProbedIp == NULL || pOwnIp == NULL || pOwnMac == NULL || pIfName == NULL)
        return false;

    // Read as the address that a command carries (groups in decimal, leading
    // zeros allowed), not as inet_addr would (a leading zero means octal):
    // the probe must ask for the very address that is sent. Network byte
    // order, as the frame holds them.
    Cipcalc calc;
    const uint32_t nProbed = htonl(calc.iptolong(pProbedIp));
    const uint32_t nOwn = htonl(calc.iptolong(pOwnIp));
    if (nProbed == nOwn)
        return true;

    unsigned char ownMac[6];
    calc.StrToMac(pOwnMac, ownMac);

    ARP_PACKET request;
    std::memset(&request, 0, sizeof(request));
    std::memset(request.dstMac, 0xFF, sizeof(request.dstMac));
    std::memcpy(request.srcMac, ownMac, sizeof(request.srcMac));
    Gvcp::Put16(request.etherType, 0, kEtherTypeArp);
    Gvcp::Put16(request.htype, 0, kArpHtypeEthernet);
    Gvcp::Put16(request.ptype, 0, kArpPtypeIPv4);
    request.hlen = 6;
    request.plen = 4;
    Gvcp::Put16(request.oper, 0, kArpOperRequest);
    std::memcpy(request.sha, ownMac, sizeof(request.sha));
    std::memcpy(request.spa, &nOwn, sizeof(request.spa));
    std::memcpy(request.tpa, &nProbed, sizeof(request.tpa));

    // The interface is named by its index rather than in a generic socket
    // address, whose 14-byte field cannot hold every name Linux allows (up to
    // 15 characters; a USB adapter named after its MAC uses all 15). A name
    // the kernel does not know gives index 0.
    sockaddr_ll link;
    std::memset(&link, 0, sizeof(link));
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(kEtherTypeArp);
    link.sll_ifindex = static_cast<int>(if_nametoindex(pIfName));
    if (link.sll_ifindex == 0)
        return false;
    link.sll_halen = sizeof(request.dstMac);
    std::memcpy(link.sll_addr, request.dstMac, sizeof(request.dstMac));

    if (!Open())
        return false;

    if (bind(m_nSocket, reinterpret_cast<const sockaddr*>(&link), sizeof(link)) != 0 ||
        sendto(m_nSocket, &request, sizeof(request), 0, reinterpret_cast<const sockaddr*>(&link),
               sizeof(link)) < 0)
    {
        CloseSocket();
        return false;
    }

    // Every ARP frame of the link reaches this socket (requests of other
    // hosts, replies for other addresses). Only the reply to this request
    // counts, so read until the deadline instead of judging the first frame:
    // a stray frame must not make a taken address look free.
    bool bInUse = false;
    const int64_t nDeadline = Helper::GetSteadyCounterMs() + kReplyWaitMs;
    for (;;)
    {
        const int64_t nLeft = nDeadline - Helper::GetSteadyCounterMs();
        if (nLeft <= 0)
            break;
        ARP_PACKET answer;
        std::memset(&answer, 0, sizeof(answer));
        unsigned int nReceived = 0;
        if (!ARPRecv(&answer, sizeof(answer), static_cast<unsigned int>(nLeft), &nReceived))
            break;
        if (nReceived < kArpFieldsEnd)
            continue;
        if (Gvcp::Get16(answer.oper, 0) == kArpOperReply &&
            std::memcmp(answer.spa, &nProbed, sizeof(answer.spa)) == 0 &&
            calc.CmpMAC(answer.tha, ownMac))
        {
            bInUse = true;
            break;
        }
    }
    CloseSocket();
    return bInUse;
}

} // namespace Client
} // namespace GenICam
