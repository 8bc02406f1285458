/*
 * Owns the single transport-layer tree and runs a device refresh on the calling thread. A refresh
 * updates the interface list and starts each interface's discovery thread, with 1 ms between
 * starts. It joins every thread, removes cameras that answered on more than one interface, and
 * then flags interfaces and cameras that share an address. ms_bUpdateFlag is raised for the whole
 * refresh and cleared on every way out. Errors are caught, written to the per-thread CTLIError
 * record and returned as codes. The look-ups walk the current interface list in order and take the
 * first match.
 */
#include "DeviceManager.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <new>
#include <unordered_set>

#include "AppException.h"
#include "Device.h"
#include "Helper.h"
#include "Interface.h"
#include "TL.h"
#include "TLIError.h"

namespace GenICam {
namespace Client {

CDeviceManager* CDeviceManager::m_pTLManager = NULL;
std::atomic<bool> CDeviceManager::ms_bUpdateFlag(false);

namespace {

// Pause between two interface thread starts.
const useconds_t kThreadStartPauseUs = 1000;

// Stores the exception being handled in the calling thread's error record and
// returns its code. Must be called from inside a catch block.
int StoreCurrentException(const char* func, unsigned int line)
{
    // Rethrowing inside the try lets the catch clauses sort the active exception by type.
    // CAppException keeps its own code, and everything else is wrapped with code -1001 and the
    // given function and line.
    try
    {
        throw;
    }
    catch (CAppException& e)
    {
        CTLIError::GetInstance()->SetErrTxt(e.GetErrorCode(), e.what());
        return e.GetErrorCode();
    }
    catch (std::exception& e)
    {
        CAppException wrapped(func, line, -1001, e.what());
        CTLIError::GetInstance()->SetErrTxt(wrapped.GetErrorCode(), wrapped.what());
        return wrapped.GetErrorCode();
    }
    catch (...)
    {
        CAppException wrapped(func, line, -1001, "Unexpect Error");
        CTLIError::GetInstance()->SetErrTxt(wrapped.GetErrorCode(), wrapped.what());
        return wrapped.GetErrorCode();
    }
}

// Zeroing each handle after its join makes a second call skip it. A failure during thread start
// runs JoinThreads in the inner catch and then again in UpdateDeviceList's outer catch.
void JoinThreads(std::vector<pthread_t>& handles)
{
    for (std::vector<pthread_t>::iterator it = handles.begin(); it != handles.end(); ++it)
    {
        if (*it != 0)
            pthread_join(*it, NULL);
        *it = 0;
    }
}

// The interface's first address, or false when its listing has none: an
// address can vanish between two kernel queries, and such an interface must
// simply match no other one.
bool TryGetInterfaceIP(CInterface* pInterface, unsigned int& ip)
{
    // Only CAppException is absorbed here; any other exception passes to the caller.
    try
    {
        ip = pInterface->GetInterfaceIP();
        return true;
    }
    catch (CAppException&)
    {
        return false;
    }
}

} // namespace

CDeviceManager::CDeviceManager() : m_pTL(NULL), m_bCheckResult(false)
{
}

CDeviceManager::~CDeviceManager()
{
}

CDeviceManager* CDeviceManager::GetInstanse()
{
    // Created on first use with nothrow new, so a failed allocation returns NULL, and the next
    // call tries again.
    if (m_pTLManager == NULL)
        m_pTLManager = new (std::nothrow) CDeviceManager();
    return m_pTLManager;
}

void CDeviceManager::ReleaseInstance()
{
    // Deleting NULL does nothing, so a repeated release is harmless.
    delete m_pTLManager;
    m_pTLManager = NULL;
}

int CDeviceManager::InitEnvironment()
{
    try
    {
        // A second call replaces the tree rather than leaking it.
        UnInitEnvironment();
        // A throwing CTL constructor leaves m_pTL at NULL, because UnInitEnvironment has already
        // cleared it.
        m_pTL = new CTL();
        return 0;
    }
    catch (...)
    {
        return StoreCurrentException("InitEnvironment", 91);
    }
}

int CDeviceManager::UnInitEnvironment()
{
    if (m_pTL != NULL)
    {
        delete m_pTL;
        m_pTL = NULL;
    }
    return 0;
}

CTL* CDeviceManager::GetTLObject()
{
    return m_pTL;
}

// m_pTL must be set by InitEnvironment first: every refresh and look-up dereferences it without a
// check.
int CDeviceManager::UpdateDeviceList(uint64_t timeoutMs)
{
    ms_bUpdateFlag = true;
    std::vector<pthread_t> handles;
    int result = 0;
    try
    {
        m_pTL->UpdateInterfaceList(timeoutMs);

        std::vector<CInterface*> interfaces = m_pTL->GetCurInterfaceList();
        if (interfaces.empty())
        {
            ms_bUpdateFlag = false;
            return 0;
        }

        // Slots start at 0, so JoinThreads skips the interfaces whose thread was never started
        // when a start throws part-way through the list.
        handles.assign(interfaces.size(), 0);
        try
        {
            for (size_t i = 0; i < interfaces.size(); ++i)
            {
                // Each thread start waits kThreadStartPauseUs first, so n interfaces add n ms to a
                // refresh.
                usleep(kThreadStartPauseUs);
                interfaces[i]->StartUpdateThread();
                // Only the manager joins the thread.
                handles[i] = interfaces[i]->GetThreadHandle();
                interfaces[i]->ClearThreadHandle();
            }
        }
        catch (...)
        {
            // No interface thread outlives the refresh.
            JoinThreads(handles);
            throw;
        }
        // The threads fill the interfaces' device lists, so every thread must finish before those
        // lists are read below.
        JoinThreads(handles);

        // Duplicates go first, so the same-address flags are computed only over the cameras that
        // remain.
        __DeleteRepeatDevices();
        __SetSameInterfaceFlag();
        __SetSameDeviceFlag();
    }
    catch (...)
    {
        // Only handles that are not yet zero are joined here: the start-failure path has already
        // joined and zeroed them.
        JoinThreads(handles);
        result = StoreCurrentException("UpdateDeviceList", 264);
    }
    ms_bUpdateFlag = false;
    return result;
}

std::string CDeviceManager::GetLastErrorDescription()
{
    CTLIError* pError = CTLIError::GetInstance();
    int code = 0;
    size_t size = 0;
    // The first call only asks for the size. The buffer gets one byte more and is zero-filled, so
    // the text is terminated whether or not that size counts the NUL. The result has the form
    // {code}{text}.
    pError->GetErrTxt(&code, NULL, &size);
    std::vector<char> text(size + 1, '\0');
    size = text.size();
    pError->GetErrTxt(&code, &text[0], &size);
    return Helper::MsgComposer("{%d}{%s}", code, &text[0]);
}

// ---------------------------------------------------------------------------
// Look-ups
// ---------------------------------------------------------------------------

bool CDeviceManager::GetDevObjByID(std::string ID, CDevice** ppDevice)
{
    // Interfaces are searched in list order, and the first one that knows the ID supplies the
    // device.
    std::vector<CInterface*> interfaces = m_pTL->GetCurInterfaceList();
    for (std::vector<CInterface*>::iterator it = interfaces.begin(); it != interfaces.end(); ++it)
    {
        if ((*it)->GetDevObjByID(ID, ppDevice))
            return true;
    }
    return false;
}

bool CDeviceManager::GetDevObjByID(std::string ID, const CDevice** ppDevice)
{
    std::vector<CInterface*> interfaces = m_pTL->GetCurInterfaceList();
    for (std::vector<CInterface*>::iterator it = interfaces.begin(); it != interfaces.end(); ++it)
    {
        if ((*it)->GetDevObjByID(ID, ppDevice))
            return true;
    }
    return false;
}

bool CDeviceManager::IsExitSameIP(char* IP)
{
    std::vector<CInterface*> interfaces = m_pTL->GetCurInterfaceList();
    for (std::vector<CInterface*>::iterator it = interfaces.begin(); it != interfaces.end(); ++it)
    {
        if ((*it)->IsExitSameIP(IP))
            return true;
    }
    return false;
}

void CDeviceManager::GetAllDevice(std::vector<CDevice*>* pList)
{
    if (pList == NULL)
        return;
    __GetAllDevice(*pList);
}

// Collects every listed camera's ID and keeps the answer in m_bCheckResult for GetCheckResult.
bool CDeviceManager::CheckDeviceFromList(const std::vector<std::string>& IDs)
{
    std::vector<std::string> listed;
    std::vector<CInterface*> interfaces = m_pTL->GetCurInterfaceList();
    for (std::vector<CInterface*>::iterator it = interfaces.begin(); it != interfaces.end(); ++it)
    {
        std::vector<CDevice*> devices = (*it)->GetDeviceList();
        for (std::vector<CDevice*>::iterator dev = devices.begin(); dev != devices.end(); ++dev)
            listed.push_back((*dev)->GetDevID());
    }
    m_bCheckResult = __IsSubset(IDs, listed);
    return m_bCheckResult;
}

bool CDeviceManager::GetCheckResult()
{
    return m_bCheckResult;
}

// ---------------------------------------------------------------------------
// Refresh steps
// ---------------------------------------------------------------------------

void CDeviceManager::__GetAllDevice(std::vector<CDevice*>& list)
{
    // Clears the output and, as a side effect, resets every camera's same-address flag. The later
    // flag steps rely on this reset.
    list.clear();
    std::vector<CInterface*> interfaces = m_pTL->GetCurInterfaceList();
    for (std::vector<CInterface*>::iterator it = interfaces.begin(); it != interfaces.end(); ++it)
    {
        std::vector<CDevice*>& devices = (*it)->GetDeviceList();
        for (std::vector<CDevice*>::iterator dev = devices.begin(); dev != devices.end(); ++dev)
        {
            (*dev)->SetSameIPFlag(false);
            list.push_back(*dev);
        }
    }
}

void CDeviceManager::__DeleteRepeatDevices()
{
    std::vector<CDevice*> all;
    __GetAllDevice(all);

    // The first camera of each device ID in interface order stays; every
    // later one (the same camera answering on a later interface) is unlinked
    // from its interface and deleted.
    std::unordered_set<std::string> seen;
    seen.reserve(all.size());
    for (std::vector<CDevice*>::iterator it = all.begin(); it != all.end(); ++it)
    {
        // insert reports false for an ID already seen. With IDs A, B, A in interface order, the
        // third camera is deleted.
        if (seen.insert((*it)->GetDevID()).second)
            continue;
        (*it)->ReleaseMeFromList();
        delete *it;
    }
}

// The first pass resets every flag and reads each address, and the second pass compares each pair
// once. Addresses X, Y, X flag interfaces 0 and 2. With X, X, X, i=0 flags 0 and 1, and i=1 flags
// 1 and 2, so all three end up flagged.
void CDeviceManager::__SetSameInterfaceFlag()
{
    std::vector<CInterface*> interfaces = m_pTL->GetCurInterfaceList();
    std::vector<unsigned int> ips(interfaces.size(), 0);
    std::vector<bool> hasIp(interfaces.size(), false);
    for (size_t i = 0; i < interfaces.size(); ++i)
    {
        interfaces[i]->SetSameIPFlag(false);
        hasIp[i] = TryGetInterfaceIP(interfaces[i], ips[i]);
    }

    for (size_t i = 0; i < interfaces.size(); ++i)
    {
        // An interface without an address is skipped on both sides of the comparison.
        if (!hasIp[i])
            continue;
        for (size_t j = i + 1; j < interfaces.size(); ++j)
        {
            if (hasIp[j] && ips[j] == ips[i])
            {
                interfaces[i]->SetSameIPFlag(true);
                interfaces[j]->SetSameIPFlag(true);
                break;
            }
        }
    }
}

void CDeviceManager::__SetSameDeviceFlag()
{
    std::vector<CDevice*> all;
    // __GetAllDevice has already reset every camera's flag, so only the pairs matched here are
    // left flagged.
    __GetAllDevice(all);

    const CCmpareDeviceIP sameIP;
    for (std::vector<CDevice*>::iterator it = all.begin(); it != all.end(); ++it)
    {
        const unsigned int ip = (*it)->GetIntIP();
        // The search runs only over later cameras, matched by CCmpareDeviceIP against this
        // camera's address. Each camera flags itself and the first later match, and that match in
        // turn flags its own later ones.
        std::vector<CDevice*>::iterator other = std::find_if(
            it + 1, all.end(), [&sameIP, ip](CDevice* pDevice) { return sameIP(pDevice, ip); });
        if (other != all.end())
        {
            (*it)->SetSameIPFlag(true);
            (*other)->SetSameIPFlag(true);
        }
    }
}

bool CDeviceManager::__IsSubset(const std::vector<std::string>& requested, const std::vector<std::string>& listed)
{
    // The size shortcut also counts repeats: requested {A, A} against listed {A} gives false.
    if (requested.size() > listed.size())
        return false;
    const std::unordered_set<std::string> listedSet(listed.begin(), listed.end());
    for (std::vector<std::string>::const_iterator it = requested.begin(); it != requested.end(); ++it)
    {
        if (listedSet.find(*it) == listedSet.end())
            return false;
    }
    return true;
}

} // namespace Client
} // namespace GenICam
