#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTextCodec>
#include <QTranslator>

#include "FontSetting.h"
#include "Kestrel.h"
#include "ipcalc.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    // Qt 5 reads C strings and translation sources as UTF-8 and has no
    // setting for them; the locale codec is still the system's.
    QTextCodec* pCodec = QTextCodec::codecForName("System");
    if (pCodec != nullptr)
        QTextCodec::setCodecForLocale(pCodec);

    CFontSetting::SetApplicationFont("Default", 9);
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + "/" + "./resource/qtplugins");

#ifndef KESTREL_VARIANT_ARM64
    // Installed whatever the system's language, even when it did not load.
    QTranslator translator;
    translator.load(":CKestrel/Kestrel_CN.qm");
    QCoreApplication::installTranslator(&translator);
#endif

    // Automatic configuration hands out addresses from the network address + 1 on.
    GenICam::Client::Cipcalc::SetFirstHostOffset(1);

    CKestrel* pWindow = CKestrel::GetInstance();
    if (pWindow == nullptr)
    {
        QMessageBox::information(nullptr, QCoreApplication::applicationName(), QObject::tr("Not enough memory!"),
                                 QMessageBox::Ok);
        return 0;
    }
    if (!QObject::connect(&app, &QCoreApplication::aboutToQuit, pWindow, &CKestrel::SlotReleaseInstance))
    {
        QMessageBox::information(nullptr, QCoreApplication::applicationName(), QObject::tr("Unexpected error!"),
                                 QMessageBox::Ok);
        return 0;
    }
    pWindow->setWindowIcon(QIcon(":CKestrel/images/Kestrel.png"));
    pWindow->show();
    return app.exec();
}
