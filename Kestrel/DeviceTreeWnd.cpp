/*
 * Keeps a QTreeWidget of the transport layer, its interfaces and their devices, plus two maps
 * between items and core objects, so that a selection can be turned into an object and back. Each
 * refresh clears both maps and the tree, rebuilds them from the device manager, and restores the
 * selection by the stored identity string (kind prefix plus MAC or device ID) rather than by
 * pointer. Selection changes leave through SigCurItemSelected; when a rebuild fails, the current
 * item's object, or null, is announced so that listeners drop freed objects. On the ARM64 variant
 * an animated GIF spins on the root item while a refresh runs.
 */
#include "DeviceTreeWnd.h"

#include <algorithm>
#include <exception>
#include <new>

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>
#include <QMovie>
#include <QPixmap>
#include <QSize>
#include <QTreeWidgetItem>
#include <QVariant>

#include "Device.h"
#include "DeviceManager.h"
#include "GuiError.h"
#include "GuiLog.h"
#include "Interface.h"
#include "TL.h"
#include "ipcalc.h"

using GenICam::Client::CDevice;
using GenICam::Client::CDeviceManager;
using GenICam::Client::CInterface;
using GenICam::Client::CTL;

namespace {

// Data role under which every mapped item stores its identity string.
const int kIdentityRole = Qt::UserRole + 1;
// Minimum row height applied by __SetSizeHint; items whose hint is already taller keep it.
const int kItemHeight = 20;

const char* const kSystemIdentity = "TL";

QString InterfaceIdentity(CInterface* pInterface)
{
    return QStringLiteral("IF:") + QString::fromLatin1(pInterface->GetStrMAC().c_str());
}

QString DeviceIdentity(const CDevice* pDevice)
{
    // For example a device with ID "X1" gets the identity "DEV:X1"; the "IF:" and "DEV:" prefixes
    // keep an interface and a device with equal text apart.
    return QStringLiteral("DEV:") + QString::fromLocal8Bit(pDevice->GetDevID().c_str());
}

void MarkRed(QTreeWidgetItem* pItem)
{
    // Opaque red text in column 0 flags an interface without a valid address, or a device outside
    // its interface's subnet.
    pItem->setForeground(0, QBrush(QColor(255, 0, 0, 255)));
}

// An interface whose address record vanished between two queries throws
// from its accessors; it has no usable address either way.
bool HasUsableAddress(const CInterface* pInterface)
{
    try
    {
        return GenICam::Client::IsIPValid(pInterface->GetInterfaceIP());
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool IsInInterfaceSubnet(const CDevice* pDevice)
{
    try
    {
        // A throwing check counts as outside the subnet, so the device is drawn red instead of the
        // whole rebuild failing.
        return pDevice->IsSameSubnetWithIF();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace

CDeviceTreeWnd::CDeviceTreeWnd(QWidget* pParent)
    : QTreeWidget(pParent), m_mapItemToObject(), m_mapObjectToItem(), m_pUpdateMovie(nullptr),
      m_strRememberedIdentity()
{
    // The tree has one unnamed column, so the header is hidden.
    header()->setVisible(false);
    // A Qt constructor cannot return failure, so it goes to CGuiError for the creator to read.
    if (!InitTreeWnd())
    {
        CGuiError::SetSuccessStatus(false);
        CGuiError::SetLastErrorInfo(QObject::tr("Failed to create device list window"));
    }
}

CDeviceTreeWnd::~CDeviceTreeWnd()
{
    // The panel may already be gone; nobody is told about the last clear.
    blockSignals(true);
    __ClearTree();
}

bool CDeviceTreeWnd::InitTreeWnd()
{
    // A fixed item height by style sheet; __SetSizeHint later adds a minimum size hint per item.
    setStyleSheet("QTreeWidget::item{height:30px}");
#ifdef KESTREL_VARIANT_ARM64
    m_pUpdateMovie = new QMovie(":CKestrel/images/progress.gif", QByteArray(), this);
    if (!m_pUpdateMovie->isValid())
    {
        KESTREL_GUI_WARNING("Create UpdateDevMovie error!");
        return false;
    }
    // setSpeed takes a percentage, so 150 plays the GIF at one and a half times its own speed.
    m_pUpdateMovie->setSpeed(150);
    // Every new frame of the movie is copied onto the root item's icon.
    if (!connect(m_pUpdateMovie, &QMovie::frameChanged, this, &CDeviceTreeWnd::__SlotChangeUpdateImg))
        return false;
#endif
    return static_cast<bool>(
        connect(this, &QTreeWidget::currentItemChanged, this, &CDeviceTreeWnd::__SlotTreeItemSelected));
}

void CDeviceTreeWnd::__SlotTreeItemSelected(QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious)
{
    // When current and previous are the same item there is no change to announce.
    if (pCurrent == pPrevious)
        return;
    const CRyObjectBase* pObject = __SerchObject(pCurrent);
    // Only items with a mapped object update the remembered identity, so losing the selection
    // keeps the last identity for the next rebuild to restore.
    if (pObject != nullptr)
        m_strRememberedIdentity = pCurrent->data(0, kIdentityRole).toString();
    emit SigCurItemSelected(pObject);
}

void CDeviceTreeWnd::__SlotChangeUpdateImg(int /*nNum*/)
{
#ifdef KESTREL_VARIANT_ARM64
    // The root "System" item is top-level item 0, since it is the only item made with the tree as
    // parent.
    QTreeWidgetItem* pSystem = topLevelItem(0);
    if (pSystem != nullptr && m_pUpdateMovie != nullptr)
        pSystem->setIcon(0, QIcon(m_pUpdateMovie->currentPixmap()));
#endif
}

const CRyObjectBase* CDeviceTreeWnd::__SerchObject(QTreeWidgetItem* pItem)
{
    std::map<QTreeWidgetItem*, const CRyObjectBase*>::const_iterator it = m_mapItemToObject.find(pItem);
    // Items not in the map, a null item included, give null.
    return it == m_mapItemToObject.end() ? nullptr : it->second;
}

QTreeWidgetItem* CDeviceTreeWnd::__SerchTreeItem(const CRyObjectBase* pObject)
{
    std::map<const CRyObjectBase*, QTreeWidgetItem*>::const_iterator it = m_mapObjectToItem.find(pObject);
    return it == m_mapObjectToItem.end() ? nullptr : it->second;
}

QTreeWidgetItem* CDeviceTreeWnd::__SerchTreeItemByIdentity(const QString& strIdentity)
{
    // An empty identity matches nothing, so without a remembered selection the caller falls back
    // to the root.
    if (strIdentity.isEmpty())
        return nullptr;
    // A linear scan in map order, which is by item address and not by tree position, so with
    // duplicate identities the item found is not tied to its place in the tree.
    for (const auto& entry : m_mapItemToObject)
    {
        if (entry.first != nullptr && entry.first->data(0, kIdentityRole).toString() == strIdentity)
            return entry.first;
    }
    return nullptr;
}

bool CDeviceTreeWnd::__SelectItem(const CRyObjectBase* pObject)
{
    QTreeWidgetItem* pItem = __SerchTreeItem(pObject);
    if (pItem == nullptr)
        return false;
    // Already current: currentItemChanged would not fire, so nothing is announced again.
    if (pItem == currentItem())
        return true;
    // Blocked so that the handler does not announce the same change twice.
    const bool bWasBlocked = blockSignals(true);
    setCurrentItem(pItem);
    blockSignals(bWasBlocked);
    // The blocked handler did not record the identity, so it is recorded here.
    m_strRememberedIdentity = pItem->data(0, kIdentityRole).toString();
    emit SigCurItemSelected(pObject);
    return true;
}

void CDeviceTreeWnd::__ClearTree()
{
    // Both maps hold item pointers that clear() is about to delete, so they are emptied together
    // with the tree.
    m_mapItemToObject.clear();
    m_mapObjectToItem.clear();
    clear();
}

void CDeviceTreeWnd::__AddToMaps(QTreeWidgetItem* pItem, const CRyObjectBase* pObject, const QString& strIdentity)
{
    pItem->setData(0, kIdentityRole, strIdentity);
    // With a duplicate object, the later item replaces the object-to-item entry, while
    // item-to-object keeps both items.
    m_mapItemToObject[pItem] = pObject;
    m_mapObjectToItem[pObject] = pItem;
}

bool CDeviceTreeWnd::__BuildTree(CDeviceManager* pDevManager)
{
    CTL* pTL = pDevManager->GetTLObject();
    // Without a transport layer the build fails and the tree is left empty.
    if (pTL == nullptr)
        return false;
    const std::vector<CInterface*> vecInterface = pTL->GetCurInterfaceList();

    // Parented to the tree, so it becomes top-level item 0, the item the movie and
    // SlotStartUpdateDev work on.
    QTreeWidgetItem* pRoot = new (std::nothrow) QTreeWidgetItem(this);
    if (pRoot == nullptr)
    {
        KESTREL_GUI_WARNING(tr("Failed to create QTreeWidgetItem"));
        return false;
    }
    __AddToMaps(pRoot, pTL, QString::fromLatin1(kSystemIdentity));
    pRoot->setText(0, tr("System"));
    pRoot->setIcon(0, QIcon(QPixmap(":CKestrel/images/pc.png")));

    for (CInterface* pInterface : vecInterface)
    {
        // A null entry aborts the whole build; items made so far stay in the tree until the next
        // clear.
        if (pInterface == nullptr)
        {
            KESTREL_GUI_WARNING(tr("Null pointer to CInterface!"));
            return false;
        }
        if (!__BuildInterfaceTree(pDevManager, pRoot, pInterface))
            return false;
    }
    return true;
}

bool CDeviceTreeWnd::__BuildInterfaceTree(CDeviceManager* /*pDevManager*/, QTreeWidgetItem* pRoot,
                                          CInterface* pInterface)
{
    QTreeWidgetItem* pItem = new (std::nothrow) QTreeWidgetItem(pRoot);
    if (pItem == nullptr)
    {
        KESTREL_GUI_WARNING(tr("Failed to create QTreeWidgetItem!"));
        return false;
    }
    // The interface's display text goes through the catalogue like every
    // other text of the tree; it holds none of them, so it stays as it is.
    const std::string strName = pInterface->GetDisplayName();
    pItem->setText(0, QCoreApplication::translate("CDeviceTreeWnd", strName.c_str()));
    // A set same-flag swaps the network icon for the red warning icon; the red text below comes
    // from a separate address check.
    pItem->setIcon(0, QIcon(QPixmap(pInterface->GetSameFlag() ? ":CKestrel/images/Warning_Red.png"
                                                              : ":CKestrel/images/NIC.png")));
    if (!HasUsableAddress(pInterface))
        MarkRed(pItem);
    __AddToMaps(pItem, pInterface, InterfaceIdentity(pInterface));

    // The device list is copied, and each device becomes a child of this interface item.
    const std::vector<CDevice*> vecDevice = pInterface->GetDeviceList();
    for (CDevice* pDevice : vecDevice)
    {
        if (pDevice == nullptr)
        {
            KESTREL_GUI_WARNING(tr("Null pointer to CDevice!"));
            return false;
        }
        if (!__BuildDeviceTree(pItem, pDevice))
            return false;
    }
    return true;
}

bool CDeviceTreeWnd::__BuildDeviceTree(QTreeWidgetItem* pInterfaceItem, CDevice* pDevice)
{
    QTreeWidgetItem* pItem = new (std::nothrow) QTreeWidgetItem(pInterfaceItem);
    if (pItem == nullptr)
    {
        KESTREL_GUI_WARNING(tr("Failed to create QTreeWidgetItem!"));
        return false;
    }
    // Device names are decoded with the locale's 8-bit codec, as are device IDs.
    pItem->setText(0, QString::fromLocal8Bit(pDevice->GetDisPlayName().c_str()));
    pItem->setIcon(0, QIcon(QPixmap(pDevice->GetSameFlag() ? ":CKestrel/images/Warning_Red.png"
                                                           : ":CKestrel/images/Device.png")));
    if (!IsInInterfaceSubnet(pDevice))
        MarkRed(pItem);
    __AddToMaps(pItem, pDevice, DeviceIdentity(pDevice));
    return true;
}

void CDeviceTreeWnd::__SetSizeHint()
{
    for (const auto& entry : m_mapObjectToItem)
    {
        QTreeWidgetItem* pItem = entry.second;
        if (pItem == nullptr)
        {
            KESTREL_GUI_WARNING("Null pointer");
            continue;
        }
        const QVariant value = pItem->data(0, Qt::SizeHintRole);
        // An item without a size hint holds an invalid QVariant and starts from QSize(-1, -1): its
        // width stays unset and its height becomes 20.
        QSize size = value.canConvert<QSize>() ? value.toSize() : QSize(-1, -1);
        size.setHeight(std::max(size.height(), kItemHeight));
        pItem->setData(0, Qt::SizeHintRole, size);
    }
}

void CDeviceTreeWnd::__StopUpdateMovie()
{
#ifdef KESTREL_VARIANT_ARM64
    if (m_pUpdateMovie != nullptr)
        m_pUpdateMovie->stop();
#endif
}

bool CDeviceTreeWnd::__RebuildTree(CDeviceManager* pDevManager)
{
    // Stopped before the rebuild, so later frames do not replace the new root's computer icon.
    __StopUpdateMovie();
    __ClearTree();
    try
    {
        // A null manager counts as a failed build; an exception from the core is logged and also
        // counts as failure, leaving whatever was built so far.
        return pDevManager != nullptr && __BuildTree(pDevManager);
    }
    catch (const std::exception& e)
    {
        KESTREL_GUI_WARNING(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void CDeviceTreeWnd::SlotUpdateDeviceList(CDeviceManager* pDevManager)
{
    const bool bBuilt = __RebuildTree(pDevManager);
    bool bSelected = false;
    if (bBuilt)
    {
        // Size hints are set before expandAll so the expanded rows use them.
        __SetSizeHint();
        expandAll();
        // After the clear no item is current, so setCurrentItem fires currentItemChanged and the
        // normal handler announces the restored object and keeps its identity.
        if (QTreeWidgetItem* pItem = __SerchTreeItemByIdentity(m_strRememberedIdentity))
        {
            setCurrentItem(pItem);
            return;
        }
        // With nothing remembered or found, the root is selected; __SelectItem announces it
        // itself.
        bSelected = __SelectItem(pDevManager->GetTLObject());
    }
    // Reached when the build failed or the root item could not be selected.
    if (!bBuilt || !bSelected)
    {
        // Nothing the listeners hold may outlive the items just removed.
        emit SigCurItemSelected(__SerchObject(currentItem()));
        QMessageBox box(QMessageBox::Warning, QObject::tr("Warning"), QObject::tr("Build devicelist error!"),
                        QMessageBox::Ok, this);
        box.setDefaultButton(QMessageBox::NoButton);
        // A modal box: the refresh slot does not return until it is closed.
        box.exec();
    }
}

void CDeviceTreeWnd::SlotUpdateDeviceList(CDeviceManager* pDevManager, CDevice* pObjDev)
{
    const bool bBuilt = __RebuildTree(pDevManager);
    // The given device is looked up by pointer, so it must come from the manager the tree was just
    // built from.
    QTreeWidgetItem* pItem = bBuilt ? __SerchTreeItem(pObjDev) : nullptr;
    if (pItem != nullptr)
        setCurrentItem(pItem);
    else
        emit SigCurItemSelected(nullptr); // listeners must not keep what the clear removed
}

void CDeviceTreeWnd::SlotUpdateDevItemInfo(CDevice* pDev)
{
    // Only this one item changes and nothing is rebuilt, so both maps stay valid.
    QTreeWidgetItem* pItem = __SerchTreeItem(pDev);
    if (pItem == nullptr)
        return;
    // Here the icon follows the subnet check, while a full build chooses it by the same-flag.
    pItem->setIcon(0, QIcon(QPixmap(IsInInterfaceSubnet(pDev) ? ":CKestrel/images/Device.png"
                                                              : ":CKestrel/images/Warning_Red.png")));
    pItem->setText(0, QString::fromLocal8Bit(pDev->GetDisPlayName().c_str()));
    // Re-announced so that the views showing this device read its new data.
    emit SigCurItemSelected(__SerchObject(pItem));
}

void CDeviceTreeWnd::SlotStartUpdateDev()
{
    QTreeWidgetItem* pSystem = topLevelItem(0);
    // No root before the first build: nothing to collapse or animate.
    if (pSystem == nullptr)
        return;
    pSystem->setExpanded(false);
#ifdef KESTREL_VARIANT_ARM64
    if (m_pUpdateMovie != nullptr)
        m_pUpdateMovie->start();
#endif
    // Paint the collapsed tree before the main window starts its wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
