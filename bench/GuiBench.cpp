// The window program in a lab of simulated cameras on one interface: time from the start
// (the application made, as Kestrel's main makes it) to the first tree listing every
// camera; CPU time of the process (all threads) and of the GUI thread alone while
// "Refresh Devices" runs, as a share of wall time; peak resident memory.
//
// Usage: kestrel-bench-gui [cameras [refreshes]]   (default 50 cameras, 5 refreshes)
// Run it under tests/lab/lab-run.sh (as root); see bench/README.md. The window is drawn on
// Qt's offscreen platform unless QT_QPA_PLATFORM names another.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTranslator>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "AppSetup.h"
#include "DeviceTreeWnd.h"
#include "Kestrel.h"
#include "Lab.h"

using kestrel::lab::CameraSettings;
using kestrel::lab::Lab;

namespace {

const double kWindowMs = 500.0;

double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuMs(int who)
{
    rusage usage;
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

long PeakRssKiB()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string Hex2(int v)
{
    char buf[3];
    std::snprintf(buf, sizeof(buf), "%02x", v & 0xFF);
    return buf;
}

int CameraItems(CKestrel* pWindow)
{
    QTreeWidget* pTree = pWindow->findChild<CDeviceTreeWnd*>();
    int n = 0;
    for (QTreeWidgetItemIterator it(pTree); *it != nullptr; ++it)
        n += (*it)->parent() != nullptr && (*it)->parent()->parent() != nullptr ? 1 : 0;
    return n;
}

QPushButton* RefreshButton(CKestrel* pWindow)
{
    const QString strText = QCoreApplication::translate("CIPConfigWnd", "Refresh Devices");
    for (QPushButton* pButton : pWindow->findChildren<QPushButton*>())
        if (pButton->text() == strText)
            return pButton;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const int nCameras = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int nRefreshes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    Lab lab;
    const int nSegment = lab.AddSegment();
    lab.AddHostInterface(nSegment, "b0", "10.1.255.250/16");
    std::vector<CameraSettings> vecCameras;
    for (int k = 0; k < nCameras; ++k) {
        CameraSettings s;
        s["mac"] = "02:00:00:00:" + Hex2(k >> 8) + ":" + Hex2(k);
        s["ip"] = "10.1." + std::to_string(1 + k / 250) + "." + std::to_string(1 + k % 250);
        s["mask"] = "255.255.0.0";
        s["ccp"] = "0";
        vecCameras.push_back(s);
    }
    lab.AddCameras(nSegment, vecCameras);
    Lab::HostScope scope(lab);

    // Start-up as Kestrel's main, up to the end of the first refresh.
    const double dStartWall = WallMs();
    const double dStartCpu = CpuMs(RUSAGE_SELF);
    QApplication app(argc, argv);
    QTranslator translator;
    KestrelPrepareApplication(translator);
    CKestrel* pWindow = CKestrel::GetInstance();
    if (pWindow == nullptr)
        return 1;
    pWindow->show();
    while (CameraItems(pWindow) < nCameras && WallMs() - dStartWall < 30000.0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double dFirstTreeMs = WallMs() - dStartWall;
    const double dStartCpuMs = CpuMs(RUSAGE_SELF) - dStartCpu;
    const int nFirstListed = CameraItems(pWindow);

    // "Refresh Devices" clicked again and again; the refresh runs inside the click.
    QPushButton* pRefresh = RefreshButton(pWindow);
    if (pRefresh == nullptr)
        return 1;
    std::vector<double> vecWall;
    double dWallSum = 0, dCpuSum = 0, dGuiCpuSum = 0;
    int nFewest = nCameras;
    for (int r = 0; r < nRefreshes; ++r) {
        const double w0 = WallMs(), c0 = CpuMs(RUSAGE_SELF), g0 = CpuMs(RUSAGE_THREAD);
        pRefresh->click();
        const double w = WallMs() - w0;
        vecWall.push_back(w);
        dWallSum += w;
        dCpuSum += CpuMs(RUSAGE_SELF) - c0;
        dGuiCpuSum += CpuMs(RUSAGE_THREAD) - g0;
        nFewest = std::min(nFewest, CameraItems(pWindow));
    }
    std::sort(vecWall.begin(), vecWall.end());
    const bool bFailed = nFirstListed < nCameras || nFewest < nCameras;

    std::printf("window program, cameras=%d on one interface%s\n"
                "  start to first tree: %.0f ms (%.2fx the discovery window), cpu %.0f ms\n"
                "  refresh (x%d): median %.0f ms (%.2fx), cpu %.1f ms/refresh = %.2f%% of wall, "
                "GUI thread %.2f%% of wall\n"
                "  peak_rss=%ldKiB\n",
                nCameras, bFailed ? " FAILED (a tree missed cameras)" : "", dFirstTreeMs, dFirstTreeMs / kWindowMs,
                dStartCpuMs, nRefreshes, vecWall[vecWall.size() / 2], vecWall[vecWall.size() / 2] / kWindowMs,
                dCpuSum / nRefreshes, 100.0 * dCpuSum / dWallSum, 100.0 * dGuiCpuSum / dWallSum, PeakRssKiB());
    std::fflush(stdout);
    pWindow->SlotReleaseInstance();
    return bFailed ? 1 : 0;
}
