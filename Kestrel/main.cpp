#include <QApplication>
#include <QTranslator>

#include "AppSetup.h"
#include "ipcalc.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTranslator translator;
    KestrelPrepareApplication(translator);

    // Automatic configuration hands out addresses from the network address + 1 on.
    GenICam::Client::Cipcalc::SetFirstHostOffset(1);

    return KestrelRunMainWindow();
}
