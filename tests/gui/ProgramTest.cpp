// The built Kestrel program as a whole process: started in the lab's host namespace on a
// virtual X display (Xvfb, which this test starts), found and closed through the display as a
// window manager closes a window, with its exit code and what the cameras heard.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Lab.h"

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using kestrel::lab::CameraSettings;
using kestrel::lab::Datagram;
using kestrel::lab::Lab;

#if defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64
const char* const kTitle = "Kestrel";
#else
const char* const kTitle = "IP配置工具";
#endif

const int kBoundMs = 15000;

std::string FromEnvironment(const char* pName)
{
    const char* pValue = std::getenv(pName);
    return pValue != nullptr ? pValue : "";
}

// A virtual X display of its own, gone with this object (or with the test process).
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        int aPipe[2];
        if (pipe2(aPipe, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The server writes the display number it picked to this descriptor.
            dup2(aPipe[1], 3);
            const int nNull = open("/dev/null", O_WRONLY);
            dup2(nNull, STDOUT_FILENO);
            dup2(nNull, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(aPipe[1]);
        std::string strNumber;
        const int64_t nDeadline = Lab::NowMs() + kBoundMs;
        while (m_pid > 0 && Lab::NowMs() < nDeadline && strNumber.find('\n') == std::string::npos) {
            pollfd objPoll = {aPipe[0], POLLIN, 0};
            if (poll(&objPoll, 1, 100) <= 0) {
                continue;
            }
            char szBuffer[16];
            const ssize_t nRead = read(aPipe[0], szBuffer, sizeof(szBuffer));
            if (nRead <= 0) {
                break;
            }
            strNumber.append(szBuffer, static_cast<size_t>(nRead));
        }
        close(aPipe[0]);
        if (strNumber.find('\n') != std::string::npos) {
            m_strName = ":" + strNumber.substr(0, strNumber.find('\n'));
        }
    }

    ~VirtualDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // ":N", or empty when the server did not come up.
    const std::string& Name() const { return m_strName; }

private:
    pid_t m_pid = -1;
    std::string m_strName;
};

// What a user sees of the display's top-level windows, and the window manager's close request.
class DisplayUser
{
public:
    explicit DisplayUser(const std::string& strDisplay) : m_pDisplay(XOpenDisplay(strDisplay.c_str())) {}
    ~DisplayUser()
    {
        if (m_pDisplay != nullptr) {
            XCloseDisplay(m_pDisplay);
        }
    }

    bool Connected() const { return m_pDisplay != nullptr; }

    // The shown top-level window with this title, waiting up to timeoutMs; 0 when none came.
    Window WaitForWindow(const std::string& strTitle, int timeoutMs)
    {
        const int64_t nDeadline = Lab::NowMs() + timeoutMs;
        do {
            for (Window nWindow : __ShownTopLevels()) {
                if (__Title(nWindow) == strTitle) {
                    return nWindow;
                }
            }
            usleep(50 * 1000);
        } while (Lab::NowMs() < nDeadline);
        return 0;
    }

    // Titles of every shown top-level window, for failure messages.
    std::string Titles()
    {
        std::string strTitles;
        for (Window nWindow : __ShownTopLevels()) {
            strTitles += "\"" + __Title(nWindow) + "\" ";
        }
        return strTitles;
    }

    // The request a window manager sends when the user clicks a window's close button.
    void Close(Window nWindow)
    {
        XEvent objEvent;
        std::memset(&objEvent, 0, sizeof(objEvent));
        objEvent.xclient.type = ClientMessage;
        objEvent.xclient.window = nWindow;
        objEvent.xclient.message_type = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
        objEvent.xclient.format = 32;
        objEvent.xclient.data.l[0] = static_cast<long>(XInternAtom(m_pDisplay, "WM_DELETE_WINDOW", False));
        objEvent.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_pDisplay, nWindow, False, NoEventMask, &objEvent);
        XFlush(m_pDisplay);
    }

private:
    std::vector<Window> __ShownTopLevels()
    {
        std::vector<Window> vecShown;
        Window nRoot = 0, nParent = 0;
        Window* pChildren = nullptr;
        unsigned int nChildren = 0;
        XSync(m_pDisplay, False);
        if (XQueryTree(m_pDisplay, DefaultRootWindow(m_pDisplay), &nRoot, &nParent, &pChildren, &nChildren) == 0) {
            return vecShown;
        }
        for (unsigned int i = 0; i < nChildren; ++i) {
            XWindowAttributes objAttributes;
            if (XGetWindowAttributes(m_pDisplay, pChildren[i], &objAttributes) != 0 &&
                objAttributes.map_state == IsViewable) {
                vecShown.push_back(pChildren[i]);
            }
        }
        if (pChildren != nullptr) {
            XFree(pChildren);
        }
        return vecShown;
    }

    // The UTF-8 title that Qt sets for a window manager.
    std::string __Title(Window nWindow)
    {
        Atom nType = 0;
        int nFormat = 0;
        unsigned long nItems = 0, nAfter = 0;
        unsigned char* pData = nullptr;
        std::string strTitle;
        if (XGetWindowProperty(m_pDisplay, nWindow, XInternAtom(m_pDisplay, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(m_pDisplay, "UTF8_STRING", False), &nType, &nFormat, &nItems, &nAfter,
                               &pData) == Success &&
            pData != nullptr) {
            strTitle.assign(reinterpret_cast<char*>(pData), nItems);
        }
        if (pData != nullptr) {
            XFree(pData);
        }
        return strTitle;
    }

    ::Display* m_pDisplay;
};

int DiscoveryCount(const std::vector<Datagram>& vecReceived)
{
    int nCount = 0;
    for (const Datagram& objDatagram : vecReceived) {
        const std::vector<uint8_t>& bytes = objDatagram.bytes;
        nCount += bytes.size() >= 8 && bytes[0] == 0x42 && bytes[2] == 0x00 && bytes[3] == 0x02 ? 1 : 0;
    }
    return nCount;
}

CameraSettings Camera(const std::string& mac, const std::string& ip, const std::string& mask)
{
    return {{"mac", mac}, {"ip", ip}, {"mask", mask}, {"model", "SimCam-GE"}, {"ccp", "0"}};
}

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_strProgram.empty()) << "KESTREL_GUI_PROGRAM names the built Kestrel";
        ASSERT_FALSE(m_objDisplay.Name().empty()) << "Xvfb did not start";
        const int nSegment0 = m_lab.AddSegment();
        m_lab.AddHostInterface(nSegment0, "eth0", "192.168.1.100/24");
        m_nGroup0 = m_lab.AddCameras(nSegment0, {Camera("00:11:1c:00:00:01", "192.168.1.20", "255.255.255.0")});
        const int nSegment1 = m_lab.AddSegment();
        m_lab.AddHostInterface(nSegment1, "eth1", "10.10.0.1/16");
        m_nGroup1 = m_lab.AddCameras(nSegment1, {Camera("00:11:1c:00:01:01", "10.10.3.7", "255.255.0.0")});
    }

    std::vector<std::string> Environment(const std::vector<std::string>& vecMore = {})
    {
        std::vector<std::string> vecEnv = {"DISPLAY=" + m_objDisplay.Name(), "QT_QPA_PLATFORM=xcb"};
        vecEnv.insert(vecEnv.end(), vecMore.begin(), vecMore.end());
        return vecEnv;
    }

    std::string m_strProgram = FromEnvironment("KESTREL_GUI_PROGRAM");
    VirtualDisplay m_objDisplay;
    Lab m_lab;
    int m_nGroup0 = -1;
    int m_nGroup1 = -1;
};

} // namespace

TEST_F(ProgramTest, ShowsItsWindowRefreshesOnceAndEndsWithCodeZeroWhenTheWindowIsClosed)
{
    auto pProgram = m_lab.RunInHostAsync({m_strProgram}, Environment());
    DisplayUser objUser(m_objDisplay.Name());
    ASSERT_TRUE(objUser.Connected());
    const Window nWindow = objUser.WaitForWindow(kTitle, kBoundMs);
    ASSERT_NE(nWindow, 0u) << objUser.Titles() << pProgram->Wait(0).err;

    // The first refresh: one discovery on each interface, then each camera's access probed.
    for (int nGroup : {m_nGroup0, m_nGroup1}) {
        m_lab.WaitReceived(
            nGroup, [](const std::vector<Datagram>& vecReceived) { return vecReceived.size() >= 2; }, kBoundMs);
    }
    objUser.Close(nWindow);
    const kestrel::lab::RunResult objRun = pProgram->Wait(kBoundMs);

    EXPECT_FALSE(objRun.timedOut);
    EXPECT_EQ(objRun.exitCode, 0) << objRun.err;
    EXPECT_EQ(DiscoveryCount(m_lab.Received(m_nGroup0)), 1);
    EXPECT_EQ(DiscoveryCount(m_lab.Received(m_nGroup1)), 1);
}

TEST_F(ProgramTest, FailedInitialisationShowsErrorAndTheProgramEndsOnceTheBoxIsClosed)
{
    const std::string strShim = FromEnvironment("KESTREL_FAULTSHIM");
    ASSERT_FALSE(strShim.empty()) << "KESTREL_FAULTSHIM names the fault-injection library";
    // The transport-layer object cannot get its locks.
    auto pProgram = m_lab.RunInHostAsync(
        {m_strProgram}, Environment({"LD_PRELOAD=" + strShim, "KESTREL_FAULTSHIM_NO_RECURSIVE_MUTEX=1"}));
    DisplayUser objUser(m_objDisplay.Name());
    ASSERT_TRUE(objUser.Connected());
    const Window nBox = objUser.WaitForWindow("Error", kBoundMs);
    ASSERT_NE(nBox, 0u) << objUser.Titles() << pProgram->Wait(0).err;

    objUser.Close(nBox);
    const kestrel::lab::RunResult objRun = pProgram->Wait(kBoundMs);

    EXPECT_FALSE(objRun.timedOut);
    EXPECT_EQ(objRun.exitCode, 0) << objRun.err;
    EXPECT_EQ(DiscoveryCount(m_lab.Received(m_nGroup0)), 0);
    EXPECT_EQ(DiscoveryCount(m_lab.Received(m_nGroup1)), 0);
}
