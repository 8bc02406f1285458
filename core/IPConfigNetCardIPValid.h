#ifndef KESTREL_CORE_IPCONFIGNETCARDIPVALID_H
#define KESTREL_CORE_IPCONFIGNETCARDIPVALID_H

#include "IPConfigAllDevices.h"

namespace GenICam {
namespace Client {

// Configuration of the cameras of an interface whose own address is usable:
// they are given addresses of the interface's subnet.
class CIPConfigNetCardIPValid : public CIPConfigAllDevices
{
public:
    explicit CIPConfigNetCardIPValid(CInterface* pInterface);
    virtual ~CIPConfigNetCardIPValid();

    virtual bool ConfigAllDevices();
    virtual bool GetNetCardIPConfig();

private:
    CIPConfigNetCardIPValid(const CIPConfigNetCardIPValid&);
    CIPConfigNetCardIPValid& operator=(const CIPConfigNetCardIPValid&);
};

} // namespace Client
} // namespace GenICam

#endif
