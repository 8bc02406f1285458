#ifndef KESTREL_CORE_CONFIGALLDEVICESTHREAD_H
#define KESTREL_CORE_CONFIGALLDEVICESTHREAD_H

namespace GenICam {
namespace Client {

// One configure-all pass on the calling thread. The caller empties the
// engine's lists first (CIPConfigAllDevices::Clear) and refreshes the device
// list afterwards; nothing may refresh while the pass runs.
class CConfigAllDevicesThread
{
public:
    CConfigAllDevicesThread();
    ~CConfigAllDevicesThread();

    // True only when the set-up and every interface's configuration succeeded.
    bool ConfigAllDevicesThread();

private:
    CConfigAllDevicesThread(const CConfigAllDevicesThread&);
    CConfigAllDevicesThread& operator=(const CConfigAllDevicesThread&);
};

} // namespace Client
} // namespace GenICam

#endif
