#include "ConfigAllDevicesThread.h"

#include "IPConfigAllDevices.h"
#include "IPConfigFactory.h"

#include <vector>

namespace GenICam {
namespace Client {

namespace {

// Deletes the configuration objects still held when an exception leaves the
// pass (the engine lets exceptions other than CAppException through).
class CObjectListGuard
{
public:
    explicit CObjectListGuard(std::vector<CIPConfigAllDevices*>& vecObjects)
        : m_vecObjects(vecObjects)
    {
    }
    ~CObjectListGuard()
    {
        for (size_t i = 0; i < m_vecObjects.size(); ++i)
        {
            delete m_vecObjects[i];
            m_vecObjects[i] = NULL;
        }
    }

private:
    CObjectListGuard(const CObjectListGuard&);
    CObjectListGuard& operator=(const CObjectListGuard&);
    std::vector<CIPConfigAllDevices*>& m_vecObjects;
};

} // namespace

CConfigAllDevicesThread::CConfigAllDevicesThread()
{
}

CConfigAllDevicesThread::~CConfigAllDevicesThread()
{
}

bool CConfigAllDevicesThread::ConfigAllDevicesThread()
{
    CIPConfigFactory factory;
    std::vector<CIPConfigAllDevices*> vecObjects;
    CObjectListGuard guard(vecObjects);
    bool bResult = true;

    // A failed set-up still lets the interfaces that were set up run.
    if (!factory.CreateObject(vecObjects))
        bResult = false;

    for (size_t i = 0; i < vecObjects.size(); ++i)
    {
        if (vecObjects[i] == NULL)
        {
            bResult = false;
            continue;
        }
        const bool bConfigured = vecObjects[i]->ConfigAllDevices();
        delete vecObjects[i];
        vecObjects[i] = NULL;
        if (!bConfigured)
            bResult = false;
    }
    return bResult;
}

} // namespace Client
} // namespace GenICam
