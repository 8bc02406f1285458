/*
 * Fills a two-column name/value table from whichever transport layer, interface or camera is
 * selected. SlotSetCurObject picks the layout by dynamic type and builds a row list, and
 * __ShowInfo clears the old items, sizes the table and inserts read-only items. A null selection
 * or an exception leaves an empty table.
 */
#include "RyObjInfoWnd.h"

#include <new>

#include <QHeaderView>
#include <QTableWidgetItem>

#include "Device.h"
#include "GuiLog.h"
#include "Interface.h"
#include "TL.h"

using GenICam::Client::CDevice;
using GenICam::Client::CDeviceInfo;
using GenICam::Client::CInterface;
using GenICam::Client::CTL;

namespace {

// __SetHeaders lowers the header's minimum to this value so that rows really get 20 pixels.
const int kRowHeight = 20;

// The translated value travels as 8-bit text like the camera's own texts.
std::string TranslatedValue(const char* pText)
{
    return QObject::tr(pText).toLocal8Bit().toStdString();
}

std::string AccessText(int nAccessStatus)
{
    // Codes 1 to 3 have their own text; any other code, for example 0, reads Unknown.
    switch (nAccessStatus)
    {
    case 1:
        return TranslatedValue("Read/Write");
    case 2:
        return TranslatedValue("Read Only");
    case 3:
        return TranslatedValue("No Access");
    default:
        return TranslatedValue("Unknown");
    }
}

std::string IPConfigurationText(uint32_t nIPConfigCurrent)
{
    // Only the low three bits count. For example, 0x0D & 7 = 5 gives Static IP, 6 gives DHCP, and
    // 0 to 3 give UnKnown.
    switch (nIPConfigCurrent & 7u)
    {
    case 4:
        return TranslatedValue("LLA");
    case 5:
    case 7:
        return TranslatedValue("Static IP");
    case 6:
        return TranslatedValue("DHCP");
    default:
        return TranslatedValue("UnKnown");
    }
}

QTableWidgetItem* ReadOnlyItem(const QString& strText)
{
    // Returns null when allocation fails; __ShowInfo checks every result.
    QTableWidgetItem* pItem = new (std::nothrow) QTableWidgetItem(strText);
    if (pItem != nullptr)
        pItem->setFlags(pItem->flags() & ~Qt::ItemIsEditable);
    return pItem;
}

} // namespace

CRyObjInfoWnd::CRyObjInfoWnd(QWidget* pParent) : QTableWidget(pParent), m_pRyObject(nullptr)
{
}

CRyObjInfoWnd::~CRyObjInfoWnd()
{
}

const CRyObjectBase* CRyObjInfoWnd::GetRyObject() const
{
    return m_pRyObject;
}

void CRyObjInfoWnd::SlotSetCurObject(const CRyObjectBase* pRyObj)
{
    QString strErr;
    try
    {
        if (pRyObj == nullptr)
        {
            __ClearInfo(strErr);
            return;
        }
        // The three casts are tested one after another. An object of none of these types leaves
        // the previous rows on screen.
        if (const CTL* pTL = dynamic_cast<const CTL*>(pRyObj))
            __ShowTLItemInfo(pTL, strErr);
        if (const CInterface* pInterface = dynamic_cast<const CInterface*>(pRyObj))
            __ShowInterfaceInfo(*pInterface, strErr);
        if (const CDevice* pDevice = dynamic_cast<const CDevice*>(pRyObj))
            __ShowDeviceInfo(*pDevice, strErr);
    }
    catch (...)
    {
        KESTREL_GUI_WARNING("Unknown exception");
        // The rows on screen belong to the previous selection; under this one
        // they would tell the user false values.
        QString strIgnored;
        __ClearInfo(strIgnored);
    }
}

void CRyObjInfoWnd::__ClearInfo(QString& strErr)
{
    // An empty list leaves the table with zero rows.
    RowList listRows;
    __ShowInfo(listRows, strErr);
}

void CRyObjInfoWnd::__ShowTLItemInfo(const CTL* /*pTL*/, QString& strErr)
{
    __ClearInfo(strErr);
}

bool CRyObjInfoWnd::__ShowInterfaceInfo(const CInterface& objInterface, QString& strErr)
{
    RowList listRows;
    listRows.push_back(std::make_pair(QObject::tr("Display Name"), objInterface.GetDisplayName()));
    listRows.push_back(std::make_pair(QObject::tr("IP Address"), objInterface.GetInterfaceStrIP()));
    listRows.push_back(std::make_pair(QObject::tr("Subnet Mask"), objInterface.GetInterfaceStrSubNet()));
    listRows.push_back(std::make_pair(QObject::tr("GateWay"), objInterface.GetInterfaceStrGateWay()));
    __ShowInfo(listRows, strErr);
    return true;
}

bool CRyObjInfoWnd::__ShowDeviceInfo(const CDevice& objDevice, QString& strErr)
{
    // Requires the camera's info object to exist; it is dereferenced unchecked.
    const CDeviceInfo& info = *objDevice.m_pDeviceInfo;
    RowList listRows;
    listRows.push_back(std::make_pair(QObject::tr("Vender"), info.m_strManufacturerName));
    listRows.push_back(std::make_pair(QObject::tr("Model"), info.m_strModelName));
    listRows.push_back(std::make_pair(QObject::tr("Device User ID"), info.m_strUserDefinedName));
    listRows.push_back(std::make_pair(QObject::tr("Serial Number"), info.m_strSerialNumber));
    listRows.push_back(std::make_pair(QObject::tr("Access"), AccessText(info.m_nAccessStatus)));
    listRows.push_back(std::make_pair(QObject::tr("MAC Address"), info.m_strMAC));
    listRows.push_back(std::make_pair(QObject::tr("IP Configuration"), IPConfigurationText(info.m_nIPConfigCurrent)));
    listRows.push_back(std::make_pair(QObject::tr("IP Address"), info.m_strIP));
    listRows.push_back(std::make_pair(QObject::tr("Subnet Mask"), info.m_strSubnetMask));
    listRows.push_back(std::make_pair(QObject::tr("Gateway"), info.m_strGateway));
    return __ShowInfo(listRows, strErr);
}

bool CRyObjInfoWnd::__ShowInfo(RowList& listRows, QString& strErr)
{
    // Old items are taken out and deleted while the row and column counts still cover them.
    __DeleteAllTableItems();
    __SetHeaders();
    setRowCount(static_cast<int>(listRows.size()));
    setColumnCount(2);
    if (listRows.empty())
        return false;

    int nRow = 0;
    for (const auto& row : listRows)
    {
        QTableWidgetItem* pName = ReadOnlyItem(row.first);
        // The value item is created only after the name item succeeds, and a lone name item is
        // deleted again. A failure on the third row, for example, leaves two filled rows, blank
        // rows below them, and a true result.
        QTableWidgetItem* pValue = pName == nullptr ? nullptr : ReadOnlyItem(QString::fromLocal8Bit(row.second.c_str()));
        if (pName == nullptr || pValue == nullptr)
        {
            delete pName;
            strErr = QObject::tr("Failed to creat UI control.");
            KESTREL_GUI_WARNING(strErr);
            break;
        }
        setItem(nRow, 0, pName);
        setItem(nRow, 1, pValue);
        setRowHeight(nRow, kRowHeight);
        ++nRow;
    }
    // Zero rows means the very first row could not be created.
    if (nRow == 0)
        return false;
    // Column 0 fits the names, and the stretched last column takes the rest of the width.
    resizeColumnToContents(0);
    return true;
}

void CRyObjInfoWnd::__DeleteAllTableItems()
{
    for (int nRow = 0; nRow < rowCount(); ++nRow)
    {
        for (int nCol = 0; nCol < columnCount(); ++nCol)
            delete takeItem(nRow, nCol);
    }
}

void CRyObjInfoWnd::__SetHeaders()
{
    if (QHeaderView* pHorizontal = horizontalHeader())
    {
        pHorizontal->hide();
        pHorizontal->setStretchLastSection(true);
    }
    else
    {
        KESTREL_GUI_WARNING("Can not find horizontal header");
    }
    if (QHeaderView* pVertical = verticalHeader())
    {
        pVertical->hide();
        // The toolkit's minimum follows the font (21 pixels at 9 points) and would
        // silently round every 20-pixel row up to it.
        pVertical->setMinimumSectionSize(kRowHeight);
    }
    else
        KESTREL_GUI_WARNING("Can not get vertical header");
    // Tab moves focus out of the table instead of stepping through cells.
    setTabKeyNavigation(false);
}
