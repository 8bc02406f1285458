/*
 * Builds the About box from the constructor in three steps: the widgets are made with nothrow
 * allocation, the OK button is connected to accept(), and the picture and text are laid out in one
 * row above a right-aligned OK button. Connection and layout run only when every widget exists.
 * The version and year texts are fixed per build variant and placed into one translated rich-text
 * line.
 */
#include "AboutDlg.h"

#include <memory>
#include <new>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "GuiLog.h"

namespace {
#if defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64
// Commas, not dots: the version resource's own form.
const char* const kVersionText = "1,0,1903,8201";
#else
const char* const kVersionText = "1,0,1908,9101";
#endif
const char* const kYearsText = "2015-2019";
} // namespace

// CustomizeWindowHint drops the default title-bar buttons, and WindowCloseButtonHint adds back
// only the close button.
CAboutDlg::CAboutDlg(QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    // The other two steps dereference all three widget pointers, so both are skipped when any of
    // them is null.
    if (__CreateWidgets()) {
        __ConnectSignalWithSlot();
        __LayoutWidgets();
    } else {
        KESTREL_GUI_WARNING("Failed to create widgets");
    }
}

CAboutDlg::~CAboutDlg() = default;

bool CAboutDlg::__CreateWidgets()
{
    const QString strText =
        QObject::tr("Version: %1 <br><br>Copyright (C) %2 Kestrel contributors")
            .arg(QString::fromLatin1(kVersionText), QString::fromLatin1(kYearsText));
    const QString strTitle = QObject::tr("About ") + QCoreApplication::applicationName();
    const QPixmap objPicture(":CKestrel/images/Kestrel.png");
    setWindowIcon(QIcon(objPicture));
    setWindowTitle(strTitle);

    m_pLabelIcon = new (std::nothrow) QLabel(this);
    if (m_pLabelIcon == nullptr) {
        KESTREL_GUI_WARNING("Failed to creat UI control.");
        return false;
    }
    m_pLabelIcon->setPixmap(objPicture);

    m_pLabelText = new (std::nothrow) QLabel(strText, this);
    if (m_pLabelText == nullptr) {
        KESTREL_GUI_WARNING("Failed to creat UI control.");
        delete m_pLabelIcon;
        m_pLabelIcon = nullptr;
        return false;
    }
    // Rich text turns the <br> tags of the text into line breaks instead of showing them
    // literally.
    m_pLabelText->setTextFormat(Qt::RichText);

    // Made without a parent, unlike the labels: setLayout later gives it the dialog as parent, or
    // the bad_alloc branch of __LayoutWidgets does.
    m_pBtnOK = new (std::nothrow) QPushButton(QObject::tr("OK"));
    if (m_pBtnOK == nullptr) {
        delete m_pLabelText;
        m_pLabelText = nullptr;
        delete m_pLabelIcon;
        m_pLabelIcon = nullptr;
        return false;
    }
    return true;
}

void CAboutDlg::__ConnectSignalWithSlot()
{
    if (!connect(m_pBtnOK, &QPushButton::clicked, this, &QDialog::accept)) {
        KESTREL_GUI_WARNING("Failed to connect signal with slot");
    }
}

void CAboutDlg::__LayoutWidgets()
{
    // Each layout stays owned by its unique_ptr until release() hands it to its Qt parent, so an
    // allocation failure partway frees the layouts already made.
    std::unique_ptr<QHBoxLayout> pRowText;
    std::unique_ptr<QHBoxLayout> pRowButton;
    std::unique_ptr<QVBoxLayout> pOuter;
    try {
        pRowText.reset(new QHBoxLayout);
        pRowButton.reset(new QHBoxLayout);
        pOuter.reset(new QVBoxLayout);
    } catch (const std::bad_alloc&) {
        // No layout then: nothing adopts the button, so the dialog takes it, and the frame's
        // close button still ends the box.
        m_pBtnOK->setParent(this);
        return;
    }
    pRowText->addWidget(m_pLabelIcon, 0);
    pRowText->addWidget(m_pLabelText, 0);
    // The stretch in front pushes the OK button to the right edge of its row.
    pRowButton->addStretch(0);
    pRowButton->addWidget(m_pBtnOK, 0);
    pOuter->addLayout(pRowText.release(), 0);
    pOuter->addLayout(pRowButton.release(), 0);
    setLayout(pOuter.release());
}
