#ifndef KESTREL_LINUXNICADAPTER_H
#define KESTREL_LINUXNICADAPTER_H

#include "INICAdapter.h"

namespace GenICam {
namespace Client {

// Lists the IPv4 interfaces through the SIOCGIF* ioctls of a datagram socket and
// takes each one's default gateway from /proc/net/route.
class CLinuxNICAdapter : public INICAdapter
{
public:
    CLinuxNICAdapter();
    ~CLinuxNICAdapter() override;

    void GetInterfaceList(std::vector<NIC_INFO>& list) override;

private:
    // Gateway of interface `name` as the routing table holds it (network byte
    // order), or 0.
    unsigned int __NetGetGateway(char* name);
    // 0 and *gateway set when `line` is the default route of `name`, else -1.
    int __NetSearchGateway(char* name, char* line, unsigned int* gateway);
};

} // namespace Client
} // namespace GenICam

#endif
