#ifndef KESTREL_GUI_DEVICETREEWND_H
#define KESTREL_GUI_DEVICETREEWND_H

#include <map>

#include <QString>
#include <QTreeWidget>

#include "Device.h"
#include "DeviceManager.h"
#include "Interface.h"
#include "RyObjectBase.h"

class QMovie;
class QTreeWidgetItem;

// "System", its interfaces and their cameras, rebuilt from the device core
// after every refresh. Items point at core objects only until the next
// rebuild; what outlives a rebuild (the selection to restore) is kept as
// the object's identity, not as a pointer.
class CDeviceTreeWnd : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CDeviceTreeWnd(QWidget* pParent = nullptr);
    virtual ~CDeviceTreeWnd();

signals:
    void SigCurItemSelected(const CRyObjectBase* pObj);

private slots:
    void __SlotTreeItemSelected(QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious);
    void __SlotChangeUpdateImg(int nNum);

public slots:
    void SlotUpdateDeviceList(GenICam::Client::CDeviceManager* pDevManager);
    void SlotUpdateDeviceList(GenICam::Client::CDeviceManager* pDevManager, GenICam::Client::CDevice* pObjDev);
    void SlotUpdateDevItemInfo(GenICam::Client::CDevice* pDev);
    void SlotStartUpdateDev();
    bool InitTreeWnd();

private:
    const CRyObjectBase* __SerchObject(QTreeWidgetItem* pItem);
    QTreeWidgetItem* __SerchTreeItem(const CRyObjectBase* pObject);
    QTreeWidgetItem* __SerchTreeItemByIdentity(const QString& strIdentity);
    bool __SelectItem(const CRyObjectBase* pObject);
    void __ClearTree();
    bool __BuildTree(GenICam::Client::CDeviceManager* pDevManager);
    bool __BuildInterfaceTree(GenICam::Client::CDeviceManager* pDevManager, QTreeWidgetItem* pRoot,
                              GenICam::Client::CInterface* pInterface);
    bool __BuildDeviceTree(QTreeWidgetItem* pInterfaceItem, GenICam::Client::CDevice* pDevice);
    void __SetSizeHint();
    void __AddToMaps(QTreeWidgetItem* pItem, const CRyObjectBase* pObject, const QString& strIdentity);
    void __StopUpdateMovie();
    // Clears the tree and builds it again; false when the build failed.
    bool __RebuildTree(GenICam::Client::CDeviceManager* pDevManager);

    std::map<QTreeWidgetItem*, const CRyObjectBase*> m_mapItemToObject;
    std::map<const CRyObjectBase*, QTreeWidgetItem*> m_mapObjectToItem;
    QMovie* m_pUpdateMovie;
    // Kind and device ID, or kind and MAC, of the object of the last current
    // item that had one: a freed object's address may be reused by the next.
    QString m_strRememberedIdentity;
};

#endif
