// KestrelAutoIP: configures every camera without interaction and prints what it found.
#include <pthread.h>

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "AppException.h"
#include "ConfigAllDevicesThread.h"
#include "Device.h"
#include "DeviceManager.h"
#include "IPConfigAllDevices.h"
#include "Interface.h"
#include "TL.h"
#include "UpdateDevThread.h"
#include "ipcalc.h"

using namespace GenICam::Client;

namespace {

// The console program keeps the first ten addresses after the network address free for
// the computers of the camera subnet.
const int kFirstCandidateOffset = 11;

// A camera's texts come from the network: a control character in them (a line end, an
// escape sequence) would forge report lines or drive the terminal, so each is shown as
// '?'. Other bytes pass as they are, so UTF-8 names stay readable.
std::string Printable(const std::string& strText)
{
    std::string strOut = strText;
    for (char& c : strOut) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 0x01 && b <= 0x1F) || b == 0x7F)
            c = '?';
    }
    return strOut;
}

bool InitDeviceModule()
{
    CDeviceManager* pDevManager = CDeviceManager::GetInstanse();
    return pDevManager != nullptr && pDevManager->InitEnvironment() == 0;
}

void UnInitDeviceModule()
{
    CDeviceManager* pDevManager = CDeviceManager::GetInstanse();
    if (pDevManager != nullptr) {
        pDevManager->UnInitEnvironment();
        CDeviceManager::ReleaseInstance();
    }
}

bool UpdateDeviceList()
{
    CDeviceManager* pDevManager = CDeviceManager::GetInstanse();
    if (pDevManager == nullptr)
        return false;
    CUpdateDevThread* pJob = new (std::nothrow) CUpdateDevThread(pDevManager, 0, std::vector<std::string>());
    if (pJob == nullptr)
        return false;
    pJob->run();
    const bool bSuccess = pJob->IsUpdateSuccessful();
    delete pJob;
    return bSuccess;
}

void ConfigAllDevices()
{
    CIPConfigAllDevices::Clear();
    CDeviceManager* pDevManager = CDeviceManager::GetInstanse();
    if (pDevManager == nullptr)
        return;
    std::vector<CDevice*> vecDevice;
    pDevManager->GetAllDevice(&vecDevice);
    if (vecDevice.empty())
        return;
    CConfigAllDevicesThread* pJob = new (std::nothrow) CConfigAllDevicesThread();
    if (pJob == nullptr)
        return;
    pJob->ConfigAllDevicesThread();
    delete pJob;
}

void* OnThreadReUpdateDeviceList(void*)
try {
    CDeviceManager* pDevManager = CDeviceManager::GetInstanse();
    if (pDevManager == nullptr)
        return nullptr;
    std::vector<CDevice*> vecDevice;
    pDevManager->GetAllDevice(&vecDevice);
    std::vector<std::string> vecDeviceID;
    for (CDevice* pDevice : vecDevice)
        vecDeviceID.push_back(pDevice->GetDevID());
    CUpdateDevThread* pJob = new (std::nothrow) CUpdateDevThread(pDevManager, 1, vecDeviceID);
    if (pJob != nullptr) {
        pJob->run();
        delete pJob;
    }
    return nullptr;
} catch (...) {
    // An exception must not end the process from this thread; the listing that follows
    // shows the state that the last refresh saw.
    return nullptr;
}

void PrintDeviceInfo(CInterface* pInterface)
{
    if (pInterface == nullptr || CDeviceManager::GetInstanse() == nullptr)
        return;
    const std::vector<CDevice*> vecDevice = pInterface->GetDeviceList();
    for (CDevice* pDevice : vecDevice) {
        std::cout << "    Camera:" << Printable(pDevice->GetModelName()) << "(" << pDevice->GetStrIP()
                  << "[" << pDevice->GetStrMac() << "]" << "[" << Printable(pDevice->GetSN()) << "]" << ")"
                  << (pDevice->IsSameSubnetWithIF() ? " available!\n" : " not available!\n");
    }
}

void PrintInterfaceInfo()
{
    CDeviceManager* pDevManager = CDeviceManager::GetInstanse();
    if (pDevManager == nullptr || pDevManager->GetTLObject() == nullptr)
        return;
    const std::vector<CInterface*> vecInterface = pDevManager->GetTLObject()->GetCurInterfaceList();
    if (vecInterface.empty()) {
        std::cout << "The interface's IP is not configured, please configure!\n";
        return;
    }
    std::vector<std::string> vecNoAddress;
    std::vector<std::string> vecLinkLocal;
    for (CInterface* pInterface : vecInterface) {
        // A listing can bring an interface whose address vanished between two kernel
        // queries; it has no address entry, and is reported like one without an address.
        unsigned int nIP = 0;
        try {
            nIP = pInterface->GetInterfaceIP();
        } catch (CAppException&) {
            nIP = 0;
        }
        std::cout << "GigeE Interface:" << pInterface->GetDisplayName();
        if (nIP == 0) {
            std::cout << " invalid IP!\n";
            vecNoAddress.push_back(pInterface->GetInterfaceDescription());
        } else if ((nIP & 0xFFFF0000u) == 0xA9FE0000u) {
            std::cout << " invalid IP!\n";
            vecLinkLocal.push_back(pInterface->GetInterfaceDescription());
        } else {
            std::cout << "\n";
        }
        PrintDeviceInfo(pInterface);
    }
    if (!vecNoAddress.empty()) {
        for (size_t i = 0; i < vecNoAddress.size(); ++i)
            std::cout << (i == 0 ? "" : ",") << vecNoAddress[i];
        std::cout << " is invalid IP, please modify the IP manually!\n";
    }
    if (!vecLinkLocal.empty()) {
        for (size_t i = 0; i < vecLinkLocal.size(); ++i)
            std::cout << (i == 0 ? "" : ",") << vecLinkLocal[i];
        std::cout << " is invalid IP, the tool does not support configuring device IP between "
                     "169.254.0.0~169.254.255.255!\n";
    }
}

}  // namespace

int main()
{
    Cipcalc::SetFirstHostOffset(kFirstCandidateOffset);
    std::string strResult;
    std::cout << "Tool version is 1.0.1906.9272\nAuto IP Configure Started!\n" << std::flush;
    try {
        if (!InitDeviceModule()) {
            strResult = "Init Module Failed! Please Retry.\n";
        } else if (!UpdateDeviceList()) {
            strResult = "Enum Device Failed! Please Retry.\n";
        } else {
            ConfigAllDevices();
            pthread_t thread;
            if (pthread_create(&thread, nullptr, OnThreadReUpdateDeviceList, nullptr) != 0) {
                strResult = "Unexpected Error! Please Retry.\n";
            } else {
                pthread_join(thread, nullptr);
                strResult = "Auto IP Configure Finished!\n";
                PrintInterfaceInfo();
            }
        }
    } catch (...) {
        // Whatever escaped, the core is still shut down and the result line still comes last.
        strResult = "Unexpected Error! Please Retry.\n";
    }
    try {
        UnInitDeviceModule();
    } catch (...) {
        strResult = "Unexpected Error! Please Retry.\n";
    }
    std::cout << strResult << std::flush;
    return 0;
}
