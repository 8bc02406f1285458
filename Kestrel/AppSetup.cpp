#include "AppSetup.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTextCodec>
#include <QTranslator>

#include "FontSetting.h"
#include "ipcalc.h"
#include "Kestrel.h"

void KestrelPrepareApplication(QTranslator& objTranslator)
{
    // The system's codec for the locale: Qt 5 knows no codec named
    // "System", and a null codec restores the one it takes from the locale.
    // C strings and tr() have no codec setting any more: they are UTF-8.
    QTextCodec::setCodecForLocale(nullptr);

    CFontSetting::SetApplicationFont("Default", 9);
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + "/" + "./resource/qtplugins");

    // Automatic configuration hands out addresses from the network address + 1 on.
    GenICam::Client::Cipcalc::SetFirstHostOffset(1);

#ifndef KESTREL_VARIANT_ARM64
    // Installed even when it did not load: every text then stays English.
    objTranslator.load(":CKestrel/Kestrel_CN.qm");
    QCoreApplication::installTranslator(&objTranslator);
#else
    (void)objTranslator;
#endif
}

int KestrelRunMainWindow()
{
    CKestrel* pWindow = CKestrel::GetInstance();
    if (pWindow == nullptr)
    {
        QMessageBox::information(nullptr, QCoreApplication::applicationName(), QObject::tr("Not enough memory!"),
                                 QMessageBox::Ok);
        return 0;
    }
    // The window is deleted, and with it the device core shut down, once the
    // event loop has returned.
    if (!QObject::connect(qApp, &QCoreApplication::aboutToQuit, pWindow, &CKestrel::SlotReleaseInstance))
    {
        QMessageBox::information(nullptr, QCoreApplication::applicationName(), QObject::tr("Unexpected error!"),
                                 QMessageBox::Ok);
        return 0;
    }
    pWindow->setWindowIcon(QIcon(":CKestrel/images/Kestrel.png"));
    pWindow->show();
    return QApplication::exec();
}
