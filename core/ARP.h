#ifndef KESTREL_CORE_ARP_H
#define KESTREL_CORE_ARP_H

#include <cstddef>

namespace GenICam {
namespace Client {

// One Ethernet frame carrying an ARP message for IPv4 over Ethernet, padded to
// the 60-byte minimum frame (without FCS). Byte arrays only, so the fields lie
// packed at their wire offsets; multi-byte fields are in network byte order.
struct ARP_PACKET
{
    unsigned char dstMac[6];
    unsigned char srcMac[6];
    unsigned char etherType[2];
    unsigned char htype[2];
    unsigned char ptype[2];
    unsigned char hlen;
    unsigned char plen;
    unsigned char oper[2];
    unsigned char sha[6];
    unsigned char spa[4];
    unsigned char tha[6];
    unsigned char tpa[4];
    unsigned char padding[18];
};

static_assert(sizeof(ARP_PACKET) == 60, "an ARP frame is padded to 60 bytes");
static_assert(offsetof(ARP_PACKET, etherType) == 12, "EtherType offset");
static_assert(offsetof(ARP_PACKET, oper) == 20, "OPER offset");
static_assert(offsetof(ARP_PACKET, sha) == 22, "SHA offset");
static_assert(offsetof(ARP_PACKET, spa) == 28, "SPA offset");
static_assert(offsetof(ARP_PACKET, tha) == 32, "THA offset");
static_assert(offsetof(ARP_PACKET, tpa) == 38, "TPA offset");
static_assert(offsetof(ARP_PACKET, padding) == 42, "padding offset");

// Tells whether an IPv4 address is in use on the link of one interface by
// broadcasting an ARP request for it and waiting for its holder's reply.
// Never throws; every failure reports the address free, except that the
// interface's own address is always in use.
class CARP
{
public:
    CARP();
    // Does not close the socket: DetectIP closes it on every path.
    virtual ~CARP();

    // Opens the packet socket (needs root or CAP_NET_RAW); false on failure.
    bool Open();
    void CloseSocket();

    // Waits up to timeoutMs for one frame and reads at most length bytes of it.
    // pReceived, when given, gets the number of bytes read.
    bool ARPRecv(ARP_PACKET* pFrame, unsigned int length, unsigned int timeoutMs,
                 unsigned int* pReceived = NULL);

    // True when pProbedIp is in use on the link of the interface named
    // pIfName, whose own address and MAC text are pOwnIp and pOwnMac.
    bool DetectIP(const char* pProbedIp, const char* pOwnIp, const char* pOwnMac,
                  const char* pIfName);

private:
    CARP(const CARP&);
    CARP& operator=(const CARP&);

    int m_nSocket;
};

} // namespace Client
} // namespace GenICam

#endif
