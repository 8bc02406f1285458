#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTranslator>

#include "AppSetup.h"
#include "Kestrel.h"
#include "ipcalc.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTranslator translator;
    KestrelPrepareApplication(translator);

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
