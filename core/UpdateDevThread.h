#ifndef KESTREL_CORE_UPDATEDEVTHREAD_H
#define KESTREL_CORE_UPDATEDEVTHREAD_H

#include <string>
#include <vector>

namespace GenICam {
namespace Client {

class CDeviceManager;

// Refresh job, console build: run() is called directly on the caller's
// thread. Mode 0 refreshes once; any other mode refreshes until every given
// device ID is listed again or 25 s are spent, writing one "." per pass.
class CUpdateDevThread final
{
public:
    CUpdateDevThread(CDeviceManager* pDeviceManager, int mode, const std::vector<std::string>& devIDs);
    ~CUpdateDevThread();

    virtual void run();
    bool IsUpdateSuccessful();

private:
    void __SetUpdateDevStatus(bool status);
    void __RunOnce();
    void __RunUntilListed();

    CUpdateDevThread(const CUpdateDevThread&);
    CUpdateDevThread& operator=(const CUpdateDevThread&);

    CDeviceManager* m_pDeviceManager;
    int m_nMode;
    bool m_bUpdateSuccess;

public:
    // "{code}{text}" of the last failed refresh; read by the caller directly.
    std::string m_strLastError;

private:
    int m_nRunning;
    std::vector<std::string> m_vecDevID;
};

} // namespace Client
} // namespace GenICam

#endif
