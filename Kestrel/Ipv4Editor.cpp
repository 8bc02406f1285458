#include "Ipv4Editor.h"

#include <QFontMetrics>
#include <QHostAddress>
#include <QKeySequence>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFrame>

CIpv4Editor::CIpv4Editor(QWidget* pParent) : QLineEdit(pParent)
{
    setInputMask("000.000.000.000;");
    SlotSetValue(m_unAddr);
}

CIpv4Editor::~CIpv4Editor() = default;

QSize CIpv4Editor::minimumSizeHint() const
{
    ensurePolished();
    // Twelve of the font's widest digit and three dots; the mask's blanks are
    // narrower than any digit.
    const QFontMetrics objMetrics(font());
    int nText = 0;
    for (char c = '0'; c <= '9'; ++c)
    {
        const QString strGroup(3, QChar(c));
        nText = qMax(nText, objMetrics.horizontalAdvance(strGroup + '.' + strGroup + '.' + strGroup + '.' + strGroup));
    }
    // What QLineEdit keeps around its text when it paints: the text margins,
    // two pixels on either side, and one for the cursor.
    const QMargins objMargins = textMargins();
    const int nContents = nText + 1 + 2 * 2 + objMargins.left() + objMargins.right();

    QSize objHint = QLineEdit::minimumSizeHint();
    QStyleOptionFrame objOption;
    initStyleOption(&objOption);
    const QSize objNeeded =
        style()->sizeFromContents(QStyle::CT_LineEdit, &objOption, QSize(nContents, objHint.height()), this);
    objHint.setWidth(qMax(objHint.width(), objNeeded.width()));
    return objHint;
}

QSize CIpv4Editor::sizeHint() const
{
    QSize objHint = QLineEdit::sizeHint();
    objHint.setWidth(qMax(objHint.width(), minimumSizeHint().width()));
    return objHint;
}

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
