/*
 * Radio button that checks itself when Up, Down or Tab is pressed on it, then passes the key on to
 * the base button.
 */
#include "MyRadioButton.h"

#include <QKeyEvent>

CMyRadioButton::CMyRadioButton(const QString& strText, QWidget* pParent)
    : QRadioButton(strText, pParent)
{
}

CMyRadioButton::~CMyRadioButton() = default;

void CMyRadioButton::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent != nullptr) {
        const int nKey = pEvent->key();
        if (nKey == Qt::Key_Up || nKey == Qt::Key_Down || nKey == Qt::Key_Tab) {
            setChecked(true);
        }
    }
    // The key is handled by the base class even after it has checked the button.
    QAbstractButton::keyPressEvent(pEvent);
}
