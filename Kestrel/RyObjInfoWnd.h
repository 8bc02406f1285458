#ifndef KESTREL_GUI_RYOBJINFOWND_H
#define KESTREL_GUI_RYOBJINFOWND_H

#include <list>
#include <string>
#include <utility>

#include <QString>
#include <QTableWidget>

#include "Device.h"
#include "Interface.h"
#include "RyObjectBase.h"
#include "TL.h"


// Read-only table of the selected object's properties: four rows for an
// interface, ten for a camera, none for "System". Rebuilt on every
// selection from the object's present values.
class CRyObjInfoWnd : public QTableWidget
{
    Q_OBJECT

public:
    explicit CRyObjInfoWnd(QWidget* pParent = nullptr);
    virtual ~CRyObjInfoWnd();

    const CRyObjectBase* GetRyObject() const;

public slots:
    void SlotSetCurObject(const CRyObjectBase* pRyObj);

private:
    typedef std::list<std::pair<QString, std::string> > RowList;

    void __ClearInfo(QString& strErr);
    void __ShowTLItemInfo(const GenICam::Client::CTL* pTL, QString& strErr);
    bool __ShowInterfaceInfo(const GenICam::Client::CInterface& objInterface, QString& strErr);
    bool __ShowDeviceInfo(const GenICam::Client::CDevice& objDevice, QString& strErr);
    bool __ShowInfo(RowList& listRows, QString& strErr);
    void __DeleteAllTableItems();
    void __SetHeaders();

    const CRyObjectBase* m_pRyObject;
};

#endif
