#include "Ipv4Editor.h"

#include <QHostAddress>
#include <QKeySequence>
#include <QShortcut>

CIpv4Editor::CIpv4Editor(QWidget* pParent) : QLineEdit(pParent)
{
    setInputMask("000.000.000.000;");
    SlotSetValue(m_unAddr);
}

CIpv4Editor::~CIpv4Editor() = default;

void CIpv4Editor::SetShortCut(QString strKey)
{
    m_pShortcut = new QShortcut(QKeySequence(strKey), this);
    m_pShortcut->setContext(Qt::WindowShortcut);
    connect(m_pShortcut, &QShortcut::activated, this, &CIpv4Editor::__SlotPressShortCut);
}

void CIpv4Editor::__SlotPressShortCut()
{
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void CIpv4Editor::SlotSetValue(quint32 nIPAddress)
{
    // Host order, first octet in bits 31..24: QHostAddress takes it as is.
    setText(QHostAddress(nIPAddress).toString());
}
