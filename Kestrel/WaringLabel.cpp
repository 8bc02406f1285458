#include "WaringLabel.h"

#include <QPixmap>

CWaringLabel::CWaringLabel(QWidget* pParent) : QLabel(pParent)
{
    setFixedSize(m_nWidth, m_nHeight);
    setPixmap(QPixmap(":CKestrel/images/warning.png"));
    // Hidden explicitly, so that showing the parent does not show the icon.
    hide();
}

CWaringLabel::~CWaringLabel() = default;

void CWaringLabel::ShowWaringPixmap(bool bShow)
{
    setVisible(bShow);
}
