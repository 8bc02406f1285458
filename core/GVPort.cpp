#include "GVPort.h"

#include "GvcpProtocol.h"
#include "InstanceFactory.h"
#include "UdpComm.h"

#include <cstdlib>
#include <memory>

namespace GenICam {
namespace Client {

namespace {
// Holds a socket made by the factory until the port takes it over, so that a
// failure half-way through construction leaks nothing.
struct UdpCommRelease
{
    void operator()(CUdpComm* pUdpComm) const
    {
        if (pUdpComm != NULL)
            pUdpComm->Close();
        CInstanceFactory::DestoryUdpCommIntstance(pUdpComm);
    }
};
typedef std::unique_ptr<CUdpComm, UdpCommRelease> UdpCommHolder;
} // namespace

CGVPort::CGVPort(unsigned int hostIp, bool broadcast, std::string /*description*/)
    : m_pUdpComm(NULL), m_pUdpCommAny(NULL), m_nReqID(0)
{
    UdpCommHolder pAny(CInstanceFactory::CreateUdpCommIntstance());
    UdpCommHolder pOwn(CInstanceFactory::CreateUdpCommIntstance());
    pAny->Open(hostIp, Gvcp::kHostPortDiscovery, broadcast, true);
    pOwn->Open(hostIp, Gvcp::kHostPortDiscovery, broadcast, false);
    m_pUdpCommAny = pAny.release();
    m_pUdpComm = pOwn.release();
    _ResetReqID();
}

CGVPort::~CGVPort()
{
    UdpCommRelease release;
    release(m_pUdpComm);
    m_pUdpComm = NULL;
    release(m_pUdpCommAny);
    m_pUdpCommAny = NULL;
}

void CGVPort::GetHostPort(unsigned short& port)
{
    m_pUdpComm->GetHostPort(port);
}

unsigned short CGVPort::_GetReqID()
{
    // 0 is not a valid GVCP request identifier; the sequence wraps from
    // 65535 to 2, so 0 and 1 are never sent.
    if (m_nReqID == 65535)
        m_nReqID = 1;
    ++m_nReqID;
    return m_nReqID;
}

void CGVPort::_ResetReqID()
{
    // Seeding with the object's address gives different ports different
    // starting points; the starting value itself is never sent.
    srand(static_cast<unsigned int>(reinterpret_cast<uintptr_t>(this) & 0xFFFFFFFFu));
    int nStart = rand() % 65535;
    if (nStart == 0)
        nStart = 1;
    m_nReqID = static_cast<uint16_t>(nStart);
}

} // namespace Client
} // namespace GenICam
