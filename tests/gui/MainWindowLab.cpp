/*
 * Helpers for the main-window tests. They find the window's widgets by type or by shown text, and
 * flatten the device tree into indented lines that CameraItems and the tests compare. They count
 * discovery datagrams from the lab's recordings and take snapshots of this process's threads and
 * descriptors from /proc, which tests compare before and after a run. RunKestrel drives the real
 * start-up inside a bounded event loop and calls a hook after the first refresh.
 */
#include "MainWindowLab.h"

#include <dirent.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "AppSetup.h"
#include "DeviceTreeWnd.h"
#include "Kestrel.h"
#include "RyObjInfoWnd.h"

namespace guilab {

namespace {

const uint16_t kDiscoveryCmd = 0x0002;

void AddLines(QTreeWidgetItem* pItem, int nDepth, QStringList& lstLines)
{
    // Each level adds two spaces: "System" at depth 0, its interfaces at depth 1 with "  ", and
    // cameras at depth 2 with "    ".
    lstLines << QString(2 * nDepth, ' ') + pItem->text(0);
    for (int i = 0; i < pItem->childCount(); ++i) {
        AddLines(pItem->child(i), nDepth + 1, lstLines);
    }
}

std::vector<std::string> DirEntries(const char* pPath)
{
    std::vector<std::string> vecNames;
    DIR* pDir = opendir(pPath);
    if (pDir == nullptr) {
        return vecNames;
    }
    // While the directory is open its own descriptor shows up in /proc/self/fd; it is skipped so
    // the listing does not count itself.
    const int nOwnFd = dirfd(pDir);
    while (dirent* pEntry = readdir(pDir)) {
        const std::string strName = pEntry->d_name;
        if (strName == "." || strName == ".." || strName == std::to_string(nOwnFd)) {
            continue;
        }
        vecNames.push_back(strName);
    }
    closedir(pDir);
    return vecNames;
}

} // namespace

CameraSettings Camera(const std::string& mac, const std::string& ip, const std::string& mask)
{
    return {{"mac", mac},       {"ip", ip},          {"mask", mask},
            {"model", "SimCam-GE"}, {"mfr_info", "hex:03"}, {"ccp", "0"},
            {"ipconfig_current", "0x00000005"}};
}

int DiscoveryCount(Lab& lab, int group)
{
    int nCount = 0;
    for (const kestrel::lab::Datagram& objDatagram : lab.Received(group)) {
        const std::vector<uint8_t>& bytes = objDatagram.bytes;
        // Datagrams shorter than 8 bytes, or without 0x42 as their first byte, are not counted.
        // The command is read big-endian from bytes 2 and 3, so bytes 00 02 there match
        // kDiscoveryCmd.
        if (bytes.size() >= 8 && bytes[0] == 0x42 && ((bytes[2] << 8) | bytes[3]) == kDiscoveryCmd) {
            ++nCount;
        }
    }
    return nCount;
}

QTreeWidget* Tree(CKestrel* pWindow)
{
    return pWindow->findChild<CDeviceTreeWnd*>();
}

QStringList TreeLines(CKestrel* pWindow)
{
    QStringList lstLines;
    QTreeWidget* pTree = Tree(pWindow);
    if (pTree != nullptr) {
        for (int i = 0; i < pTree->topLevelItemCount(); ++i) {
            AddLines(pTree->topLevelItem(i), 0, lstLines);
        }
    }
    return lstLines;
}

int CameraItems(CKestrel* pWindow)
{
    int nCount = 0;
    for (const QString& strLine : TreeLines(pWindow)) {
        // Only depth 2 or deeper starts with four spaces, so "    SimCam-GE(...)" counts and "
        // eth0(...)" does not.
        nCount += strLine.startsWith("    ") ? 1 : 0;
    }
    return nCount;
}

QTreeWidgetItem* TreeItem(CKestrel* pWindow, const QString& strStart)
{
    QTreeWidget* pTree = Tree(pWindow);
    if (pTree == nullptr) {
        return nullptr;
    }
    // The iterator walks every item, parents before their children, whether or not they are
    // expanded; the first match in that order is returned.
    for (QTreeWidgetItemIterator it(pTree); *it != nullptr; ++it) {
        if ((*it)->text(0).startsWith(strStart)) {
            return *it;
        }
    }
    return nullptr;
}

bool ClickTreeItem(CKestrel* pWindow, QTreeWidgetItem* pItem)
{
    QTreeWidget* pTree = Tree(pWindow);
    if (pTree == nullptr || pItem == nullptr) {
        return false;
    }
    // Scrolling first gives the item an on-screen rectangle; an item under a collapsed parent
    // still has an invalid rectangle, so false is returned.
    pTree->scrollToItem(pItem);
    const QRect objRect = pTree->visualItemRect(pItem);
    if (!objRect.isValid()) {
        return false;
    }
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, objRect.center());
    // The result tells whether the click actually made the item current, not merely whether a
    // click was sent.
    return pTree->currentItem() == pItem;
}

QPushButton* PanelButton(CKestrel* pWindow, const char* pSource)
{
    // The source text is translated in the panel's context, then compared with the button text as
    // is, so '&' markers must match the source.
    const QString strShown = QCoreApplication::translate("CIPConfigWnd", pSource);
    for (QPushButton* pButton : pWindow->findChildren<QPushButton*>()) {
        if (pButton->text() == strShown) {
            return pButton;
        }
    }
    return nullptr;
}

QWidget* PropertyTable(CKestrel* pWindow)
{
    return pWindow->findChild<CRyObjInfoWnd*>();
}

int ThreadCount()
{
    // /proc/self/task has one entry per thread of this process.
    return static_cast<int>(DirEntries("/proc/self/task").size());
}

std::multiset<std::string> OpenDescriptors()
{
    std::multiset<std::string> setTargets;
    for (const std::string& strFd : DirEntries("/proc/self/fd")) {
        char szTarget[512] = {0};
        const std::string strLink = "/proc/self/fd/" + strFd;
        // readlink does not end the text with a zero, so only nLen bytes are used; a failed read
        // shows as "?".
        const ssize_t nLen = readlink(strLink.c_str(), szTarget, sizeof(szTarget) - 1);
        setTargets.insert(strFd + " -> " + (nLen > 0 ? std::string(szTarget, nLen) : std::string("?")));
    }
    return setTargets;
}

int RunKestrel(const std::function<void(CKestrel*)>& fnAfterFirstRefresh, int boundMs)
{
    // The bound timer lives on this stack for the whole run, and if the program does not end in
    // time it ends the event loop with -99.
    QTimer objBound;
    objBound.setSingleShot(true);
    QObject::connect(&objBound, &QTimer::timeout, [] { QCoreApplication::exit(-99); });
    objBound.start(boundMs);

    // Posted before the window exists, so it runs first once the event loop starts.
    // (A failing window shows its box while it is built, and this runs inside that box: the
    // window is then looked up, never made.)
    QTimer::singleShot(0, [fnAfterFirstRefresh] {
        CKestrel* pWindow = nullptr;
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            // The first CKestrel among the top-level widgets is kept; if there is none, the window
            // failed to build and the hook never runs.
            pWindow = pWindow != nullptr ? pWindow : qobject_cast<CKestrel*>(pWidget);
        }
        if (pWindow == nullptr) {
            return;
        }
        // The connection is shared with its own slot, so the slot can disconnect itself and react
        // to the first refresh only.
        auto pConnection = std::make_shared<QMetaObject::Connection>();
        *pConnection = QObject::connect(pWindow, &CKestrel::SigUpdateDeviceListFinished, pWindow,
                                        [pWindow, pConnection, fnAfterFirstRefresh] {
                                            QObject::disconnect(*pConnection);
                                            // From the event loop, not from inside the refresh.
                                            QTimer::singleShot(0, pWindow, [pWindow, fnAfterFirstRefresh] {
                                                fnAfterFirstRefresh(pWindow);
                                            });
                                        });
    });
    // The exit code of the window program's event loop is returned as is.
    return KestrelRunMainWindow();
}

} // namespace guilab
