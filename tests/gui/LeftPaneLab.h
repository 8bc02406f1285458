// Shared steps of the left pane's window tests: the device core from start to shut-down,
// the pane in a shown window, refreshes as the main window runs them, and what a user
// sees of the tree and the property table.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include "Device.h"
#include "DeviceInfoWnd.h"
#include "DeviceManager.h"
#include "DeviceTreeWnd.h"
#include "GuiTestUtil.h"
#include "GuiWait.h"
#include "Interface.h"
#include "Lab.h"
#include "RyObjInfoWnd.h"
#include "TL.h"
#include "UpdateDevThread.h"
#include "../tree/TreeLab.h"

namespace leftpane {

using GenICam::Client::CDevice;
using GenICam::Client::CDeviceManager;
using GenICam::Client::CInterface;
using GenICam::Client::CTL;
using kestrel::lab::CameraSettings;
using kestrel::lab::Lab;

#if defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64
const bool kArm64 = true;
#else
const bool kArm64 = false;
#endif

// The text a user reads: English in the ARM64 variant, the catalogue's in the X86 one.
inline QString Shown(const char* szEnglish, const char* szChinese)
{
    return QString::fromUtf8(kArm64 ? szEnglish : szChinese);
}

// Whether the object is one the core holds right now: "System", a listed interface or a
// listed camera.
inline bool IsPresentIn(CDeviceManager* pManager, const CRyObjectBase* pObject)
{
    CTL* pTL = pManager->GetTLObject();
    if (pObject == pTL) {
        return true;
    }
    for (CInterface* pInterface : pTL->GetCurInterfaceList()) {
        if (pObject == pInterface) {
            return true;
        }
        for (CDevice* pDevice : pInterface->GetDeviceList()) {
            if (pObject == pDevice) {
                return true;
            }
        }
    }
    return false;
}

// The process-wide device manager from GetInstanse to ReleaseInstance, as the main
// window holds it, with the look-ups of the left pane's tests.
class CoreSession : public kestrel::treetest::ManagerSession
{
public:
    CTL* TL() { return Get()->GetTLObject(); }

    CDevice* Camera(const std::string& strCoreMac)
    {
        for (CInterface* pInterface : Interfaces()) {
            for (CDevice* pDevice : pInterface->GetDeviceList()) {
                if (pDevice->GetStrMac() == strCoreMac) {
                    return pDevice;
                }
            }
        }
        return nullptr;
    }

    bool IsPresent(const CRyObjectBase* pObject) { return IsPresentIn(Get(), pObject); }
};

// The left pane as the main window holds it, in a shown and active window of its own.
class PaneWindow
{
public:
    PaneWindow()
    {
        QVBoxLayout* pLayout = new QVBoxLayout(&m_objWindow);
        pLayout->setContentsMargins(0, 0, 0, 0);
        m_pPane = new CDeviceInfoWnd(Qt::Vertical);
        pLayout->addWidget(m_pPane);
        m_objWindow.resize(420, 640);
        m_objWindow.show();
        if (!QTest::qWaitForWindowExposed(&m_objWindow)) {
            throw std::runtime_error("the pane's window was not exposed");
        }
        m_objWindow.activateWindow();
        QApplication::setActiveWindow(&m_objWindow);
        WaitUntil([this] { return QApplication::activeWindow() == &m_objWindow; });
    }

    QWidget* Window() { return &m_objWindow; }
    CDeviceInfoWnd* Pane() { return m_pPane; }
    CDeviceTreeWnd* Tree() { return m_pPane->findChild<CDeviceTreeWnd*>(); }
    CRyObjInfoWnd* Table() { return m_pPane->findChild<CRyObjInfoWnd*>(); }

    // One refresh as the main window runs it: table off, "System" collapsed, the window's
    // refresh job waited for, then the tree rebuilt from the core's lists (after a failed
    // refresh too) and the table on again. Returns the job's success flag.
    bool Refresh(CoreSession& objCore, const std::function<void()>& fnDuringWait = nullptr)
    {
        m_pPane->SlotUpdateUI(false);
        emit m_pPane->SigStartUpdateList();
        CUpdateDevThread objJob(objCore.Get(), 0, std::vector<std::string>());
        if (fnDuringWait) {
            fnDuringWait();
        }
        GuiWait::ForThread(&objJob);
        const bool bSuccess = objJob.IsUpdateSuccessful();
        emit m_pPane->SigUpdateRyObjList(objCore.Get());
        m_pPane->SlotUpdateUI(true);
        return bSuccess;
    }

private:
    QWidget m_objWindow;
    CDeviceInfoWnd* m_pPane = nullptr;
};

// The one item of the tree with exactly this text, or null (also when there are several).
inline QTreeWidgetItem* ItemByText(QTreeWidget* pTree, const QString& strText)
{
    const QList<QTreeWidgetItem*> lstFound = pTree->findItems(strText, Qt::MatchExactly | Qt::MatchRecursive);
    return lstFound.size() == 1 ? lstFound.front() : nullptr;
}

inline QStringList ChildTexts(QTreeWidgetItem* pItem)
{
    QStringList lstTexts;
    for (int i = 0; pItem != nullptr && i < pItem->childCount(); ++i) {
        lstTexts << pItem->child(i)->text(0);
    }
    return lstTexts;
}

// The button a user finds by its text, or null.
inline QPushButton* ButtonByText(QWidget* pWindow, const QString& strText)
{
    for (QPushButton* pButton : pWindow->findChildren<QPushButton*>()) {
        if (ShownText(pButton->text()) == strText) {
            return pButton;
        }
    }
    return nullptr;
}

// A user's click on the item.
inline void ClickItem(QTreeWidget* pTree, QTreeWidgetItem* pItem)
{
    ASSERT_NE(pItem, nullptr);
    pTree->scrollToItem(pItem);
    const QRect objRect = pTree->visualItemRect(pItem);
    ASSERT_TRUE(objRect.isValid()) << pItem->text(0).toStdString();
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, objRect.center());
}

inline QImage Premultiplied(const QImage& objImage)
{
    return objImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Whether the item's icon shows exactly the resource's image.
inline bool IconIs(QTreeWidgetItem* pItem, const char* szResource)
{
    const QImage objExpected = Premultiplied(QImage(QString::fromLatin1(szResource)));
    if (pItem == nullptr || objExpected.isNull()) {
        return false;
    }
    return Premultiplied(pItem->icon(0).pixmap(objExpected.size()).toImage()) == objExpected;
}

const char* const kPcIcon = ":CKestrel/images/pc.png";
const char* const kNicIcon = ":CKestrel/images/NIC.png";
const char* const kDeviceIcon = ":CKestrel/images/Device.png";
const char* const kWarningIcon = ":CKestrel/images/Warning_Red.png";

// Red text (255, 0, 0, 255) in the text colour role (ForegroundRole, value 9); other items keep the default colour.
inline bool IsRed(QTreeWidgetItem* pItem)
{
    const QVariant objColour = pItem->data(0, Qt::ForegroundRole);
    return objColour.isValid() && objColour.value<QColor>() == QColor(255, 0, 0, 255);
}

inline bool HasDefaultColour(QTreeWidgetItem* pItem)
{
    return !pItem->data(0, Qt::ForegroundRole).isValid();
}

// One row of the property table as the user reads it.
struct Row
{
    QString strName;
    QString strValue;
    bool operator==(const Row& other) const { return strName == other.strName && strValue == other.strValue; }
};
typedef std::vector<Row> Rows;

inline void PrintTo(const Row& objRow, std::ostream* pOut)
{
    *pOut << '"' << objRow.strName.toStdString() << "\" = \"" << objRow.strValue.toStdString() << '"';
}

// The table as the user reads it, row by row; a missing cell reads "<none>".
inline Rows TableRows(QTableWidget* pTable)
{
    Rows vecRows;
    for (int nRow = 0; nRow < pTable->rowCount(); ++nRow) {
        QString strCells[2];
        for (int nCol = 0; nCol < 2; ++nCol) {
            QTableWidgetItem* pItem = pTable->item(nRow, nCol);
            strCells[nCol] = pItem == nullptr ? QString("<none>") : pItem->text();
        }
        vecRows.push_back(Row{strCells[0], strCells[1]});
    }
    return vecRows;
}

inline QString RowValue(QTableWidget* pTable, const QString& strName)
{
    for (const auto& row : TableRows(pTable)) {
        if (row.strName == strName) {
            return row.strValue;
        }
    }
    return QString("<no row>");
}

// Cell items the table's model holds at all, visible or not.
inline int CellItemCount(QTableWidget* pTable)
{
    int nCount = 0;
    for (int nRow = 0; nRow < pTable->rowCount(); ++nRow) {
        for (int nCol = 0; nCol < pTable->columnCount(); ++nCol) {
            nCount += pTable->item(nRow, nCol) != nullptr ? 1 : 0;
        }
    }
    return nCount;
}

using kestrel::treetest::Cam;
using kestrel::treetest::CoreMac;

// "%s(%s[%s])": model name, address, MAC text.
inline QString CameraText(const std::string& strIp, const std::string& strMac,
                          const std::string& strModel = "SimCam")
{
    return QString::fromStdString(strModel + "(" + strIp + "[" + CoreMac(strMac) + "])");
}

// "<os name>(<address>[<MAC>])".
// Every object the pane announced (its SigRyObjSelected), in order.
class SelectionLog
{
public:
    explicit SelectionLog(CDeviceInfoWnd* pPane)
    {
        QObject::connect(pPane, &CDeviceInfoWnd::SigRyObjSelected, &m_objContext,
                         [this](const CRyObjectBase* pObject) { m_vecObjects.push_back(pObject); });
    }
    size_t Count() const { return m_vecObjects.size(); }
    const CRyObjectBase* Last() const { return m_vecObjects.empty() ? nullptr : m_vecObjects.back(); }
    const std::vector<const CRyObjectBase*>& All() const { return m_vecObjects; }

private:
    QObject m_objContext; // ends the connection with the log
    std::vector<const CRyObjectBase*> m_vecObjects;
};

inline QString InterfaceText(Lab& objLab, const std::string& strOsName, const std::string& strIp)
{
    return QString::fromStdString(strOsName + "(" + strIp + "[" + objLab.HostMac(strOsName) + "])");
}

} // namespace leftpane
