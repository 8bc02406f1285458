/*
 * Shows a modal warning with its own "Yes" and "No" buttons and maps the clicked button back to a
 * standard code. If either button cannot be made, construction stops before anything is added, and
 * m_bValid stays false.
 */
#include "YesNoCancelBox.h"

#include <new>

#include <QPushButton>

#include "GuiLog.h"

CYesNoCancelBox::CYesNoCancelBox(const QString& strText, QWidget* pParent)
    : QMessageBox(pParent)
{
    m_pYesButton = new (std::nothrow) QPushButton(QObject::tr("Yes"));
    if (m_pYesButton == nullptr) {
        KESTREL_GUI_WARNING("Null Pointer!");
        return;
    }
    m_pNoButton = new (std::nothrow) QPushButton(QObject::tr("No"));
    if (m_pNoButton == nullptr) {
        KESTREL_GUI_WARNING("Null Pointer!");
        // Not added to the box yet, so nobody else would free it.
        delete m_pYesButton;
        m_pYesButton = nullptr;
        return;
    }
    // Once added, the buttons belong to the box; the delete in the failure path is needed only
    // before this point.
    addButton(m_pYesButton, QMessageBox::YesRole);
    addButton(m_pNoButton, QMessageBox::NoRole);
    setDefaultButton(m_pNoButton);
    setIcon(QMessageBox::Warning);
    setText(strText);
    setWindowTitle(QObject::tr("Warning"));
    m_bValid = true;
}

CYesNoCancelBox::~CYesNoCancelBox() = default;

int CYesNoCancelBox::Exec()
{
    // clickedButton is null when the box closes without a button click, which falls through to
    // Cancel.
    QDialog::exec();
    QAbstractButton* pClicked = clickedButton();
    if (pClicked != nullptr && pClicked == m_pYesButton) {
        return QMessageBox::Yes;
    }
    if (pClicked != nullptr && pClicked == m_pNoButton) {
        return QMessageBox::No;
    }
    return QMessageBox::Cancel;
}

void CYesNoCancelBox::SetInfo(const QString& strText)
{
    setText(strText);
}
