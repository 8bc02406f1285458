/*
 * Builds a fixed-size modal dialog that shows a looping progress GIF beside word-wrapped text,
 * which SetInfomation replaces. The constructor creates the widgets, then lays them out, then
 * fixes the size. If either step fails, it logs warnings and leaves the dialog with no layout and
 * no fixed size.
 */
#include "WaitDialog.h"

#include <new>

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>

#include "GuiLog.h"

CWaitDialog::CWaitDialog(QWidget* pParent, Qt::WindowFlags nFlags) : QDialog(pParent, nFlags)
{
    setModal(true);
    // If creation stops early, m_pLabelInfo can stay null, so SetInfomation checks it before use.
    if (!__CreateWidgets()) {
        KESTREL_GUI_WARNING("Failed to create widgets");
        KESTREL_GUI_WARNING("Failed to create CWaitDialog");
        return;
    }
    if (!__LayoutWidgets()) {
        KESTREL_GUI_WARNING("Failed to layout widgets");
        KESTREL_GUI_WARNING("Failed to create CWaitDialog");
        return;
    }
    setFixedSize(m_nWidth, m_nHeight);
}

CWaitDialog::~CWaitDialog() = default;

void CWaitDialog::SetInfomation(const QString& strInfo)
{
    if (m_pLabelInfo == nullptr) {
        KESTREL_GUI_WARNING("Failed to set infomation");
        return;
    }
    m_pLabelInfo->setText(strInfo);
}

bool CWaitDialog::__CreateWidgets()
{
    // The movie is parented to the dialog, so Qt frees it. An unreadable resource gives an invalid
    // movie and stops creation before any label exists.
    QMovie* pMovie = new (std::nothrow) QMovie(":CKestrel/images/progress.gif", QByteArray(), this);
    if (pMovie == nullptr) {
        return false;
    }
    if (!pMovie->isValid()) {
        KESTREL_GUI_WARNING("Invalid gif image");
        return false;
    }
    m_pLabelMovie = new (std::nothrow) QLabel(this);
    if (m_pLabelMovie == nullptr) {
        return false;
    }
    m_pLabelMovie->setMovie(pMovie);
    pMovie->start();

    m_pLabelInfo = new (std::nothrow) QLabel(this);
    if (m_pLabelInfo == nullptr) {
        return false;
    }
    m_pLabelInfo->setWordWrap(true);
    m_pLabelMovie->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pLabelInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return true;
}

bool CWaitDialog::__LayoutWidgets()
{
    QHBoxLayout* pLayout = new (std::nothrow) QHBoxLayout;
    if (pLayout == nullptr) {
        return false;
    }
    // Stretch factors 1 and 4 split the spare width so that the text gets four parts to the
    // animation's one.
    pLayout->addWidget(m_pLabelMovie, 1);
    pLayout->addWidget(m_pLabelInfo, 4);
    setLayout(pLayout);
    return true;
}
