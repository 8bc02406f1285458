#ifndef KESTREL_CORE_TL_H
#define KESTREL_CORE_TL_H

#include <stdint.h>

#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "INICAdapter.h"
#include "InterfaceInfo.h"
#include "RyObjectBase.h"

namespace GenICam {
namespace Client {

class CInterface;

// Root of the object tree: the network-interface adapter, the records of the
// last listing and one interface object per MAC address.
class CTL : public CRyObjectBase
{
public:
    CTL();
    virtual ~CTL();

    virtual void ReleaseChild(CInterface* pInterface);
    // Re-reads the operating system's interfaces. The time-out is accepted
    // for the interface's sake and not used.
    virtual void UpdateInterfaceList(uint64_t timeoutMs);

    // The live list, without a lock: not to be read while a refresh runs.
    std::vector<CInterface*>& GetCurInterfaceList();

private:
    typedef std::vector<boost::shared_ptr<CInterfaceInfo> > InterfaceInfoList;

    bool __IsInterfaceInfoListChange(const InterfaceInfoList& list) const;
    bool __IsInterfaceKnown(const boost::shared_ptr<CInterfaceInfo>& pInfo) const;
    void __UpdateInterfaceListInfo();
    bool __FindInterfaceInfo(const CInterface* pInterface) const;
    CInterface* __IsInterfaceCreat(const boost::shared_ptr<CInterfaceInfo>& pInfo) const;

    CTL(const CTL&);
    CTL& operator=(const CTL&);

    std::vector<CInterface*> m_vecInterface;
    InterfaceInfoList m_vecInterfaceInfo;
    INICAdapter* m_pNICAdapter;
    boost::recursive_mutex m_mutexInterfaceInfo;
    boost::recursive_mutex m_mutexInterface;
};

} // namespace Client
} // namespace GenICam

#endif
