/*
 * Keeps a list of interface objects in step with the network interfaces the adapter reports.
 * UpdateInterfaceList turns the adapter's listing into shared info records and stops if they match
 * the stored ones. Otherwise it swaps them in under the info lock and, under the interface lock,
 * deletes objects whose record is gone, passes matching objects their new record and creates
 * objects for the rest. Interface objects are owned here: the destructor deletes those still
 * listed, then returns the adapter to the factory.
 */
#include "TL.h"

#include "InstanceFactory.h"
#include "Interface.h"

namespace GenICam {
namespace Client {

CTL::CTL() : m_pNICAdapter(NULL)
{
    m_pNICAdapter = CInstanceFactory::CreateNICAdapterIntstance();
}

CTL::~CTL()
{
    // Each cleanup step has its own try, so a throw in one still lets the later ones run and
    // nothing escapes the destructor.
    try
    {
        for (std::vector<CInterface*>::iterator it = m_vecInterface.begin(); it != m_vecInterface.end(); ++it)
            delete *it;
        m_vecInterface.clear();
    }
    catch (...)
    {
    }
    try
    {
        m_vecInterfaceInfo.clear();
    }
    catch (...)
    {
    }
    try
    {
        CInstanceFactory::DestoryNICAdapterIntstance(m_pNICAdapter);
        m_pNICAdapter = NULL;
    }
    catch (...)
    {
    }
}

std::vector<CInterface*>& CTL::GetCurInterfaceList()
{
    return m_vecInterface;
}

// Only drops the first matching pointer from the list; the object is not deleted here, and an
// unlisted pointer changes nothing.
void CTL::ReleaseChild(CInterface* pInterface)
{
    boost::recursive_mutex::scoped_lock lock(m_mutexInterface);
    for (std::vector<CInterface*>::iterator it = m_vecInterface.begin(); it != m_vecInterface.end(); ++it)
    {
        if (*it == pInterface)
        {
            m_vecInterface.erase(it);
            return;
        }
    }
}

void CTL::UpdateInterfaceList(uint64_t /*timeoutMs*/)
{
    std::vector<NIC_INFO> listing;
    m_pNICAdapter->GetInterfaceList(listing);

    InterfaceInfoList newList;
    newList.reserve(listing.size());
    for (std::vector<NIC_INFO>::const_iterator it = listing.begin(); it != listing.end(); ++it)
        newList.push_back(boost::shared_ptr<CInterfaceInfo>(new CInterfaceInfo(*it)));

    if (!__IsInterfaceInfoListChange(newList))
        return;

    // The info lock is taken before the interface lock; code that takes both must keep this order
    // or two threads can deadlock.
    boost::recursive_mutex::scoped_lock lockInfo(m_mutexInterfaceInfo);
    m_vecInterfaceInfo.swap(newList);
    boost::recursive_mutex::scoped_lock lockInterface(m_mutexInterface);
    __UpdateInterfaceListInfo();
}

bool CTL::__IsInterfaceKnown(const boost::shared_ptr<CInterfaceInfo>& pInfo) const
{
    for (InterfaceInfoList::const_iterator it = m_vecInterfaceInfo.begin(); it != m_vecInterfaceInfo.end(); ++it)
    {
        if (**it == *pInfo)
            return true;
    }
    return false;
}

// Equal sizes plus every new record found among the stored ones means no change. Matching uses the
// records' operator==, so stored {A, B} against new {A, A} also reads as unchanged.
bool CTL::__IsInterfaceInfoListChange(const InterfaceInfoList& list) const
{
    if (list.size() != m_vecInterfaceInfo.size())
        return true;
    for (InterfaceInfoList::const_iterator it = list.begin(); it != list.end(); ++it)
    {
        if (!__IsInterfaceKnown(*it))
            return true;
    }
    return false;
}

bool CTL::__FindInterfaceInfo(const CInterface* pInterface) const
{
    for (InterfaceInfoList::const_iterator it = m_vecInterfaceInfo.begin(); it != m_vecInterfaceInfo.end(); ++it)
    {
        if (pInterface->IsMyInfo(*it))
            return true;
    }
    return false;
}

CInterface* CTL::__IsInterfaceCreat(const boost::shared_ptr<CInterfaceInfo>& pInfo) const
{
    for (std::vector<CInterface*>::const_iterator it = m_vecInterface.begin(); it != m_vecInterface.end(); ++it)
    {
        if ((*it)->IsMyInfo(pInfo))
            return *it;
    }
    return NULL;
}

void CTL::__UpdateInterfaceListInfo()
{
    // Interfaces are the same from one listing to the next by their MAC
    // address: kept ones stay in place, vanished ones go with their cameras.
    std::vector<CInterface*>::iterator it = m_vecInterface.begin();
    while (it != m_vecInterface.end())
    {
        if (__FindInterfaceInfo(*it))
        {
            ++it;
            continue;
        }
        delete *it;
        // erase returns the next element, so after a deletion the loop advances without ++.
        it = m_vecInterface.erase(it);
    }

    for (InterfaceInfoList::iterator info = m_vecInterfaceInfo.begin(); info != m_vecInterfaceInfo.end(); ++info)
    {
        CInterface* pInterface = __IsInterfaceCreat(*info);
        if (pInterface != NULL)
        {
            // The kept object receives the fresh record so it sees changed fields of the same
            // interface.
            pInterface->SetInterfaceInfo(*info);
            continue;
        }
        CInterface* pNew = new CInterface(*info, this);
        try
        {
            m_vecInterface.push_back(pNew);
        }
        catch (...)
        {
            // If growing the vector throws, the new object is deleted before rethrowing so it is
            // not leaked; objects added earlier in this pass stay.
            delete pNew;
            throw;
        }
    }
}

} // namespace Client
} // namespace GenICam
